# End-to-end cases: each sub-folder of DIR holding a `cmd` file is one case (see tests/e2e/README.md)
# and becomes one CTest test that runs the real program through the harness.
set(TAMBOR_E2E_RUNNER ${CMAKE_SOURCE_DIR}/tests/e2e/run_case.py)

# tambor_e2e_cases(GROUP DIR): tests are named e2e.GROUP.CASE.
function(tambor_e2e_cases group dir)
  file(GLOB cases LIST_DIRECTORIES true ${dir}/*)
  foreach(case ${cases})
    if(IS_DIRECTORY ${case} AND EXISTS ${case}/cmd)
      get_filename_component(name ${case} NAME)
      set(test e2e.${group}.${name})
      add_test(NAME ${test}
        COMMAND ${Python3_EXECUTABLE} ${TAMBOR_E2E_RUNNER}
          --case ${case} --bin ${CMAKE_BINARY_DIR}/bin
          --work ${CMAKE_BINARY_DIR}/e2e/${group}/${name})
      set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    endif()
  endforeach()
endfunction()

# tambor_e2e_clock_walk(GROUP DIR CASE...): each CASE of DIR, a case that
# compares what two runs wrote, run again with the clock walking
# (tests/e2e/clock.py): each program start a minute after the one before, the
# date changing after the run the case is about.  Tests named
# e2e.GROUP.CASE.clock_walk, skipped where libfaketime is not installed.  Not
# in a sanitizer build, whose runtime must be the first library loaded, before
# libfaketime.
function(tambor_e2e_clock_walk group dir)
  if(TAMBOR_SANITIZE)
    return()
  endif()
  foreach(name ${ARGN})
    set(test e2e.${group}.${name}.clock_walk)
    add_test(NAME ${test}
      COMMAND ${Python3_EXECUTABLE} ${TAMBOR_E2E_RUNNER}
        --case ${dir}/${name} --bin ${CMAKE_BINARY_DIR}/bin
        --work ${CMAKE_BINARY_DIR}/e2e/${group}/${name}.clock_walk)
    set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
      ENVIRONMENT TAMBOR_CLOCK_WALK=midnight)
  endforeach()
endfunction()
