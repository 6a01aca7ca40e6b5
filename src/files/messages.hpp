#pragma once
// The one-line texts of the tool's failures.

#include <cstdio>
#include <string>
#include <string_view>

#include "files/replace_file.hpp"
#include "walk/trace_error.hpp"

namespace zufra {

// "FILE:LINE:COLUMN: what was expected, command K of N", or "FILE: ..." where
// no byte position applies. Holds nothing but this tool's own words, the file
// name, positions, numbers and the offending byte in printable form.
std::string describe(const TraceError& error, std::string_view file_name);

// "FILE: what: the system's text for `error`", the form of every failure of
// the file system.
std::string system_text(std::string_view file_name, const char* what, int error);

// "FILE: cannot open for writing: ...", "FILE: write failed: ...", "FILE:
// cannot replace: ..." or "FILE: created by another process meanwhile; kept
// as it is", as the step of `failure` says.
std::string describe(const WriteFailure& failure, std::string_view file_name);

// Writes "TOOL: text" and a line end to `diagnostics` at once. A message
// that cannot be written is lost; the caller's status still tells.
void report(std::FILE* diagnostics, std::string_view tool, std::string_view text);

// Writes `text` to `output` (standard output: --help, --version, a file
// written there); true if it all went, else "TOOL: <stdout>: write failed:
// ..." on `diagnostics` and false.
bool print_all(std::FILE* output, std::string_view text, std::FILE* diagnostics,
               std::string_view tool);

// A byte as it may appear in a message: 'c' for a printable ASCII byte but
// the space, ' and \, else '\xHH'.
std::string printable_byte(unsigned char byte);

// A file name or argument as it may appear in a message: well-formed UTF-8
// characters as they are, but every control character (C0, DEL and C1), every
// backslash and every byte that is not part of a well-formed character as
// \xHH, so that no name can start a second line or reach the terminal as an
// escape.
std::string printable_name(std::string_view name);

}  // namespace zufra
