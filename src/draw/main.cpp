// zufra-draw: draws the walk of a command file as an SVG picture.

#include <cstdio>
#include <span>

#include "draw/draw_tool.hpp"
#include "files/replace_file.hpp"

int main(int argc, char** argv) {
  // The picture, unlike the count, takes memory from the heap: where the
  // address space is too small for it, a message and status 2.
  zufra::end_on_out_of_memory("zufra-draw: out of memory for the picture\n");
  return zufra::exit_code(
      zufra::run_draw({argv + 1, static_cast<std::size_t>(argc - 1)}, stdout, stderr));
}
