# Checks check_includes.cmake itself (cmake -DCHECK=FILE -DWORK=DIR -P
# check_includes_test.cmake): in a tree of sources that WORK is made into,
# it must refuse each include against the layout, name each, and let the
# rest pass.
if(NOT DEFINED CHECK OR NOT DEFINED WORK)
  message(FATAL_ERROR "usage: cmake -DCHECK=FILE -DWORK=DIR -P check_includes_test.cmake")
endif()
file(REMOVE_RECURSE ${WORK})

# Each refused include: its file, its line, and what the check must say.
set(refused_cases
    "src/walk/tracer.cpp|#include \"../count/count.hpp\"|climbs out of its folder"
    "src/count/count.cpp|#include \"runs/../walk/byte_source.hpp\"|climbs out of its folder"
    "src/count/sort.hpp|  #  include   <walk/..>|climbs out of its folder"
    "tests/a_test.cpp|#include \"../src/walk/detail/scanner.hpp\"|climbs out of its folder"
    "fuzz/f.cpp|#include \"walk/detail/../../count/count.hpp\"|climbs out of its folder"
    "src/draw/dots.cpp|#include \"count/detail/sort.hpp\"|reaches into the internals of count/")
# Includes the check lets pass: a library's own internals, another's
# public headers, internals from the tests, names with dots in them.
set(passed_cases
    "src/walk/reader.cpp|#include \"walk/detail/scanner.hpp\""
    "src/walk/reader.hpp|#include \"detail/scanner.hpp\""
    "src/draw/draw.cpp|#include \"count/count.hpp\""
    "tests/b_test.cpp|#include \"walk/detail/scanner.hpp\""
    "bench/b.cpp|#include \"walk/tracer..hpp\"")

foreach(case IN LISTS refused_cases passed_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  file(APPEND ${WORK}/${file} "// a source\n${line}\nint x;\n")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes against the layout:\n${out}")
endif()
foreach(case IN LISTS refused_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 2 reason)
  string(FIND "${out}" "${file}: " at)
  string(FIND "${out}" "${reason}" said)
  if(at EQUAL -1 OR said EQUAL -1)
    message(FATAL_ERROR "the check did not refuse ${file} (${reason}):\n${out}")
  endif()
endforeach()
foreach(case IN LISTS passed_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  string(FIND "${out}" "${file}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check refused ${file}, which keeps to the layout:\n${out}")
  endif()
endforeach()

# With the refused files gone, the same tree passes.
foreach(case IN LISTS refused_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  file(REMOVE ${WORK}/${file})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "the check refused a tree that keeps to the layout:\n${out}")
endif()
