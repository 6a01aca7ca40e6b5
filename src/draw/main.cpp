// zufra-draw: draws the walk of a command file as an SVG picture.

#include <cstdio>
#include <span>

#include "draw/draw_tool.hpp"

int main(int argc, char** argv) {
  return zufra::run_draw({argv + 1, static_cast<std::size_t>(argc - 1)}, stdout, stderr);
}
