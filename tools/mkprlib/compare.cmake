# Runs the generator and compares its file with the shipped one.
execute_process(COMMAND ${TOOL} ${ARGS} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mkprlib failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${EXPECTED} differs from what mkprlib writes now; run mkprlib ${ARGS} ${EXPECTED}")
endif()
