# Tests of what an operator installs and sees: the manual page, the install rules, the
# package and the pictures of the screens.
# tests/packaging/test_*.py, run with python3.

find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_program(GROFF groff REQUIRED)
find_program(MAN man REQUIRED)
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(LINTIAN lintian REQUIRED)
find_program(ANSILOVE ansilove REQUIRED)
file(GLOB packaging_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/test_*.py)
foreach(t ${packaging_tests})
  get_filename_component(tname ${t} NAME_WE)
  add_test(NAME packaging.${tname} COMMAND ${Python3_EXECUTABLE} ${t})
  set_tests_properties(packaging.${tname} PROPERTIES
    ENVIRONMENT "VORLAN_BIN=$<TARGET_FILE:vorlan-install>;VORLAN_BUILD=${CMAKE_CURRENT_BINARY_DIR};VORLAN_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};VORLAN_VERSION=${PROJECT_VERSION};VORLAN_CPACK=${CMAKE_CPACK_COMMAND}"
    TIMEOUT 900)
endforeach()
