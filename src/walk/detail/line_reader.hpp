#pragma once
// The line path: commands one a line in their shortest form ("T", a space
// or a tab, and up to ten digits, or "K" or "L", each ended by a newline, or
// by a carriage return and a newline as on Windows), as most command files
// hold them, and moves with leading zeros before at most ten digits,
// sixteen bytes at a time. The newlines come from a vector compare, so that
// where the next command starts no longer waits on the digits of this one,
// and a distance's digits are checked and converted in one vector.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "runs/run_store.hpp"
#include "walk/detail/scanner.hpp"
#include "walk/detail/vector_distance.hpp"
#include "walk/detail/walker.hpp"

#if ZUFRA_VECTOR_READERS
#include <emmintrin.h>

namespace zufra::detail {

// Longest line in the shortest form, newline left out: "T", a space and
// ten digits. A longer move line is taken only past leading zeros.
inline constexpr std::size_t longest_move_line = 12;

// The path looks for a line's newline in the blocks of 16 bytes that
// start less than this far past the line's start: it always finds one
// that lies within this many bytes, and may leave a longer line to the
// other readers.
inline constexpr std::size_t line_reach = 2 * vector_bytes;

// The path's searches read 16 bytes from any data byte, and its
// conversions the 16 before a newline, which follows at least three.
static_assert(scan_padding >= vector_bytes - 1);
static_assert(scan_lead >= vector_bytes - 3);

// Bit i set where p[i] is a newline, for the 16 bytes at p.
inline unsigned newline_mask(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
}

// Whether the line from `p` ends within 16 bytes with a carriage return
// before its newline. Reads the 16 bytes at p, which must lie in the buffer.
inline bool ends_with_cr_lf(const char* p) {
  const unsigned newlines = newline_mask(p);
  if (newlines == 0) return false;
  const auto newline = static_cast<unsigned>(std::countr_zero(newlines));
  return newline > 0 && p[newline - 1] == '\r';
}

// Reads commands state.k, state.k + 1, ... up to command `count` from
// state.at (on a command's first byte, or on the newline before it) while
// they come one a line in the forms above, whole within the chunk's data
// (up to `end`); leaves the state on the first command it does not take.
// It takes none that the byte loop would read otherwise or fault on: it
// stops before any other form, a distance over 32 bits, and a move whose
// store must be asked for room.
//
// `Windows`: whether a line may end with a carriage return before its
// newline; compiled apart, so that files of newlines alone do not pay for
// the check on every line.
//
// Not inlined, so that its registers do not slow the byte loop on the
// layouts that loop reads alone; static, as every reader is (tracer.cpp
// says why).
template <class Observer, bool Windows>
[[gnu::noinline]] static void read_lines(ReaderState& state, const char* end, std::uint64_t count,
                                         RunStores& stores, Observer& observer) {
  Cursor at = state.at;
  std::uint64_t k = state.k;
  Walker walker = state.walker;
  skip_newline_at(at);
  const std::uint64_t first = k;
  const char* start = at.at;  // of the line looked at
  const char* block = start;  // the 16 bytes whose newlines `newlines` holds
  unsigned newlines = newline_mask(block);
  for (; k <= count; ++k) {
    // A line the path takes ends within line_reach bytes of its start, so
    // in one of the two blocks that start before that; the padding after
    // the data holds no newline. Written out, not as a loop over the
    // blocks, which GCC laid out with a jump more a line (docs/levers.md).
    static_assert(line_reach == 2 * vector_bytes);
    if (newlines == 0) {
      block += vector_bytes;
      if (block >= start + line_reach || block >= end) break;
      newlines = newline_mask(block);
      if (newlines == 0) {
        block += vector_bytes;
        if (block >= start + line_reach || block >= end) break;
        newlines = newline_mask(block);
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
      // vector_distance checks), and room in the store.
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
      const std::uint64_t distance = vector_distance(line_end, static_cast<unsigned>(significant));
      if (distance > 0xFFFFFFFFU) [[unlikely]]
        break;
      record_move(stores, observer, walker, static_cast<std::uint32_t>(distance));
    } else {
      const unsigned turn = turn_of[letter];
      if (line_end != start + 1 || turn == 0) [[unlikely]]
        break;
      record_turn(observer, walker, turn);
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

}  // namespace zufra::detail

#endif
