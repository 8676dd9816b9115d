# Installation and the Debian package (CPack): the three programs in bin, the translations in
# share/quarzel (where an installed program finds them), the desktop entry with its icon and the
# Intel-Hex file type, and the man page of quarzel-cli.
# The Windows build with the window makes the zipped folder instead (PackagingWindows.cmake).
if(WIN32)
  if(TARGET quarzel)
    include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
  endif()
  return()
endif()

include(GNUInstallDirs)
set(linux_files ${CMAKE_SOURCE_DIR}/packaging/linux)

install(TARGETS quarzel-cli quarzel-devsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quarzel)
  install(TARGETS quarzel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${linux_files}/quarzel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/app/quarzel.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
  install(FILES ${linux_files}/quarzel-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
    RENAME quarzel.xml)
endif()
file(GLOB translation_files ${CMAKE_SOURCE_DIR}/translations/*.tsv)
install(FILES ${translation_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/quarzel/translations)

# Man pages are installed compressed, without a time stamp in the gzip header.
set(man_gz ${CMAKE_CURRENT_BINARY_DIR}/quarzel-cli.1.gz)
add_custom_command(OUTPUT ${man_gz}
  COMMAND gzip -9n -c ${linux_files}/quarzel-cli.1 > ${man_gz}
  DEPENDS ${linux_files}/quarzel-cli.1 VERBATIM)
add_custom_target(quarzel_man_page ALL DEPENDS ${man_gz})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarzel)
set(CPACK_PACKAGE_VENDOR "Quarzel-Projekt")
set(CPACK_PACKAGE_CONTACT "Quarzel-Projekt <quarzel@quarzel.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware update of AVR microcontrollers through their serial bootloader")
set(CPACK_PACKAGE_DESCRIPTION
  "Quarzel replaces the firmware of an AVR microcontroller through its serial bootloader:\n\
a window (German or English) with package mode for end users, the command line quarzel-cli\n\
for scripted and factory use, and quarzel-devsim, a bootloader device in software.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quarzel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quarzel.example.org/")
# Dependencies from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (file dialog) in German; the face the fixed layout was drawn for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-liberation2")
set(CPACK_STRIP_FILES ON)
include(CPack)
