#pragma once
// A plain reader of command files, byte by byte over the whole text with
// none of the tracer's parts: the reference the tracer, its line path and
// its byte loop are compared with, in the tests and the fuzz target.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "walk/tracer.hpp"

namespace zufra::testing {

struct Reference {
  std::optional<TraceError> error;
  std::vector<HorizontalRun> horizontal;
  std::vector<VerticalRun> vertical;
};

// The command file rules, read byte by byte over the whole input: the runs,
// or the fault with every field the tracer fills (the stores' capacity
// aside: a store_full fault is never reported here).
inline Reference reference_trace(std::string_view text) {
  Reference out;
  std::size_t at = 0;
  std::uint64_t line = 1;
  std::uint64_t line_start = 0;
  const auto here = [&] { return Position{line, at - line_start + 1}; };
  const auto skip_space = [&] {
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
      if (text[at] == '\n') {
        ++line;
        line_start = at + 1;
      }
      ++at;
    }
    return at < text.size();
  };
  const auto fail = [&](TraceErrorKind kind, Expected expected, std::uint64_t command,
                        std::uint32_t announced, bool at_end) {
    TraceError e;
    e.kind = kind;
    e.expected = expected;
    e.command = command;
    e.announced = announced;
    if (!at_end) {
      e.where = here();
      // The byte is named for the faults that are about it.
      if (kind == TraceErrorKind::bad_number || kind == TraceErrorKind::bad_command) {
        e.byte = static_cast<unsigned char>(text[at]);
      }
    }
    out.error = e;
  };
  // Reads a number or records the fault; true on success.
  const auto number = [&](std::uint32_t& value, Expected expected, std::uint64_t command,
                          std::uint32_t announced) {
    if (!skip_space()) {
      fail(TraceErrorKind::unexpected_end, expected, command, announced, true);
      return false;
    }
    const Position start = here();
    if (text[at] == '+') ++at;
    if (at == text.size()) {
      fail(TraceErrorKind::unexpected_end, expected, command, announced, true);
      return false;
    }
    if (text[at] < '0' || text[at] > '9') {
      fail(TraceErrorKind::bad_number, expected, command, announced, false);
      return false;
    }
    std::uint64_t v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      v = v * 10 + static_cast<std::uint64_t>(text[at++] - '0');
      if (v > 4294967295U) {
        fail(TraceErrorKind::number_too_large, expected, command, announced, false);
        out.error->where = start;
        return false;
      }
    }
    value = static_cast<std::uint32_t>(v);
    return true;
  };

  std::uint32_t count = 0;
  if (!number(count, Expected::count, 0, 0)) return out;
  Coordinate x = 0;
  Coordinate y = 0;
  int heading = 0;
  for (std::uint64_t k = 1; k <= count; ++k) {
    if (!skip_space()) {
      fail(TraceErrorKind::unexpected_end, Expected::command, k, count, true);
      return out;
    }
    const char letter = text[at];
    if (letter == 'K' || letter == 'L') {
      heading = (heading + (letter == 'K' ? 1 : 3)) % 4;
      ++at;
      continue;
    }
    if (letter != 'T') {
      fail(TraceErrorKind::bad_command, Expected::command, k, count, false);
      return out;
    }
    ++at;
    std::uint32_t distance = 0;
    if (!number(distance, Expected::distance, k, count)) return out;
    const auto d = static_cast<Coordinate>(distance);
    if (heading == 0)
      out.horizontal.push_back({.row = y, .first_column = x + 1, .last_column = x + d}), x += d;
    if (heading == 1)
      out.vertical.push_back({.column = x, .last_row = y + d, .first_row = y + 1}), y += d;
    if (heading == 2)
      out.horizontal.push_back({.row = y, .first_column = x - d, .last_column = x - 1}), x -= d;
    if (heading == 3)
      out.vertical.push_back({.column = x, .last_row = y - 1, .first_row = y - d}), y -= d;
  }
  return out;
}

}  // namespace zufra::testing
