# quenlor_test(<name> SOURCES <files...> LIBS <libs...> [LABELS <label>])
# One GoogleTest executable registered with ctest, its cases discovered after the build.
# One label at most (a list does not survive the discovery): "threads" for the tests of what runs
# on more than one thread (the runtime's blocking jobs and the session and refresh lock they use,
# the HTTP client, prompts, and the program run end to end), which scripts/test runs again under
# ThreadSanitizer; "stress" for the long-running races.
function(quenlor_test name)
  if(NOT QUENLOR_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${T_LABELS}")
endfunction()
