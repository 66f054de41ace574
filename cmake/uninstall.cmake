# Removes the files that an install of the build BUILD with the prefix PREFIX puts under
# $DESTDIR, and nothing else: the install rules run once more into a scratch directory, and
# what lands there is the list of files to remove. Directories are left alone.
#   DESTDIR=... cmake -DBUILD=build -DPREFIX=/usr/local -P cmake/uninstall.cmake

if(NOT BUILD OR NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -DBUILD=<build dir> -DPREFIX=<prefix> -P uninstall.cmake")
endif()
get_filename_component(BUILD "${BUILD}" ABSOLUTE)
set(destdir "$ENV{DESTDIR}")
set(stage "${BUILD}/uninstall-stage")
file(REMOVE_RECURSE "${stage}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  OUTPUT_QUIET
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list the installed files: the install into ${stage} failed")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
file(REMOVE_RECURSE "${stage}")
if(NOT staged)
  message(FATAL_ERROR "the install rules of ${BUILD} install nothing")
endif()
foreach(f ${staged})
  set(target "${destdir}/${f}")
  if(EXISTS "${target}" OR IS_SYMLINK "${target}")
    message(STATUS "Removing: ${target}")
    file(REMOVE "${target}")
    if(EXISTS "${target}" OR IS_SYMLINK "${target}")
      message(FATAL_ERROR "could not remove ${target}")
    endif()
  else()
    message(STATUS "Not there: ${target}")
  endif()
endforeach()
