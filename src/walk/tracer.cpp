#include "walk/tracer.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "walk/block_commands.hpp"
#include "walk/line_commands.hpp"
#include "walk/scanner.hpp"

namespace zufra {
namespace {

alignas(detail::scan_alignment) constinit detail::ScanBuffer scan_buffer{};
// The line path's searches read 16 bytes from any data byte, and its
// conversions the 16 before a newline, which follows at least three.
static_assert(detail::scan_padding >= detail::line_vector_bytes - 1);
static_assert(detail::scan_lead >= detail::line_vector_bytes - 3);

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

// Whether a move in `heading` must ask its store for room first (at_limit).
inline bool at_limit(const RunStores& stores, unsigned heading) {
  return (heading & 1U) == 0 ? stores.horizontal.at_limit() : stores.vertical.at_limit();
}

// Appends the run of a move of `distance` cells in `heading` from (x, y)
// and moves there. Precondition: !at_limit(stores, heading).
//
// Headings 0 and 1 grow their coordinate, 2 and 3 shrink it; the run covers
// the d cells ahead, never the one the move starts from. By masks, not
// branches: a walk turning either way at random makes the direction a coin
// toss. `back` is all ones for headings 2 and 3.
template <class Observer>
[[gnu::always_inline]] inline void record_move(RunStores& stores, Observer& observer, Coordinate& x,
                                               Coordinate& y, unsigned heading,
                                               std::uint32_t distance) {
  observer.move(x, y, heading, distance);
  const auto d = static_cast<Coordinate>(distance);
  const Coordinate back = -static_cast<Coordinate>(heading >> 1);
  const Coordinate first_off = 1 + (~d & back);  // 1, or -d
  const Coordinate last_off = d | back;          // d, or -1
  const Coordinate step = (d ^ back) - back;     // d, or -d
  if ((heading & 1U) == 0) {
    stores.horizontal.push({.row = y, .first_column = x + first_off, .last_column = x + last_off});
    x += step;
  } else {
    stores.vertical.push({.column = x, .last_row = y + last_off, .first_row = y + first_off});
    y += step;
  }
}

// Where the walker stands: its place and heading (0 growing x, 1 growing
// y, 2 falling x, 3 falling y).
struct Walker {
  Coordinate x = 0;
  Coordinate y = 0;
  unsigned heading = 0;
};

#if ZUFRA_LINE_COMMANDS
// How many bytes of [from, end) follow its leading zeros, where a distance
// ends at `end`; above any distance's length where `from` lies past end.
// Cold, so that distances without leading zeros run straight past it.
[[gnu::cold, gnu::noinline]] std::size_t digits_past_zeros(const char* from, const char* end) {
  return static_cast<std::size_t>(end - detail::skip_zeros(from));
}

// What trace_lines takes and hands back: the cursor, the number of the next
// command and the walker.
struct LineState {
  detail::Cursor at;
  std::uint64_t k;
  Walker walker;
};

// Traces commands k, k + 1, ... from `at` while they come one a line in the
// shortest form or with leading zeros (line_commands.hpp), whole within the
// chunk's data (up to `end`), up to command `count`; leaves `at` and `k` at
// the first command it does not take. It takes none that the byte-by-byte
// loop would read otherwise or fault on: it stops before any other form, a
// distance over 32 bits, and a move whose store must be asked for room.
//
// `Windows`: whether a line may end with a carriage return before its
// newline; compiled apart, so that files of newlines alone do not pay for
// the check on every line.
//
// Not inlined, so that its registers do not slow the byte-by-byte loop on
// the layouts that loop reads alone. The state is copied in and out, so
// that neither loop keeps it in memory.
template <class Observer, bool Windows>
[[gnu::noinline]] void trace_lines(LineState& state, const char* end, std::uint64_t count,
                                   RunStores& stores, Observer& observer) {
  detail::Cursor at = state.at;
  std::uint64_t k = state.k;
  Walker walker = state.walker;
  detail::skip_newline_at(at);
  const std::uint64_t first = k;
  const char* start = at.at;  // of the line looked at
  const char* block = start;  // the 16 bytes whose newlines `newlines` holds
  unsigned newlines = detail::newline_mask(block);
  for (; k <= count; ++k) {
    // A line the path takes ends within line_reach bytes of its start, so
    // in one of the two blocks that start before that; the padding after
    // the data holds no newline. Written out, not as a loop over the
    // blocks, which GCC laid out with a jump more a line (docs/levers.md).
    static_assert(detail::line_reach == 2 * detail::line_vector_bytes);
    if (newlines == 0) {
      block += detail::line_vector_bytes;
      if (block >= start + detail::line_reach || block >= end) break;
      newlines = detail::newline_mask(block);
      if (newlines == 0) {
        block += detail::line_vector_bytes;
        if (block >= start + detail::line_reach || block >= end) break;
        newlines = detail::newline_mask(block);
        if (newlines == 0) break;
      }
    }
    const char* const newline = block + std::countr_zero(newlines);
    // The line's end, before a carriage return (a line of Windows). An empty
    // line (newline == start, its byte before in the buffer's lead) is no
    // command whatever this gives.
    const char* const line_end = newline - (Windows && newline[-1] == '\r' ? 1 : 0);
    const unsigned char letter = static_cast<unsigned char>(*start);
    if (letter == 'T') {
      const auto length = static_cast<std::size_t>(line_end - start);
      // Whether the line is a move the path takes with `significant`
      // digits: a blank after T, at least one byte after it (a digit, as
      // line_distance checks), and room in the store.
      const auto takes = [&](std::size_t significant) {
        return length >= 3 && significant <= 10 && (start[1] == ' ' || start[1] == '\t') &&
               !at_limit(stores, walker.heading);
      };
      std::size_t significant = length - 2;
      if (!takes(significant)) [[unlikely]] {
        // Past leading zeros; none left where the distance is zeros alone.
        significant = digits_past_zeros(start + 2, line_end);
        if (!takes(significant)) break;
      }
      const std::uint64_t distance =
          detail::line_distance(line_end, static_cast<unsigned>(significant));
      if (distance > 0xFFFFFFFFU) [[unlikely]]
        break;
      record_move(stores, observer, walker.x, walker.y, walker.heading,
                  static_cast<std::uint32_t>(distance));
    } else {
      const unsigned turn = turn_of[letter];
      if (line_end != start + 1 || turn == 0) [[unlikely]]
        break;
      walker.heading = (walker.heading + turn) & 3U;
      observer.turn(walker.heading);
    }
    newlines &= newlines - 1;
    start = newline + 1;
  }
  // One line a command taken.
  if (k != first) {
    at.line += k - first;
    at.line_start = start;
  }
  at.at = start;
  state = {at, k, walker};
}

// The list of the window that trace_blocks reads.
constinit detail::WindowList window_list{};

// Traces commands k, k + 1, ... from `at` in any layout of blanks, up to
// command `count`, a window at a time (block_commands.hpp): a T, blanks and
// its digits; a K or an L. Leaves `at` and `k` at the first command it
// does not take. It takes none that the byte-by-byte loop would read
// otherwise or fault on: it stops before any byte that is no digit, blank
// or command letter (a sign, a fault), a number where a command belongs, a
// distance that read_number_at leaves (over 32 bits, or reaching `end`,
// the chunk's data end), and a move whose store must be asked for room.
template <class Observer>
[[gnu::noinline]] void trace_blocks(LineState& state, const char* end, std::uint64_t count,
                                    RunStores& stores, Observer& observer) {
  detail::Cursor at = state.at;
  std::uint64_t k = state.k;
  Walker walker = state.walker;
  detail::WindowList& list = window_list;
  const char* const readable = end + detail::scan_padding;
  while (k <= count && at.at < end) {
    const char* const p = at.at;  // a command's first byte, or blanks before one
    const auto size =
        static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - p, detail::window_bytes));
    detail::list_window(p, size, readable, list);
    std::size_t taken = 0;  // bytes from p that the commands taken cover
    std::size_t i = 0;
    std::size_t number = 0;  // the next number's place in number_ends
    for (; i < list.count && k <= count; ++i) {
      const char* const start = p + list.starts[i];
      const unsigned char letter = static_cast<unsigned char>(*start);
      if (letter != 'T') {
        // A number where a command belongs is left to the loop's fault.
        const unsigned turn = turn_of[letter];
        if (turn == 0) break;
        walker.heading = (walker.heading + turn) & 3U;
        observer.turn(walker.heading);
        taken = list.starts[i] + 1U;
        ++k;
        continue;
      }
      // The T's digits start at the next start and end in the window,
      // before the chunk's data does.
      if (i + 1 == list.count || number == list.number_count ||
          !detail::is_digit(p[list.starts[i + 1]]))
        break;
      const std::size_t from = list.starts[i + 1];
      const std::size_t to = list.number_ends[number];
      if (p + to >= end) break;
      std::size_t significant = to - from;
      if (significant > 10) {
        significant = digits_past_zeros(p + from, p + to);
        if (significant > 10) break;
      }
      const std::uint64_t distance =
          detail::line_distance(p + to, static_cast<unsigned>(significant));
      if (distance > 0xFFFFFFFFU || at_limit(stores, walker.heading)) [[unlikely]]
        break;
      record_move(stores, observer, walker.x, walker.y, walker.heading,
                  static_cast<std::uint32_t>(distance));
      taken = to;
      ++number;
      ++i;
      ++k;
    }
    // All listed taken: the blanks after them too, up to a byte left to
    // the loop.
    if (i == list.count && k <= count) taken = std::max(taken, list.clean);
    if (taken == 0) break;
    const auto [lines, after_last] = detail::newlines_before(list, std::min(taken, size));
    at.line += lines;
    if (lines != 0) at.line_start = p + after_last;
    at.at = p + taken;
  }
  state = {at, k, walker};
}
#endif

