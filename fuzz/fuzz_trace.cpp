// Arbitrary bytes as a command file. Every input must end in a count or a
// clean error; the tracer must agree with a plain reference reader on runs
// and on where and why it failed; and for walks short enough to list their
// cells, the count must equal the number of distinct cells.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "app/messages.hpp"
#include "count/count.hpp"
#include "walk/tracer.hpp"

namespace {

using namespace zufra;

RunStores stores;

// Walks with at most this many entered cells (counted with repeats) are
// checked against their cell list.
constexpr std::uint64_t oracle_cells = 4000;

struct Reference {
  std::optional<TraceError> error;
  std::vector<HorizontalRun> horizontal;
  std::vector<VerticalRun> vertical;
};

// The command file rules, read byte by byte over the whole input.
Reference reference_trace(std::string_view text) {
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
      if (at < text.size()) e.byte = static_cast<unsigned char>(text[at]);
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

void check(bool condition) {
  if (!condition) std::abort();
}

// Traces `text` handed out `chunk` bytes at a time and checks the outcome
// against the reference; true when the walk traced cleanly.
bool trace_matches(std::string_view text, std::size_t chunk, const Reference& expected) {
  stores.clear();
  MemorySource source(text, chunk);
  const std::optional<TraceError> error = trace(source, stores);
  check(error.has_value() == expected.error.has_value());
  if (error) {
    const TraceError& e = *error;
    const TraceError& r = *expected.error;
    check(e.kind == r.kind && e.expected == r.expected && e.where == r.where &&
          e.command == r.command && e.announced == r.announced);
    if (e.kind == TraceErrorKind::bad_number || e.kind == TraceErrorKind::bad_command) {
      check(e.byte == r.byte);
    }
    const std::string message = describe(e, "zufra.dat");
    check(std::all_of(message.begin(), message.end(), [](char c) { return c >= ' ' && c < 0x7F; }));
    return false;
  }
  check(std::equal(stores.horizontal.runs().begin(), stores.horizontal.runs().end(),
                   expected.horizontal.begin(), expected.horizontal.end()));
  check(std::equal(stores.vertical.runs().begin(), stores.vertical.runs().end(),
                   expected.vertical.begin(), expected.vertical.end()));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Reference expected = reference_trace(text);
  // Small chunks split every number and stretch of white space across
  // refills; one chunk for the whole input keeps every number in one piece,
  // so that the scanner's eight- and ten-digit steps see it. The second
  // trace leaves the stores for the count.
  trace_matches(text, 1 + size % 7, expected);
  if (!trace_matches(text, size + 1, expected)) return 0;

  std::uint64_t entered = 0;
  for (const HorizontalRun& run : expected.horizontal) entered += run_length(run);
  for (const VerticalRun& run : expected.vertical) entered += run_length(run);
  const CellCount total = count_walk(stores);
  if (entered > oracle_cells) return 0;

  // Cells as (x, y) pairs; |x|, |y| <= entered here.
  std::vector<std::pair<Coordinate, Coordinate>> cells;
  for (const HorizontalRun& run : expected.horizontal) {
    for (Coordinate c = run.first_column; c <= run.last_column; ++c) cells.emplace_back(c, run.row);
  }
  for (const VerticalRun& run : expected.vertical) {
    for (Coordinate r = run.first_row; r <= run.last_row; ++r) cells.emplace_back(run.column, r);
  }
  std::sort(cells.begin(), cells.end());
  const auto distinct =
      static_cast<CellCount>(std::unique(cells.begin(), cells.end()) - cells.begin());
  check(total == distinct);
  return 0;
}
