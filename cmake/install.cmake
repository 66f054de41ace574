# Install rules, used alike by make install, cmake --install and the Debian package:
#   bin/vorlan-install
#   share/man/man1/vorlan-install.1.gz   (compressed, as Debian installs manual pages)
#   share/bash-completion/completions/vorlan-install
#   share/doc/vorlan-install/copyright   (the licence, where the Debian package has it too)
# and an uninstall target that removes exactly those files again.

include(GNUInstallDirs)

# The manual page gets the version from project().
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/vorlan-install.1.in
               ${CMAKE_CURRENT_BINARY_DIR}/vorlan-install.1 @ONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/vorlan-install.1.gz
  COMMAND ${GZIP} -9nkf vorlan-install.1
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/vorlan-install.1
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
add_custom_target(manpage ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/vorlan-install.1.gz)

install(TARGETS vorlan-install RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorlan-install.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/vorlan-install.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vorlan-install)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorlan-install)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_CURRENT_BINARY_DIR} -DPREFIX=${CMAKE_INSTALL_PREFIX}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)
