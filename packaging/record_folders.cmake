# Part of the install (cmake --install, with the prefix and DESTDIR it is
# given): appends to ZUFRA_FOLDERS_RECORD every folder of
# ZUFRA_INSTALL_FOLDERS (relative to the prefix, or absolute) and every
# parent of one that does not exist yet, one absolute path a line, before
# the install makes them. uninstall.cmake removes those left empty.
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
