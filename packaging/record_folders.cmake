# Part of the install (cmake --install, with the prefix and DESTDIR it is
# given): appends to ZUFRA_FOLDERS_RECORD every folder of
# ZUFRA_INSTALL_FOLDERS (relative to the prefix, or absolute) and every
# parent of one that does not exist yet, one absolute path a line, before
# the install makes them. uninstall.cmake removes those left empty.
# One build records one install: a manifest still in place (an install
# not yet undone) into another prefix, or another user's, stops this
# install before it puts any file in place, since writing the manifest
# would fail or lose the record of the files already there.
set(manifest "${ZUFRA_BINARY_DIR}/install_manifest.txt")
set(prefix_record "${ZUFRA_BINARY_DIR}/install_prefix.txt")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(EXISTS "${manifest}")
  set(last "")
  if(EXISTS "${prefix_record}")
    file(READ "${prefix_record}" last)
  endif()
  execute_process(COMMAND test -w "${manifest}" RESULT_VARIABLE not_writable)
  if(not_writable OR NOT last STREQUAL target)
    message(FATAL_ERROR "the last install from ${ZUFRA_BINARY_DIR} (into '${last}') is still "
                        "in place: undo it with `cmake --build ${ZUFRA_BINARY_DIR} --target "
                        "uninstall` as the user who installed, or install from another build")
  endif()
endif()
file(WRITE "${prefix_record}" "${target}")

set(recorded)
if(EXISTS "${ZUFRA_FOLDERS_RECORD}")
  file(STRINGS "${ZUFRA_FOLDERS_RECORD}" recorded)
endif()
foreach(folder IN LISTS ZUFRA_INSTALL_FOLDERS)
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  set(folder "$ENV{DESTDIR}${folder}")
  while(NOT EXISTS "${folder}" AND NOT IS_SYMLINK "${folder}")
    # list(FIND), not IN_LIST: an install script runs under no policy.
    list(FIND recorded "${folder}" at)
    if(at EQUAL -1)
      file(APPEND "${ZUFRA_FOLDERS_RECORD}" "${folder}\n")
      list(APPEND recorded "${folder}")
    endif()
    get_filename_component(parent "${folder}" DIRECTORY)
    # An absolute path always has an existing root; this guards the loop.
    if(parent STREQUAL folder OR parent STREQUAL "")
      break()
    endif()
    set(folder "${parent}")
  endwhile()
endforeach()
