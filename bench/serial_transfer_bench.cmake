# Transfer over the serial line: the real serial layer and session against quarzel-devsim.
if(WIN32 OR NOT TARGET quarzel-devsim)
  return()
endif()
quarzel_add_benchmark(serial_transfer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_transfer_bench.cpp ${CMAKE_SOURCE_DIR}/tests/integration/devsim_process.cpp
  LIBS quarzel_protocol quarzel_platform quarzel_i18n)
target_include_directories(serial_transfer_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(serial_transfer_bench PRIVATE QUARZEL_DEVSIM_PATH="$<TARGET_FILE:quarzel-devsim>")
add_dependencies(serial_transfer_bench quarzel-devsim)
