#pragma once
// What every reader of the tracer shares: where the walker stands, what a
// command does to it, and the state a reader takes and hands back.

#include <array>
#include <cstdint>

#include "runs/run_store.hpp"
#include "walk/detail/scanner.hpp"
#include "walk/tracer.hpp"

namespace zufra::detail {

// Quarter turns towards growing y that a letter makes: K one, L three (one
// the other way); 0 for every byte that is not a turn. By table rather than
// by branch: in a real walk K and L come in no predictable order.
inline constexpr auto turn_of = [] {
  std::array<unsigned char, 256> table{};
  table['K'] = 1;
  table['L'] = 3;
  return table;
}();

// Where the walker stands: its place and heading (0 growing x, 1 growing
// y, 2 falling x, 3 falling y).
//
// Every move appends a run and a store holds store_capacity runs, so |x|
// (or |y|) is at most 300000 * (2^32 - 1), about 1.29e15 < 2^51: no
// coordinate overflows, and every run field keeps far below 2^62.
struct Walker {
  Coordinate x = 0;
  Coordinate y = 0;
  unsigned heading = 0;
};

// What a reader takes and hands back: the cursor on the next command (or
// the blanks before it), that command's number (1-based) and the walker.
// Copied into a reader's registers and out again, so that no reader keeps
// it in memory.
struct ReaderState {
  Cursor at;
  std::uint64_t k;
  Walker walker;
};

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

// Turns the walker by `turn` quarters (turn_of) and tells the observer.
template <class Observer>
[[gnu::always_inline]] inline void record_turn(Observer& observer, Walker& walker, unsigned turn) {
  walker.heading = (walker.heading + turn) & 3U;
  observer.turn(walker.heading);
}

// Appends the run of a move of `distance` cells ahead of the walker and
// moves it there. Precondition: !at_limit(stores, walker.heading).
//
// Headings 0 and 1 grow their coordinate, 2 and 3 shrink it; the run covers
// the d cells ahead, never the one the move starts from. By masks, not
// branches: a walk turning either way at random makes the direction a coin
// toss. `back` is all ones for headings 2 and 3.
template <class Observer>
[[gnu::always_inline]] inline void record_move(RunStores& stores, Observer& observer,
                                               Walker& walker, std::uint32_t distance) {
  const unsigned heading = walker.heading;
  observer.move(walker.x, walker.y, heading, distance);
  const auto d = static_cast<Coordinate>(distance);
  const Coordinate back = -static_cast<Coordinate>(heading >> 1);
  const Coordinate first_off = 1 + (~d & back);  // 1, or -d
  const Coordinate last_off = d | back;          // d, or -1
  const Coordinate step = (d ^ back) - back;     // d, or -d
  if ((heading & 1U) == 0) {
    stores.horizontal.push({.row = walker.y,
                            .first_column = walker.x + first_off,
                            .last_column = walker.x + last_off});
    walker.x += step;
  } else {
    stores.vertical.push(
        {.column = walker.x, .last_row = walker.y + last_off, .first_row = walker.y + first_off});
    walker.y += step;
  }
}

}  // namespace zufra::detail
