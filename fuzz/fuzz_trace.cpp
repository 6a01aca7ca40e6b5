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

#include "count/count.hpp"
#include "files/messages.hpp"
#include "reference_reader.hpp"
#include "walk/tracer.hpp"

namespace {

using namespace zufra;
using testing::Reference;
using testing::reference_trace;

RunStores stores;
constinit CountMemory memory{};

// Walks with at most this many entered cells (counted with repeats) are
// checked against their cell list.
constexpr std::uint64_t oracle_cells = 4000;

void check(bool condition) {
  if (!condition) std::abort();
}

// Traces `text` handed out `chunk` bytes at a time (through every reader,
// or by the byte loop alone) and checks the outcome against the reference;
// true when the walk traced cleanly.
bool trace_matches(std::string_view text, std::size_t chunk, const Reference& expected,
                   bool bytewise = false) {
  stores.clear();
  MemorySource source(text, chunk);
  const std::optional<TraceError> error =
      bytewise ? detail::trace_bytewise(source, stores) : trace(source, stores);
  check(error.has_value() == expected.error.has_value());
  if (error) {
    const TraceError& e = *error;
    const TraceError& r = *expected.error;
    check(e.kind == r.kind && e.expected == r.expected && e.where == r.where &&
          e.command == r.command && e.announced == r.announced);
    if (e.kind == TraceErrorKind::bad_number || e.kind == TraceErrorKind::bad_command) {
      check(e.byte == r.byte);
    }
    const Message message = describe(e, "zufra.dat");
    const std::string_view shown = message.view();
    check(std::all_of(shown.begin(), shown.end(), [](char c) { return c >= ' ' && c < 0x7F; }));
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
  // so that the scanner's eight- and ten-digit steps see it. The last
  // trace leaves the stores for the count.
  trace_matches(text, 1 + size % 7, expected);
  trace_matches(text, size + 1, expected, true);
  if (!trace_matches(text, size + 1, expected)) return 0;

  std::uint64_t entered = 0;
  for (const HorizontalRun& run : expected.horizontal) entered += run_length(run);
  for (const VerticalRun& run : expected.vertical) entered += run_length(run);
  const CellCount total = count_walk(stores, memory).cells;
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
