#pragma once
// The block reader: commands in any layout of blanks, a window of the chunk
// at a time. window_list.hpp lists where each command letter and each
// number starts; the reader takes the commands from that list: a T, blanks
// and its digits; a K or an L.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runs/run_store.hpp"
#include "walk/detail/scanner.hpp"
#include "walk/detail/vector_distance.hpp"
#include "walk/detail/walker.hpp"
#include "walk/detail/window_list.hpp"

#if ZUFRA_VECTOR_READERS

namespace zufra::detail {

// The list of the window that read_blocks reads: 8 KB, too much for a small
// stack.
inline constinit WindowList window_list{};

// Reads commands state.k, state.k + 1, ... up to command `count` from
// state.at (on a command's first byte, or on blanks before it) in any
// layout of blanks; leaves the state on the first command it does not
// take, or on the blanks before it. It takes none that the byte loop would
// read otherwise or fault on: it stops before any byte that is no digit,
// blank or command letter (a sign, a fault), a number where a command
// belongs, a distance that read_number_at leaves (over 32 bits, or
// reaching `end`, the chunk's data end), and a move whose store must be
// asked for room.
//
// Not inlined and static, as read_lines.
template <class Observer>
[[gnu::noinline]] static void read_blocks(ReaderState& state, const char* end, std::uint64_t count,
                                          RunStores& stores, Observer& observer) {
  Cursor at = state.at;
  std::uint64_t k = state.k;
  Walker walker = state.walker;
  WindowList& list = window_list;
  const char* const readable = end + scan_padding;
  while (k <= count && at.at < end) {
    const char* const p = at.at;  // a command's first byte, or blanks before one
    const auto size = static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - p, window_bytes));
    list_window(p, size, readable, list);
    std::size_t taken = 0;  // bytes from p that the commands taken cover
    std::size_t i = 0;
    std::size_t number = 0;  // the next number's place in number_ends
    for (; i < list.count && k <= count; ++i) {
      const char* const start = p + list.starts[i];
      const unsigned char letter = static_cast<unsigned char>(*start);
      if (letter != 'T') {
        // A number where a command belongs is left to the byte loop's fault.
        const unsigned turn = turn_of[letter];
        if (turn == 0) break;
        record_turn(observer, walker, turn);
        taken = list.starts[i] + 1U;
        ++k;
        continue;
      }
      // The T's digits start at the next start and end in the window,
      // before the chunk's data does.
      if (i + 1 == list.count || number == list.number_count || !is_digit(p[list.starts[i + 1]]))
        break;
      const std::size_t from = list.starts[i + 1];
      const std::size_t to = list.number_ends[number];
      if (p + to >= end) break;
      std::size_t significant = to - from;
      if (significant > 10) {
        significant = digits_past_zeros(p + from, p + to);
        if (significant > 10) break;
      }
      const std::uint64_t distance = vector_distance(p + to, static_cast<unsigned>(significant));
      if (distance > 0xFFFFFFFFU || at_limit(stores, walker.heading)) [[unlikely]]
        break;
      record_move(stores, observer, walker, static_cast<std::uint32_t>(distance));
      taken = to;
      ++number;
      ++i;
      ++k;
    }
    // All listed taken: the blanks after them too, up to a byte left to
    // the byte loop.
    if (i == list.count && k <= count) taken = std::max(taken, list.clean);
    if (taken == 0) break;
    const auto [lines, after_last] = newlines_before(list, std::min(taken, size));
    at.line += lines;
    if (lines != 0) at.line_start = p + after_last;
    at.at = p + taken;
  }
  state = {at, k, walker};
}

}  // namespace zufra::detail

#endif
