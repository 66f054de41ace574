# The tests of a Raspberry Pi build (make test-arm64, make test-armhf) beside its unit and
# behaviour tests, which ctest runs under qemu-user as the emulator of the cross build: the
# end-to-end subset, the program under qemu in tmux and its results beside those of the x86-64
# build (VORLAN_NATIVE_BIN, which the Makefile builds first), and the target's Debian package.

if(NOT VORLAN_QEMU)
  message(FATAL_ERROR "the tests of a cross build run under qemu-user: install qemu-user")
endif()
set(VORLAN_NATIVE_BIN "" CACHE FILEPATH "The x86-64 program whose results the target's must match")
find_program(TMUX tmux REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(qemu_env "VORLAN_QEMU=${VORLAN_QEMU};VORLAN_QEMU_CPU=${VORLAN_QEMU_CPU};VORLAN_QEMU_LD_PREFIX=${VORLAN_QEMU_LD_PREFIX}")

add_test(NAME e2e.qemu COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/qemu_subset.py)
set_tests_properties(e2e.qemu PROPERTIES
  ENVIRONMENT "${qemu_env};VORLAN_BIN=${CMAKE_CURRENT_SOURCE_DIR}/e2e/qemu-run;VORLAN_TARGET_BIN=$<TARGET_FILE:vorlan-install>;VORLAN_NATIVE_BIN=${VORLAN_NATIVE_BIN};VORLAN_EXAMPLES=${CMAKE_CURRENT_SOURCE_DIR}/examples;VORLAN_VERSION=${PROJECT_VERSION}"
  TIMEOUT 900)

find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(LINTIAN lintian REQUIRED)
find_program(MAN man REQUIRED)
add_test(NAME packaging.test_deb
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/test_deb.py)
set_tests_properties(packaging.test_deb PROPERTIES
  ENVIRONMENT "${qemu_env};VORLAN_DEB_ARCH=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE};VORLAN_BUILD=${CMAKE_CURRENT_BINARY_DIR};VORLAN_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};VORLAN_VERSION=${PROJECT_VERSION};VORLAN_CPACK=${CMAKE_CPACK_COMMAND}"
  TIMEOUT 900)
