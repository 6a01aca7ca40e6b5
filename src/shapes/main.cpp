// zufra-walk: writes a command file of a named shape.

#include <cstdio>
#include <span>

#include "files/replace_file.hpp"
#include "shapes/walk_tool.hpp"

int main(int argc, char** argv) {
  // The walk's text takes memory from the heap: where the address space is
  // too small for it, a message and status 2.
  zufra::end_on_out_of_memory("zufra-walk: out of memory for the walk\n");
  return zufra::exit_code(
      zufra::run_walk_tool({argv + 1, static_cast<std::size_t>(argc - 1)}, stdout, stderr));
}
