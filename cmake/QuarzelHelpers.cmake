# What every target of ours is built with: sources include each other as "folder/file.h" from the
# project's root, and the warnings. cmake/Sanitizers.cmake adds the instrumentation of the asan and
# fuzz builds.
add_library(quarzel_options INTERFACE)
target_include_directories(quarzel_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(quarzel_options INTERFACE -Wall -Wextra)

# quarzel_add_library(NAME SOURCES ... [DEPS ...]): one static library per source folder.
function(quarzel_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC quarzel_options ${ARG_DEPS})
endfunction()

# quarzel_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [NO_TEST]): one GoogleTest
# executable, registered with CTest as one test (NO_TEST: the caller registers its runs itself). Cross-builds run it through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
function(quarzel_add_test name)
  cmake_parse_arguments(ARG "NO_TEST" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quarzel_options ${ARG_LIBS} ${QUARZEL_GTEST_LIBS})
  if(NOT ARG_NO_TEST)
    quarzel_add_test_run(${name} ${name} LABELS ${ARG_LABELS} TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# quarzel_add_test_run(NAME EXECUTABLE [ARGS ...] [LABELS ...] [TIMEOUT s]): one CTest entry that runs
# a test executable, e.g. with a filter, so that the parts of one executable run side by side.
function(quarzel_add_test_run name executable)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ARGS;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${executable} ${ARG_ARGS})
  # German texts whatever the language of the machine that runs the tests.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QUARZEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};QUARZEL_BINARY_DIR=${CMAKE_BINARY_DIR};QUARZEL_LANG=de")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()
