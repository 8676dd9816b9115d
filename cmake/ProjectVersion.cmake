# Prints the version that project() gives Quarzel in the top-level CMakeLists.txt, for the scripts:
#   cmake -P cmake/ProjectVersion.cmake
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt project_line REGEX "^project\\(Quarzel ")
if(NOT project_line MATCHES " VERSION ([0-9.]+)")
  message(FATAL_ERROR "No version in project() of ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_MATCH_1}")
