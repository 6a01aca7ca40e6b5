#pragma once
// The zufra-draw command: a command file in, its picture out.

#include <cstdio>
#include <span>

namespace zufra {

// Exit statuses, as zufra's, and one for usage.
inline constexpr int draw_success = 0;
inline constexpr int draw_bad_command = 1;  // the command file is malformed
inline constexpr int draw_failure = 2;      // a file could not be read or written, or a bad option

// zufra-draw [-o PICTURE] [COMMAND_FILE]: traces and counts COMMAND_FILE
// (default zufra.dat, "-" standard input) as zufra does and writes its
// picture to PICTURE (default zufra.svg, "-" standard output), replaced as
// zufra replaces zufra.rez. `arguments` excludes the program name. Messages
// go to `diagnostics`, usage and version to `output`. Not reentrant.
int run_draw(std::span<const char* const> arguments, std::FILE* output, std::FILE* diagnostics);

}  // namespace zufra
