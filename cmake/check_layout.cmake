# Checks the layout rules of the sources:
# - Only host/ talks to the operating system. No file outside host/ includes a header of
#   curses, of the OS or of the clock.
# - No include runs back up or sideways: app -> installer, host; installer -> filehelp,
#   colour -> ansi -> machine; filehelp -> machine; host -> machine; machine -> display,
#   dosfs -> base. The display and the DOS files never include each other, filehelp/ includes
#   no display header, and nothing that ansi/, colour/ or display/ include reaches a DOS file
#   header, through any chain of includes.
# - A project header is included by its folder and name ("dosfs/textfile.h"): a relative
#   include ("../installer/installer.h", "textfile.h") is refused, as is a folder of sources
#   that this file does not name.
# Run at configure time and as the test "layout.includes":
#   cmake -DSOURCE_DIR=<repo> -P cmake/check_layout.cmake
cmake_policy(SET CMP0057 NEW)  # IN_LIST, also when run with -P
if(NOT SOURCE_DIR)
  set(SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
endif()

set(program_dirs app installer filehelp colour ansi host machine display dosfs base)
set(portable_dirs app installer filehelp colour ansi machine display dosfs base)
# The folders of sources that are not part of the program.
set(other_source_dirs tests fuzz bench)
# Headers that reach the terminal, the OS or the clock.
set(os_headers
  "curses\\.h" "ncurses[^>\"]*" "ncursesw/[^>\"]*" "term\\.h" "unistd\\.h" "fcntl\\.h"
  "poll\\.h" "dirent\\.h" "termios\\.h" "langinfo\\.h" "sys/[^>\"]*" "signal\\.h" "csignal"
  "windows\\.h" "io\\.h" "conio\\.h" "filesystem" "chrono" "thread" "ctime" "time\\.h")
list(JOIN os_headers "|" os_pattern)
list(JOIN program_dirs "|" folder_pattern)

# The folders each folder's sources may include from, their own first.
set(may_include_app app installer filehelp colour ansi machine display dosfs base host)
set(may_include_installer installer filehelp colour ansi machine display dosfs base)
set(may_include_filehelp filehelp machine dosfs base)
set(may_include_colour colour ansi machine display base)
set(may_include_ansi ansi machine display base)
set(may_include_host host machine display dosfs base)
set(may_include_machine machine display dosfs base)
set(may_include_display display base)
set(may_include_dosfs dosfs base)
set(may_include_base base)
# Folders whose includes, followed through every header, must not reach these.
set(never_reaches_ansi dosfs)
set(never_reaches_colour dosfs)
set(never_reaches_display dosfs)
set(never_reaches_dosfs display)

set(violations "")

# Every folder that holds sources is one of those named above.
file(GLOB top RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(dir ${top})
  if(IS_DIRECTORY ${SOURCE_DIR}/${dir} AND NOT dir MATCHES "^(\\.|build)"
     AND NOT dir IN_LIST program_dirs AND NOT dir IN_LIST other_source_dirs)
    file(GLOB_RECURSE stray ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
    if(stray)
      list(APPEND violations "${dir}/: a folder of sources that cmake/check_layout.cmake does not name")
    endif()
  endif()
endforeach()

# The project headers each source includes, by folder and name ("dosfs/textfile.h").
foreach(dir ${program_dirs})
  file(GLOB_RECURSE srcs ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  foreach(src ${srcs})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${src})
    file(STRINGS ${src} includes REGEX "^[ \t]*#[ \t]*include")
    set(headers_of_${rel} "")
    foreach(line ${includes})
      if(dir IN_LIST portable_dirs AND line MATCHES "[<\"](${os_pattern})[>\"]")
        list(APPEND violations "${rel}: ${line}")
      endif()
      if(line MATCHES "^[^\"<]*\"([^\"]*)\"")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name MATCHES "^[a-z0-9_]+/[^/]+$" OR name MATCHES "\\.\\.")
          list(APPEND violations "${rel}: ${line} (a project header is included by its folder and name)")
          continue()
        endif()
        string(REGEX REPLACE "/.*" "" folder "${name}")
        if(NOT folder IN_LIST may_include_${dir})
          list(JOIN may_include_${dir} ", " allowed)
          list(APPEND violations "${rel}: ${line} (${dir}/ may include only from ${allowed})")
        endif()
        list(APPEND headers_of_${rel} "${name}")
      elseif(line MATCHES "<(${folder_pattern})/")
        list(APPEND violations "${rel}: ${line} (a project header is included with quotes)")
      endif()
    endforeach()
  endforeach()
endforeach()

# What the sources of a folder reach through their headers, one step at a time.
foreach(dir ansi colour display dosfs)
  file(GLOB_RECURSE srcs RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  foreach(start ${srcs})
    set(seen "")
    set(todo ${headers_of_${start}})
    while(todo)
      list(POP_FRONT todo h)
      if(h IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${h})
      string(REGEX REPLACE "/.*" "" folder "${h}")
      if(folder IN_LIST never_reaches_${dir})
        list(APPEND violations "${start} reaches ${h}: ${dir}/ must not reach ${folder}/")
        break()
      endif()
      list(APPEND todo ${headers_of_${h}})
    endwhile()
  endforeach()
endforeach()

if(violations)
  list(REMOVE_DUPLICATES violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "these includes break the layout (only host/ talks to the OS; no include runs back up):\n  ${text}")
endif()
