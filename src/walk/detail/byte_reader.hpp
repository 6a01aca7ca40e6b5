#pragma once
// The byte loop: every command read byte by byte, in any layout, across
// chunk ends, and every fault placed at its line and column. It reads what
// the vector readers leave, and every command where they are not built.

#include <cassert>
#include <cstdint>
#include <optional>

#include "runs/run_store.hpp"
#include "walk/detail/scanner.hpp"
#include "walk/detail/walker.hpp"
#include "walk/trace_error.hpp"

namespace zufra::detail {

// A fault with no byte to point at.
inline TraceError fault(TraceErrorKind kind, Expected expected, std::uint64_t command,
                        std::uint32_t announced) {
  TraceError e;
  e.kind = kind;
  e.expected = expected;
  e.command = command;
  e.announced = announced;
  return e;
}

// A fault at the byte under the scanner's cursor.
inline TraceError fault_here(const Scanner& in, TraceErrorKind kind, Expected expected,
                             std::uint64_t command, std::uint32_t announced) {
  TraceError e = fault(kind, expected, command, announced);
  e.where = in.position();
  e.byte = in.peek();
  return e;
}

// The byte source failed; precondition: in.failed().
inline TraceError read_failure(const Scanner& in, Expected expected, std::uint64_t command,
                               std::uint32_t announced) {
  TraceError e = fault(TraceErrorKind::read_failed, expected, command, announced);
  e.system_error = in.error();
  return e;
}

// skip_space() found no byte where one belongs: the input ended, or the
// source failed.
inline TraceError no_byte(const Scanner& in, Expected expected, std::uint64_t command,
                          std::uint32_t announced) {
  return in.failed() ? read_failure(in, expected, command, announced)
                     : fault(TraceErrorKind::unexpected_end, expected, command, announced);
}

// Reads a count or a distance (after white space) at the scanner's cursor,
// turning a scanner status into a fault of command `command` (0 for the
// count).
inline std::optional<TraceError> read_number(Scanner& in, std::uint32_t& value, Expected expected,
                                             std::uint64_t command, std::uint32_t announced) {
  if (!in.skip_space()) return no_byte(in, expected, command, announced);
  Position start;
  switch (in.read_u32(value, start)) {
    case NumberStatus::ok:
      return std::nullopt;
    case NumberStatus::bad:
      return fault_here(in, TraceErrorKind::bad_number, expected, command, announced);
    case NumberStatus::too_large: {
      TraceError e = fault(TraceErrorKind::number_too_large, expected, command, announced);
      e.where = start;
      return e;
    }
    case NumberStatus::end:
      return fault(TraceErrorKind::unexpected_end, expected, command, announced);
    case NumberStatus::read_failed:
      return read_failure(in, expected, command, announced);
  }
  assert(false && "every status is handled above");
  return fault(TraceErrorKind::unexpected_end, expected, command, announced);
}

// Reads commands state.k up to command `until - 1` of `count`
// (state.k < until <= count + 1) from state.at, refilling `in` as the
// cursor reaches a chunk's end, and hands the state back on command
// `until`. Returns the first fault among them, which ends the trace; the
// state is then unspecified.
//
// The cursor stays in registers (state.at, the scanner's own is stale
// meanwhile) and is handed to the scanner before every call that reads
// through it: held in the scanner, it would go through memory at every
// step. The faults are marked unlikely, so that GCC keeps the heading in a
// register rather than on the stack. Static, as every reader is
// (tracer.cpp says why).
template <class Observer>
static std::optional<TraceError> read_bytes(Scanner& in, ReaderState& state, std::uint64_t until,
                                            std::uint32_t count, RunStores& stores,
                                            Observer& observer) {
  Cursor at = state.at;
  Walker walker = state.walker;
  std::uint64_t k = state.k;
  for (; k < until; ++k) {
    skip_space_at(at);
    if (at.at == in.data_end()) [[unlikely]] {
      in.seek(at);
      if (!in.skip_space()) return no_byte(in, Expected::command, k, count);
      at = in.cursor();
    }
    const unsigned char letter = static_cast<unsigned char>(*at.at);
    if (letter != 'T') {
      const unsigned turn = turn_of[letter];
      if (turn == 0) [[unlikely]] {
        in.seek(at);
        return fault_here(in, TraceErrorKind::bad_command, Expected::command, k, count);
      }
      ++at.at;
      skip_newline_at(at);
      record_turn(observer, walker, turn);
      continue;
    }
    // A move needs a free slot in its orientation's store; the fault points
    // at the T.
    const bool horizontal = (walker.heading & 1U) == 0;
    if (at_limit(stores, walker.heading)) [[unlikely]] {
      if (!(horizontal ? stores.horizontal.make_room(stores.pages)
                       : stores.vertical.make_room(stores.pages))) {
        in.seek(at);
        TraceError e = fault_here(in, TraceErrorKind::store_full, Expected::command, k, count);
        e.orientation = horizontal ? Orientation::horizontal : Orientation::vertical;
        return e;
      }
    }
    ++at.at;
    // The usual distances, after spaces and tabs, here; read_number takes
    // every other form and every fault.
    while (*at.at == ' ' || *at.at == '\t') ++at.at;
    std::uint32_t distance = 0;
    if (!read_number_at(at, in.data_end(), distance)) [[unlikely]] {
      in.seek(at);
      // Read through a copy, so that `distance` can stay in a register.
      std::uint32_t read = 0;
      if (auto e = read_number(in, read, Expected::distance, k, count)) return e;
      distance = read;
      at = in.cursor();
    }
    skip_newline_at(at);
    record_move(stores, observer, walker, distance);
  }
  state = {at, k, walker};
  return std::nullopt;
}

}  // namespace zufra::detail
