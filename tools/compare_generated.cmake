# Runs a sample-data generator (TOOL with ARGS, writing OUT) and compares its
# file with the one shipped in the repository (EXPECTED).
get_filename_component(tool_name ${TOOL} NAME)
execute_process(COMMAND ${TOOL} ${ARGS} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${tool_name} failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${EXPECTED} differs from what ${tool_name} writes now; run ${tool_name} ${ARGS} ${EXPECTED}")
endif()
