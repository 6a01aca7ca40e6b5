#pragma once
// The one-line texts of the tool's failures.

#include <string>
#include <string_view>

#include "walk/trace_error.hpp"

namespace zufra {

// "FILE:LINE:COLUMN: what was expected, command K of N", or "FILE: ..." where
// no byte position applies. Holds nothing but this tool's own words, the file
// name, positions, numbers and the offending byte in printable form.
std::string describe(const TraceError& error, std::string_view file_name);

// A byte as it may appear in a message: 'c' when printable, else '\xHH'.
std::string printable_byte(unsigned char byte);

}  // namespace zufra