// `Lines`: whether commands go through the vector paths (trace_lines, then
// trace_blocks), from which the loop falls back to bytes for what they leave.
template <class Observer, bool Lines>
std::optional<TraceError> trace_walk(ByteSource& source, RunStores& stores, Observer observer) {
  detail::Scanner in(source, scan_buffer);
  std::uint32_t announced = 0;
  if (auto e = read_number(in, announced, Expected::count, 0, 0)) return e;
  const std::uint32_t count = announced;
  stores.expect(count);

  Walker walker;
  // Every move appends a run and a store holds store_capacity runs, so |x|
  // (or |y|) is at most 300000 * (2^32 - 1), about 1.29e15 < 2^51: no
  // coordinate overflows, and every run field keeps far below 2^62.
  //
  // The faults are marked unlikely, so that GCC keeps the heading in a
  // register rather than on the stack.
  //
  // The loop keeps the scanner's cursor in registers (`at`) and hands it
  // back before every call that reads the scanner: held in the scanner, it
  // would go through memory at every step.
  detail::Cursor at = in.cursor();
#if ZUFRA_LINE_COMMANDS
  // The line path is tried again `retry` commands after it stopped, which
  // the byte-by-byte loop reads: a command in another form, or one across
  // the chunk's end.
  constexpr std::uint64_t min_retry = 16;
  constexpr std::uint64_t max_retry = 4096;
  [[maybe_unused]] std::uint64_t retry = min_retry;
  [[maybe_unused]] std::uint64_t lines_from = 1;
  // Set for good at the first stop on a line that ends with CR LF.
  [[maybe_unused]] bool windows_lines = false;
#endif
  for (std::uint64_t k = 1; k <= count; ++k) {
#if ZUFRA_LINE_COMMANDS
    if constexpr (Lines) {
      if (k >= lines_from) {
        // Commands one a line go to the line path, what follows in other
        // layouts to the block reader. A try that took nothing waits twice
        // as long as the one before, up to 4,096 commands, so that a file
        // that neither takes pays next to nothing for them; one that took
        // commands resets the wait. A stop on the first line of Windows
        // tries the line path again at once, with the check.
        for (;;) {
          LineState state{at, k, walker};
          if (windows_lines) {
            trace_lines<Observer, true>(state, in.data_end(), count, stores, observer);
          } else {
            trace_lines<Observer, false>(state, in.data_end(), count, stores, observer);
          }
          const bool first_windows_stop =
              !windows_lines && state.k <= count && detail::ends_with_cr_lf(state.at.at);
          if (!first_windows_stop && state.k <= count) {
            trace_blocks<Observer>(state, in.data_end(), count, stores, observer);
          }
          retry = state.k == k ? std::min(2 * retry, max_retry) : min_retry;
          at = state.at;
          k = state.k;
          walker = state.walker;
          if (!first_windows_stop) break;
          windows_lines = true;
        }
        if (k > count) break;
        lines_from = k + retry;
      }
    }
#endif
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
      walker.heading = (walker.heading + turn) & 3U;
      observer.turn(walker.heading);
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
    if (!detail::read_number_at(at, in.data_end(), distance)) [[unlikely]] {
      in.seek(at);
      // Read through a copy, so that `distance` can stay in a register.
      std::uint32_t read = 0;
      if (auto e = read_number(in, read, Expected::distance, k, count)) return e;
      distance = read;
      at = in.cursor();
    }
    detail::skip_newline_at(at);
    record_move(stores, observer, walker.x, walker.y, walker.heading, distance);
  }
  return std::nullopt;
}

}  // namespace

std::optional<TraceError> trace(ByteSource& source, RunStores& stores) {
  return trace_walk<NoObserver, true>(source, stores, NoObserver{});
}

std::optional<TraceError> trace(ByteSource& source, RunStores& stores, WalkObserver& observer) {
  return trace_walk<Forward, true>(source, stores, Forward{observer});
}

namespace detail {
std::optional<TraceError> trace_bytewise(ByteSource& source, RunStores& stores) {
  return trace_walk<NoObserver, false>(source, stores, NoObserver{});
}
}  // namespace detail

}  // namespace zufra
