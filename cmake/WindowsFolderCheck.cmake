# Runs at the end of installing the Windows folder (install(CODE) in PackagingWindows.cmake), with
# QUARZEL_STRIP, QUARZEL_OBJDUMP and QUARZEL_SYSTEM_DLLS set: strips every program and DLL, then
# fails when a program or DLL of the folder imports a DLL that is neither in the folder nor part
# of Windows.
cmake_policy(VERSION 3.20)
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(GLOB_RECURSE binaries "${folder}/*.exe" "${folder}/*.dll")
foreach(binary ${binaries})
  execute_process(COMMAND "${QUARZEL_STRIP}" --strip-unneeded "${binary}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB shipped RELATIVE "${folder}" "${folder}/*.dll")
string(TOLOWER "${shipped}" shipped)
file(STRINGS "${QUARZEL_SYSTEM_DLLS}" system_dlls REGEX "^[^#]")
string(TOLOWER "${system_dlls}" system_dlls)

set(missing "")
foreach(binary ${binaries})
  execute_process(COMMAND "${QUARZEL_OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
  foreach(import ${imports})
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST shipped AND NOT dll IN_LIST system_dlls AND NOT dll IN_LIST missing)
      list(APPEND missing ${dll})
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "The folder lacks DLLs it needs: ${missing}")
endif()
