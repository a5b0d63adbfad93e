# The time any one test may take before ctest stops it, the same for every test. A sanitizer
# makes the program several times slower, so those builds allow twice as long.
set(QUENLOR_TEST_TIMEOUT 300)
if(QUENLOR_SANITIZE OR QUENLOR_THREAD_SANITIZER)
  set(QUENLOR_TEST_TIMEOUT 600)
endif()

# quenlor_test(<name> SOURCES <files...> LIBS <libs...> [LABELS <labels...>])
# One GoogleTest executable registered with ctest, its cases discovered after the build.
# Each test is of one kind: "unit" (the default), "e2e" (runs the built program), "keyring" (a
# real keyring) or "stress" (the long-running races, whose rounds QUENLOR_STRESS_ROUNDS sets).
# "threads" may come with it, for the tests of what runs on more than one thread (the runtime's
# blocking jobs and the session and refresh lock they use, the HTTP client, prompts, and the
# program run end to end), which scripts/test runs again under ThreadSanitizer.
function(quenlor_test name)
  if(NOT QUENLOR_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(labels ${T_LABELS})
  if(NOT labels MATCHES "(^|;)(unit|e2e|keyring|stress)(;|$)")
    list(PREPEND labels unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The discovery can hand its tests one label at most (a list does not survive it), so the
  # labels and the timeout are set by a script of their own, which ctest reads after the
  # discovered tests.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_TESTS)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS \"${labels}\" TIMEOUT ${QUENLOR_TEST_TIMEOUT})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# quenlor_library_headers(<target> <folder>)
# Exports src/<folder> as <target>'s headers, and nothing else of src/: a folder of the build
# holds one link, <folder> -> src/<folder>, and that folder is the library's include path. So
# `#include "<folder>/…"` is found only by the targets that link the library, and an include of
# a library that a target does not link fails to compile.
function(quenlor_library_headers target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
