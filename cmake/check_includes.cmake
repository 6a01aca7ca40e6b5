# The include layout, checked over src/, tests/, bench/ and fuzz/ under
# ROOT (cmake -DROOT=DIR -P check_includes.cmake): no include climbs out of
# a folder ("..": "../count/count.hpp", "runs/../walk/byte_source.hpp"),
# which would reach past the include roots the build gives each library;
# and no file of a library under src/ includes another library's internals
# (its detail/ folder). Lists every include it refuses and fails, or prints
# nothing.
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=DIR -P check_includes.cmake")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ROOT}
     ${ROOT}/src/*.cpp ${ROOT}/src/*.hpp ${ROOT}/tests/*.cpp ${ROOT}/tests/*.hpp
     ${ROOT}/bench/*.cpp ${ROOT}/bench/*.hpp ${ROOT}/fuzz/*.cpp ${ROOT}/fuzz/*.hpp)
list(SORT files)
set(refused "")
foreach(file IN LISTS files)
  # Every include directive, whichever spacing and quotes it has.
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*[>\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" path "${line}")
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND refused "\n  ${file}: #include \"${path}\" climbs out of its folder")
    elseif(file MATCHES "^src/([^/]+)/" AND path MATCHES "^([^/]+)/detail/")
      string(REGEX MATCH "^src/([^/]+)/" own "${file}")
      set(own ${CMAKE_MATCH_1})
      string(REGEX MATCH "^([^/]+)/detail/" other "${path}")
      if(NOT CMAKE_MATCH_1 STREQUAL own)
        string(APPEND refused
               "\n  ${file}: #include \"${path}\" reaches into the internals of ${CMAKE_MATCH_1}/")
      endif()
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "includes against the layout:${refused}")
endif()
