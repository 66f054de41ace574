# Checks the layout rule of the sources: only host/ talks to the operating system. No file in
# machine/, ansi/, colour/, filehelp/ or installer/ includes a header of curses, of the OS or
# of the clock, nor a header of host/ (installer/main.cpp, the program's entry, excepted).
# Run at configure time and as the test "layout.host_only":
#   cmake -DSOURCE_DIR=<repo> -P cmake/check_layout.cmake
if(NOT SOURCE_DIR)
  set(SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
endif()

set(portable_dirs machine ansi colour filehelp installer)
# Headers that reach the terminal, the OS or the clock.
set(os_headers
  "curses\\.h" "ncurses[^>\"]*" "ncursesw/[^>\"]*" "term\\.h" "unistd\\.h" "fcntl\\.h"
  "poll\\.h" "dirent\\.h" "termios\\.h" "langinfo\\.h" "sys/[^>\"]*" "signal\\.h" "csignal"
  "windows\\.h" "io\\.h" "conio\\.h" "filesystem" "chrono" "thread" "ctime" "time\\.h")
list(JOIN os_headers "|" os_pattern)

set(violations "")
foreach(dir ${portable_dirs})
  file(GLOB_RECURSE srcs ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  foreach(src ${srcs})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${src})
    file(STRINGS ${src} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "[<\"](${os_pattern})[>\"]")
        list(APPEND violations "${rel}: ${line}")
      elseif(line MATCHES "\"host/" AND NOT rel STREQUAL "installer/main.cpp")
        list(APPEND violations "${rel}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "only host/ may talk to the operating system; these includes break it:\n  ${text}")
endif()
