#pragma once
// The zufra-draw command: a command file in, its picture out.

#include <cstdio>
#include <span>

#include "files/exit_status.hpp"

namespace zufra {

// zufra-draw [-o PICTURE] [COMMAND_FILE]: traces and counts COMMAND_FILE
// (default zufra.dat, "-" standard input) as zufra does and writes its
// picture to PICTURE (default zufra.svg, "-" standard output), replaced as
// zufra replaces zufra.rez. `arguments` excludes the program name. Messages
// go to `diagnostics`, usage and version to `output`. Not reentrant.
ExitStatus run_draw(std::span<const char* const> arguments, std::FILE* output,
                    std::FILE* diagnostics);

}  // namespace zufra
