#pragma once
// One execution of the tool: zufra.dat in, zufra.rez out.

#include <cstdio>

#include "files/exit_status.hpp"

namespace zufra {

inline constexpr const char* command_file_name = "zufra.dat";
inline constexpr const char* result_file_name = "zufra.rez";

// Reads the command file from the working directory, counts the cells its
// walk enters, and only then creates or truncates the result file and writes
// the count and a line end. Every failure is one line on `diagnostics`; a
// failure before the count is known leaves the result file as it was.
// Uses the static run stores (cleared at the start), so it is not reentrant.
ExitStatus run_driver(std::FILE* diagnostics);

}  // namespace zufra
