# Checks the layout rules of the sources:
# - Only host/ talks to the operating system. No file outside host/ includes a header of
#   curses, of the OS or of the clock.
# - No include runs back up: app -> installer, host; installer -> filehelp, colour -> ansi ->
#   machine; host -> machine. Only app/ includes from host/.
# Run at configure time and as the test "layout.includes":
#   cmake -DSOURCE_DIR=<repo> -P cmake/check_layout.cmake
cmake_policy(SET CMP0057 NEW)  # IN_LIST, also when run with -P
if(NOT SOURCE_DIR)
  set(SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
endif()

set(portable_dirs app machine base display dosfs ansi colour filehelp installer)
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
      endif()
    endforeach()
  endforeach()
endforeach()

# The folders each folder's sources may include from, their own first.
set(below_machine machine display dosfs base)
set(may_include_app app installer filehelp colour ansi ${below_machine} host)
set(may_include_installer installer filehelp colour ansi ${below_machine})
set(may_include_filehelp filehelp ${below_machine})
set(may_include_colour colour ansi ${below_machine})
set(may_include_ansi ansi ${below_machine})
set(may_include_host host ${below_machine})
set(may_include_machine ${below_machine})
set(may_include_display display base)
set(may_include_dosfs dosfs base)
set(may_include_base base)
foreach(dir app installer filehelp colour ansi host machine display dosfs base)
  file(GLOB_RECURSE srcs ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  foreach(src ${srcs})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${src})
    file(STRINGS ${src} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([a-z]+)/.*" "\\1" folder "${line}")
      if(NOT folder IN_LIST may_include_${dir})
        list(JOIN may_include_${dir} ", " allowed)
        list(APPEND violations "${rel}: ${line} (${dir}/ may include only from ${allowed})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "these includes break the layout (only host/ talks to the OS; no include runs back up):\n  ${text}")
endif()
