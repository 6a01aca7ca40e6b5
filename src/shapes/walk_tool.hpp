#pragma once
// zufra-walk: writes a command file of a named shape, for trying zufra and
// zufra-draw and for authors of test walks.

#include <cstdio>
#include <span>

#include "files/exit_status.hpp"

namespace zufra {

// Runs zufra-walk with `arguments` (those after the program's name): the
// file on `output` or where -o names it, every failure one line on
// `diagnostics`.
ExitStatus run_walk_tool(std::span<const char* const> arguments, std::FILE* output,
                         std::FILE* diagnostics);

}  // namespace zufra
