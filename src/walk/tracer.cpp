#include "walk/tracer.hpp"

#include <array>
#include <cassert>
#include <cstdint>

#include "walk/scanner.hpp"

namespace zufra {
namespace {

constinit detail::ScanBuffer scan_buffer{};

// Quarter turns towards growing y that a letter makes: K one, L three (one
// the other way); 0 for every byte that is not a turn.
constexpr auto turn_of = [] {
  std::array<unsigned char, 256> table{};
  table['K'] = 1;
  table['L'] = 3;
  return table;
}();

// A fault with no byte to point at.
TraceError fault(TraceErrorKind kind, Expected expected, std::uint64_t command,
                 std::uint32_t announced) {
  TraceError e;
  e.kind = kind;
  e.expected = expected;
  e.command = command;
  e.announced = announced;
  return e;
}

// A fault at the byte under the scanner's cursor.
TraceError fault_here(const detail::Scanner& in, TraceErrorKind kind, Expected expected,
                      std::uint64_t command, std::uint32_t announced) {
  TraceError e = fault(kind, expected, command, announced);
  e.where = in.position();
  e.byte = in.peek();
  return e;
}

// The byte source failed; precondition: in.failed().
TraceError read_failure(const detail::Scanner& in, Expected expected, std::uint64_t command,
                        std::uint32_t announced) {
  TraceError e = fault(TraceErrorKind::read_failed, expected, command, announced);
  e.system_error = in.error();
  return e;
}

// skip_space() found no byte where one belongs: the input ended, or the
// source failed.
TraceError no_byte(const detail::Scanner& in, Expected expected, std::uint64_t command,
                   std::uint32_t announced) {
  return in.failed() ? read_failure(in, expected, command, announced)
                     : fault(TraceErrorKind::unexpected_end, expected, command, announced);
}

// Reads a count or a distance, turning a scanner status into a fault.
std::optional<TraceError> read_number(detail::Scanner& in, std::uint32_t& value, Expected expected,
                                      std::uint64_t command, std::uint32_t announced) {
  if (!in.skip_space()) return no_byte(in, expected, command, announced);
  Position start;
  switch (in.read_u32(value, start)) {
    case detail::NumberStatus::ok:
      return std::nullopt;
    case detail::NumberStatus::bad:
      return fault_here(in, TraceErrorKind::bad_number, expected, command, announced);
    case detail::NumberStatus::too_large: {
      TraceError e = fault(TraceErrorKind::number_too_large, expected, command, announced);
      e.where = start;
      return e;
    }
    case detail::NumberStatus::end:
      return fault(TraceErrorKind::unexpected_end, expected, command, announced);
    case detail::NumberStatus::read_failed:
      return read_failure(in, expected, command, announced);
  }
  assert(false && "every status is handled above");
  return fault(TraceErrorKind::unexpected_end, expected, command, announced);
}

// The observer of a plain trace: nothing, inlined away.
struct NoObserver {
  void move(Coordinate, Coordinate, unsigned, std::uint32_t) {}
  void turn(unsigned) {}
};

// Forwards to a WalkObserver.
struct Forward {
  WalkObserver& to;
  void move(Coordinate x, Coordinate y, unsigned heading, std::uint32_t distance) {
    to.move(x, y, heading, distance);
  }
  void turn(unsigned heading) { to.turn(heading); }
};

template <class Observer>
std::optional<TraceError> trace_walk(ByteSource& source, RunStores& stores, Observer observer) {
  detail::Scanner in(source, scan_buffer);
  std::uint32_t announced = 0;
  if (auto e = read_number(in, announced, Expected::count, 0, 0)) return e;
  const std::uint32_t count = announced;
  stores.expect(count);

  Coordinate x = 0;
  Coordinate y = 0;
  unsigned heading = 0;  // 0 growing x, 1 growing y, 2 falling x, 3 falling y
  // Every move appends a run and a store holds store_capacity runs, so |x|
  // (or |y|) is at most 300000 * (2^32 - 1), about 1.29e15 < 2^51: no
  // coordinate overflows, and every run field keeps far below 2^62.
  //
  // The faults are marked unlikely: laid out as the hot path, they made GCC
  // keep the heading on the stack, one store and load more a turn.
  //
  // The loop keeps the scanner's cursor in registers (`at`) and hands it
  // back before every call that reads the scanner: held in the scanner, it
  // would go through memory at every step.
  detail::Cursor at = in.cursor();
  for (std::uint64_t k = 1; k <= count; ++k) {
    detail::skip_space_at(at);
    if (at.at == in.data_end()) [[unlikely]] {
      in.seek(at);
      if (!in.skip_space()) return no_byte(in, Expected::command, k, count);
      at = in.cursor();
    }
    const unsigned char letter = static_cast<unsigned char>(*at.at);
    if (letter != 'T') {
      // K and L by table rather than by branch: in a real walk they come in
      // no predictable order.
      const unsigned turn = turn_of[letter];
      if (turn == 0) [[unlikely]] {
        in.seek(at);
        return fault_here(in, TraceErrorKind::bad_command, Expected::command, k, count);
      }
      ++at.at;
      detail::skip_newline_at(at);
      heading = (heading + turn) & 3U;
      observer.turn(heading);
      continue;
    }
    // A move needs a free slot in its orientation's store; the fault points
    // at the T.
    const bool horizontal = (heading & 1U) == 0;
    if (horizontal ? stores.horizontal.at_limit() : stores.vertical.at_limit()) [[unlikely]] {
      if (!(horizontal ? stores.horizontal.make_room() : stores.vertical.make_room())) {
        in.seek(at);
        TraceError e = fault_here(in, TraceErrorKind::store_full, Expected::command, k, count);
        e.orientation = horizontal ? Orientation::horizontal : Orientation::vertical;
        return e;
      }
    }
    ++at.at;
    // The usual distances, after spaces, here; read_number takes every
    // other form and every fault.
    while (*at.at == ' ') ++at.at;
    std::uint32_t distance = 0;
    if (!detail::read_number_at(at, in.data_end(), distance)) [[unlikely]] {
      in.seek(at);
      // Read through a copy, so that `distance` can stay in a register.
      std::uint32_t read = 0;
      if (auto e = read_number(in, read, Expected::distance, k, count)) return e;
      distance = read;
      at = in.cursor();
    }
    detail::skip_newline_at(at);
    const auto d = static_cast<Coordinate>(distance);
    observer.move(x, y, heading, distance);
    // Headings 0 and 1 grow their coordinate, 2 and 3 shrink it; the run
    // covers the d cells ahead, never the one the move starts from.
    // By masks, not branches: a walk turning either way at random makes the
    // direction a coin toss. `back` is all ones for headings 2 and 3.
    const Coordinate back = -static_cast<Coordinate>(heading >> 1);
    const Coordinate first_off = 1 + (~d & back);  // 1, or -d
    const Coordinate last_off = d | back;          // d, or -1
    const Coordinate step = (d ^ back) - back;     // d, or -d
    if (horizontal) {
      stores.horizontal.push(
          {.row = y, .first_column = x + first_off, .last_column = x + last_off});
      x += step;
    } else {
      stores.vertical.push({.column = x, .last_row = y + last_off, .first_row = y + first_off});
      y += step;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TraceError> trace(ByteSource& source, RunStores& stores) {
  return trace_walk(source, stores, NoObserver{});
}

std::optional<TraceError> trace(ByteSource& source, RunStores& stores, WalkObserver& observer) {
  return trace_walk(source, stores, Forward{observer});
}

}  // namespace zufra
