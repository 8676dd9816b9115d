# The Windows folder, zipped by CPack: quarzel.exe and quarzel-cli.exe with every DLL they load (Qt,
# its Windows plugins, the MinGW runtime), the translations, LIESMICH.txt and the licences. Nothing
# needs installing on the Windows side, so everything lies in one folder:
#   cmake --install build/windows --prefix FOLDER     the folder
#   cpack --preset windows                             quarzel-<version>-win64.zip
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
set(windows_files ${CMAKE_SOURCE_DIR}/packaging/windows)

install(TARGETS quarzel quarzel-cli RUNTIME DESTINATION .)
foreach(module Core Gui Widgets)
  install(FILES ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}/Qt6${module}.dll DESTINATION .)
endforeach()
install(FILES ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/styles/qwindowsvistastyle.dll DESTINATION styles)

# The runtime DLLs the Qt DLLs and our programs share (QUARZEL_WINDOWS_SHARED_RUNTIME).
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE runtime_dll OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${runtime_dll} DESTINATION .)
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/translations/ DESTINATION translations)
# Qt's own German texts (file dialog); the .qm files are the same on every system.
if(EXISTS /usr/share/qt6/translations/qtbase_de.qm)
  install(FILES /usr/share/qt6/translations/qtbase_de.qm DESTINATION translations)
endif()

# Windows editors want CR LF: the texts are written with it into the build folder, again whenever
# one of them changes.
set(crlf_dir ${CMAKE_BINARY_DIR}/windows-texts)
file(GLOB licences ${windows_files}/LICENSES/* ${QT6_INSTALL_PREFIX}/LICENSES/*)
foreach(text ${windows_files}/LIESMICH.txt ${licences})
  file(READ ${text} content)
  string(REGEX REPLACE "\r?\n" "\r\n" content "${content}")
  string(LENGTH "${content}" length)
  if(length GREATER 0 AND NOT content MATCHES "\r\n$")
    string(APPEND content "\r")
  endif()
  get_filename_component(name ${text} NAME)
  if(text IN_LIST licences)
    set(destination LICENSES)
  else()
    set(destination .)
  endif()
  file(WRITE ${crlf_dir}/${destination}/${name} "${content}")
  install(FILES ${crlf_dir}/${destination}/${name} DESTINATION ${destination})
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${text})
endforeach()

# Stripped as before, then the check that the folder holds every DLL its programs import.
install(CODE "
  set(QUARZEL_STRIP \"${CMAKE_STRIP}\")
  set(QUARZEL_OBJDUMP \"${CMAKE_OBJDUMP}\")
  set(QUARZEL_SYSTEM_DLLS \"${windows_files}/system-dlls.txt\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/WindowsFolderCheck.cmake\")
")

# cpack only zips what the build made; the tests in the same build folder need not be built for it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quarzel)
set(CPACK_PACKAGE_VENDOR "Quarzel-Projekt")
set(CPACK_PACKAGE_FILE_NAME quarzel-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
include(CPack)
