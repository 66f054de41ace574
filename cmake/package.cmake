# The Debian package (make deb): vorlan-install_VERSION_ARCH.deb with the program, its
# manual page, the copyright file and the changelog under /usr, depending on the packages of
# the shared libraries the program links (found by dpkg-shlibdeps).

set(vorlan_docdir ${CMAKE_INSTALL_DATADIR}/doc/vorlan-install)

# Debian's place for a package's changelog, which make install leaves out; the copyright file
# beside it is one of make install's files.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9nkf changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
add_custom_target(package-docs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${vorlan_docdir} COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlan-install)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessarine Software")
set(CPACK_PACKAGE_CONTACT "Tessarine Software <vorlan@tessarine.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installer of The Vorlan Quessel for the ZOTH door game")
set(CPACK_PACKAGE_DESCRIPTION "Adds the in-game module The Vorlan Quessel to ZOTH, a DOS door game that
bulletin-board systems run under a DOS emulator such as DOSBox or dosemu2,
and takes it out again. It runs natively, on an 80x25 DOS-style colour screen
in the terminal, against the host directories that the emulator mounts as DOS
drives, and writes the game's module list and the module's configuration file
as the game and the module read them inside DOS.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
# The files of make install (component Unspecified) and the changelog above (deb).
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_CURRENT_BINARY_DIR};vorlan_install;Unspecified;/"
    "${CMAKE_CURRENT_BINARY_DIR};vorlan_install;deb;/")
include(CPack)
