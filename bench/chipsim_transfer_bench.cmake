# Transfer to the emulated chip running the project's bootloader, beside quarzel-devsim.
if(WIN32 OR NOT TARGET quarzel-chipsim OR NOT TARGET quarzel-bootloaders OR NOT TARGET quarzel-devsim)
  return()
endif()
quarzel_add_benchmark(chipsim_transfer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chipsim_transfer_bench.cpp
  LIBS quarzel_test_support)
add_dependencies(chipsim_transfer_bench quarzel-bootloaders)
