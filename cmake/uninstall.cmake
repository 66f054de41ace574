# Removes the files that an install of the build BUILD with the prefix PREFIX puts under
# $DESTDIR, and nothing else: the install rules run once more into a scratch directory, and
# what lands there is the list of files to remove. Directories are left alone. When none of
# the files is there (a second uninstall, or an install made with another PREFIX or DESTDIR),
# it says so on one line and ends.
#   DESTDIR=... cmake -DBUILD=build -DPREFIX=/usr/local -P cmake/uninstall.cmake

if(NOT BUILD OR NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -DBUILD=<build dir> -DPREFIX=<prefix> -P uninstall.cmake")
endif()
get_filename_component(BUILD "${BUILD}" ABSOLUTE)
set(destdir "$ENV{DESTDIR}")
# The scratch directory is not in BUILD: run with sudo, this writes nothing there.
set(tmp "$ENV{TMPDIR}")
if(NOT tmp)
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 12 tag)
set(stage "${tmp}/vorlan-uninstall-${tag}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  OUTPUT_QUIET
  RESULT_VARIABLE rc)
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
file(REMOVE_RECURSE "${stage}" "${BUILD}/install_manifest.txt")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list the installed files: the install into ${stage} failed")
endif()
if(NOT staged)
  message(FATAL_ERROR "the install rules of ${BUILD} install nothing")
endif()
set(removed 0)
foreach(f ${staged})
  set(target "${destdir}/${f}")
  if(EXISTS "${target}" OR IS_SYMLINK "${target}")
    message(STATUS "Removing: ${target}")
    file(REMOVE "${target}")
    if(EXISTS "${target}" OR IS_SYMLINK "${target}")
      message(FATAL_ERROR "could not remove ${target}")
    endif()
    math(EXPR removed "${removed} + 1")
  else()
    message(STATUS "Not there: ${target}")
  endif()
endforeach()
if(removed EQUAL 0)
  list(LENGTH staged count)
  message(NOTICE "Nothing removed: none of the ${count} files is installed under "
          "'${destdir}${PREFIX}'; an install with another PREFIX (or DESTDIR) is removed "
          "with that one.")
endif()
