# Transfer over the serial line: the real serial layer and session against quarzel-devsim.
if(WIN32 OR NOT TARGET quarzel-devsim)
  return()
endif()
quarzel_add_benchmark(serial_transfer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_transfer_bench.cpp
  LIBS quarzel_test_support)
