# Removes what the last `cmake --install` of the build in BINARY_DIR put in
# place: every file its install_manifest.txt lists, then every folder an
# install of that build made (install_folders.txt) that is left empty.
# A folder that holds anything else stays, and so does every folder that
# was there before. Run as the user who installed, with the DESTDIR the
# install had (the manifest names files without it):
#   cmake --build BUILD --target uninstall
# which runs cmake -DBINARY_DIR=BUILD -P uninstall.cmake.
set(manifest "${BINARY_DIR}/install_manifest.txt")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "nothing to uninstall: no ${manifest} (cmake --install writes it)")
endif()
file(STRINGS "${manifest}" files)
foreach(file IN LISTS files)
  set(file "$ENV{DESTDIR}${file}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(FATAL_ERROR "cannot remove ${file}")
    endif()
    message(STATUS "Removed: ${file}")
  endif()
endforeach()

set(record "${BINARY_DIR}/install_folders.txt")
set(kept)
if(EXISTS "${record}")
  file(STRINGS "${record}" folders)
  list(REMOVE_DUPLICATES folders)
  # Deepest first: a folder after every folder inside it.
  list(SORT folders ORDER DESCENDING)
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}")
      # rmdir removes only an empty folder.
      execute_process(COMMAND rmdir -- "${folder}" RESULT_VARIABLE failed ERROR_QUIET)
      if(failed)
        list(APPEND kept "${folder}")
        message(STATUS "Kept, not empty: ${folder}")
      else()
        message(STATUS "Removed: ${folder}/")
      endif()
    endif()
  endforeach()
  # What is kept is still the install's to remove, once it is empty.
  list(JOIN kept "\n" text)
  if(kept)
    file(WRITE "${record}" "${text}\n")
  else()
    file(REMOVE "${record}")
  endif()
endif()
file(REMOVE "${manifest}" "${BINARY_DIR}/install_prefix.txt")
