// zufra-walk: writes a command file of a named shape.

#include <cstdio>
#include <new>
#include <span>

#include "shapes/walk_tool.hpp"

int main(int argc, char** argv) {
  try {
    return zufra::exit_code(
        zufra::run_walk_tool({argv + 1, static_cast<std::size_t>(argc - 1)}, stdout, stderr));
  } catch (const std::bad_alloc&) {
    std::fputs("zufra-walk: out of memory for the walk\n", stderr);
    return zufra::exit_code(zufra::ExitStatus::failure);
  }
}
