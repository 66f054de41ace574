# The tests of the Windows build (make test-windows): the unit and behaviour tests built with
# mingw-w64 and run under wine, and the end-to-end subset, the .exe under wine in tmux.
# WINEPREFIX names a prefix of the build's own (made by the Makefile with wineboot).

enable_testing()
set(VORLAN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The wine prefix the tests run in")
set(wine_env "WINEPREFIX=${VORLAN_WINEPREFIX};WINEDEBUG=-all")

# GoogleTest from Debian's googletest sources, built with the cross compiler.
set(VORLAN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VORLAN_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)

# Every test but those of the POSIX host (its files, signals and processes) and those that
# only POSIX can set up on a real folder (processes holding a lock, symlinks, file modes);
# the tests on the file system in memory run here too. The Windows host's own tests are
# the *-win32_test.cpp files.
file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
list(FILTER test_srcs EXCLUDE REGEX "-posix_test\\.cpp$")
list(FILTER test_srcs EXCLUDE REGEX "/(hostfiles|rootrun)_test\\.cpp$")
add_executable(vorlan_tests ${test_srcs} tests/reference_display.cpp)
target_link_libraries(vorlan_tests PRIVATE testsupport refstreams GTest::gtest GTest::gtest_main)
target_compile_options(vorlan_tests PRIVATE ${vorlan_warnings})
# One wine start for the whole runner: a start costs about a second.
add_test(NAME unit COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:vorlan_tests>)
set_tests_properties(unit PROPERTIES ENVIRONMENT "${wine_env}" TIMEOUT 600)

find_program(TMUX tmux REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME e2e.wine COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine_subset.py)
set_tests_properties(e2e.wine PROPERTIES
  ENVIRONMENT "${wine_env};VORLAN_BIN=${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine-run;VORLAN_EXE=$<TARGET_FILE:vorlan-install>;VORLAN_EXAMPLES=${CMAKE_CURRENT_SOURCE_DIR}/examples;VORLAN_VERSION=${PROJECT_VERSION}"
  TIMEOUT 900)
