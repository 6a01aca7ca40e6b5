#pragma once
// The one-line texts of the tool's failures, made in fixed buffers: a
// failure is told even where the heap has no room left.

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "files/replace_file.hpp"
#include "walk/trace_error.hpp"

namespace zufra {

// A text of at most `capacity` bytes, held in place. One that would be
// longer is cut and ends in "...".
class Message {
 public:
  static constexpr std::size_t capacity = 8192;

  Message() = default;
  explicit Message(std::string_view text) { *this << text; }

  Message& operator<<(std::string_view text);
  Message& operator<<(const char* text) { return *this << std::string_view(text); }
  Message& operator<<(const Message& text) { return *this << text.view(); }
  Message& operator<<(char c) { return *this << std::string_view(&c, 1); }
  // In decimal.
  Message& operator<<(std::uint64_t number);

  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[capacity] = {};
  std::size_t size_ = 0;
  bool cut_ = false;
};

// "FILE:LINE:COLUMN: what was expected, command K of N", or "FILE: ..." where
// no byte position applies. Holds nothing but this tool's own words, the file
// name, positions, numbers and the offending byte in printable form.
Message describe(const TraceError& error, std::string_view file_name);

// "FILE: what: the system's text for `error`", the form of every failure of
// the file system.
Message system_text(std::string_view file_name, const char* what, int error);

// "FILE: cannot open for writing: ...", "FILE: write failed: ...", "FILE:
// cannot replace: ..." or "FILE: created by another process meanwhile; kept
// as it is", as the step of `failure` says.
Message describe(const WriteFailure& failure, std::string_view file_name);

// Writes "TOOL: text" and a line end to `diagnostics` at once. A message
// that cannot be written is lost; the caller's status still tells.
void report(std::FILE* diagnostics, std::string_view tool, std::string_view text);
inline void report(std::FILE* diagnostics, std::string_view tool, const Message& text) {
  report(diagnostics, tool, text.view());
}

// Writes `text` to `output` (standard output: --help, --version, a file
// written there); true if it all went, else "TOOL: <stdout>: write failed:
// ..." on `diagnostics` and false.
bool print_all(std::FILE* output, std::string_view text, std::FILE* diagnostics,
               std::string_view tool);

// A byte as it may appear in a message: 'c' for a printable ASCII byte but
// the space, ' and \, else '\xHH'.
Message printable_byte(unsigned char byte);

// A file name or argument as it may appear in a message: well-formed UTF-8
// characters as they are, but every control character (C0, DEL and C1), every
// bidirectional control, line or paragraph separator, every backslash and
// every byte that is not part of a well-formed character as \xHH, so that no
// name can start a second line, reorder the message around it or reach the
// terminal as an escape.
Message printable_name(std::string_view name);

}  // namespace zufra
