# quarzel_add_library(NAME SOURCES ... [DEPS ...]): one static library per source folder.
function(quarzel_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# quarzel_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s]): one GoogleTest executable,
# registered with CTest as one test. Cross-builds run it through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
function(quarzel_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${QUARZEL_GTEST_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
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
