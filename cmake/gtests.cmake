# tambor_gtests(TARGET): registers every GoogleTest case of TARGET with CTest,
# run in the target's binary folder.  Parameterised cases are named by their
# index or their own name generator, never by a dump of their bytes.
function(tambor_gtests target)
  gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${ARGN})
endfunction()
