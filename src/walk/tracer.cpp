#include "walk/tracer.hpp"

#include <array>
#include <cstdint>

#include "walk/scanner.hpp"

namespace zufra {
namespace {

// Quarter turns towards growing y that a letter makes: K one, L three (one
// the other way); 0 for every byte that is not a turn.
constexpr auto turn_of = [] {
  std::array<unsigned char, 256> table{};
  table['K'] = 1;
  table['L'] = 3;
  return table;
}();

// Fills in where and what for a fault found at the scanner's cursor.
TraceError fault_here(const detail::Scanner& in, TraceErrorKind kind, Expected expected,
                      std::uint64_t command, std::uint32_t announced) {
  TraceError e;
  e.kind = kind;
  e.expected = expected;
  e.command = command;
  e.announced = announced;
  if (in.failed()) {
    e.kind = TraceErrorKind::read_failed;
    e.system_error = in.error();
    e.at_end = true;
  } else if (kind == TraceErrorKind::unexpected_end) {
    e.at_end = true;
  } else {
    e.where = in.position();
    e.byte = in.peek();
  }
  return e;
}

// Reads a count or a distance, turning a scanner status into a fault.
std::optional<TraceError> read_number(detail::Scanner& in, std::uint32_t& value, Expected expected,
                                      std::uint64_t command, std::uint32_t announced) {
  if (!in.skip_space()) {
    return fault_here(in, TraceErrorKind::unexpected_end, expected, command, announced);
  }
  Position start;
  switch (in.read_u32(value, start)) {
    case detail::NumberStatus::ok:
      return std::nullopt;
    case detail::NumberStatus::bad:
      return fault_here(in, TraceErrorKind::bad_number, expected, command, announced);
    case detail::NumberStatus::too_large: {
      TraceError e = fault_here(in, TraceErrorKind::number_too_large, expected, command, announced);
      e.where = start;
      return e;
    }
    case detail::NumberStatus::end:
    case detail::NumberStatus::read_failed:
      break;
  }
  return fault_here(in, TraceErrorKind::unexpected_end, expected, command, announced);
}

}  // namespace

std::optional<TraceError> trace(ByteSource& source, RunStores& stores) {
  detail::Scanner in(source);
  std::uint32_t count = 0;
  if (auto e = read_number(in, count, Expected::count, 0, 0)) return e;

  Coordinate x = 0;
  Coordinate y = 0;
  unsigned heading = 0;  // 0 growing x, 1 growing y, 2 falling x, 3 falling y
  // Every move appends a run and the stores hold store_capacity runs each, so
  // |x| and |y| stay below 2 * 300000 * 2^32 < 2^51: no coordinate overflows.
  for (std::uint64_t k = 1; k <= count; ++k) {
    if (!in.skip_space()) {
      return fault_here(in, TraceErrorKind::unexpected_end, Expected::command, k, count);
    }
    const unsigned char letter = in.peek();
    if (letter != 'T') {
      // K and L by table rather than by branch: in a real walk they come in
      // no predictable order.
      const unsigned turn = turn_of[letter];
      if (turn == 0)
        return fault_here(in, TraceErrorKind::bad_command, Expected::command, k, count);
      in.take();
      heading = (heading + turn) & 3U;
      continue;
    }
    // A move needs a free slot in its orientation's store; the fault points
    // at the T.
    const bool horizontal = (heading & 1U) == 0;
    if (horizontal ? stores.horizontal.full() : stores.vertical.full()) {
      TraceError e = fault_here(in, TraceErrorKind::store_full, Expected::command, k, count);
      e.orientation = horizontal ? Orientation::horizontal : Orientation::vertical;
      return e;
    }
    in.take();
    std::uint32_t distance = 0;
    if (auto e = read_number(in, distance, Expected::distance, k, count)) return e;
    const auto d = static_cast<Coordinate>(distance);
    // Headings 0 and 1 grow their coordinate, 2 and 3 shrink it; the run
    // covers the d cells ahead, never the one the move starts from.
    const bool forward = heading < 2;
    if (horizontal) {
      stores.horizontal.push({y, forward ? x + 1 : x - d, forward ? x + d : x - 1});
      x = forward ? x + d : x - d;
    } else {
      stores.vertical.push({x, forward ? y + d : y - 1, forward ? y + 1 : y - d});
      y = forward ? y + d : y - d;
    }
  }
  return std::nullopt;
}

}  // namespace zufra
