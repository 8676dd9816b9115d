# Cross-build for 64-bit Windows with MinGW-w64 (POSIX thread model, so std::thread and friends work).
# The .exe files run here under Wine, which is also how CTest starts them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUARZEL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUARZEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARZEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARZEL_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUARZEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUARZEL_WINE wine)
if(QUARZEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARZEL_WINE})
endif()

# Without the window, no extra DLLs beside the .exe: the GCC runtime, the C++ library and
# winpthread go in statically. With the window, every program shares the runtime DLLs that the
# Qt DLLs use, so one C++ runtime lives in the process (cmake/PackagingWindows.cmake ships them).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUARZEL_WINDOWS_SHARED_RUNTIME)
if(NOT QUARZEL_WINDOWS_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()
