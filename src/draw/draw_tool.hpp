#pragma once
// The zufra-draw command: a command file in, its picture out.

#include <sys/types.h>

#include <cstdio>
#include <span>

#include "files/exit_status.hpp"
#include "files/load_walk.hpp"

namespace zufra {

// zufra-draw [-o PICTURE] [COMMAND_FILE]: traces and counts COMMAND_FILE
// (default zufra.dat, "-" standard input) as zufra does and writes its
// picture to PICTURE (default zufra.svg, "-" standard output), replaced as
// zufra replaces zufra.rez. `arguments` excludes the program name. Messages
// go to `diagnostics`, usage and version to `output`. Not reentrant.
// Whether a file of identity (`device`, `inode`) is the regular file
// `command` was read from: one file only where both device and inode
// number agree, as an inode number is unique only on its device.
bool is_command_file(const LoadedFile& command, dev_t device, ino_t inode);

ExitStatus run_draw(std::span<const char* const> arguments, std::FILE* output,
                    std::FILE* diagnostics);

}  // namespace zufra
