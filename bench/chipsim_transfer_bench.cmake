# Transfer to the emulated chip running the project's bootloader, beside quarzel-devsim.
if(WIN32 OR NOT TARGET quarzel-chipsim OR NOT TARGET quarzel-bootloaders OR NOT TARGET quarzel-devsim)
  return()
endif()
quarzel_add_benchmark(chipsim_transfer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chipsim_transfer_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/integration/devsim_process.cpp ${CMAKE_SOURCE_DIR}/tests/chipsim/chipsim_process.cpp
  LIBS quarzel_protocol quarzel_platform quarzel_i18n)
target_include_directories(chipsim_transfer_bench PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/integration ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(chipsim_transfer_bench PRIVATE
  QUARZEL_DEVSIM_PATH="$<TARGET_FILE:quarzel-devsim>" QUARZEL_CHIPSIM_EXE="$<TARGET_FILE:quarzel-chipsim>")
add_dependencies(chipsim_transfer_bench quarzel-devsim quarzel-chipsim quarzel-bootloaders)
