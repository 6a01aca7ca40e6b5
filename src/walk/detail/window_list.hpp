#pragma once
// The block reader's first stage (block_reader.hpp takes the commands): the
// bytes of a window of the chunk sorted 64 at a time by vector compares
// into digits, blanks, newlines, command letters and the rest, and the
// start of every command letter and every number listed in order.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "walk/detail/vector_distance.hpp"

namespace zufra::detail {

#if ZUFRA_VECTOR_READERS

// Bytes a window lists at most: its lists (8 KB of offsets) stay in the L1
// cache.
inline constexpr std::size_t window_bytes = 2048;
inline constexpr std::size_t window_blocks = window_bytes / 64;

// Bits set in x, without the library call that std::popcount makes on the
// x86-64 baseline.
constexpr unsigned count_bits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<unsigned>((x * 0x0101010101010101ULL) >> 56);
}

// One window's list: the offset from the window's start of each command
// letter and each number's first digit, in order, up to the first byte
// that is none of digits, blanks and command letters; and each block's
// newlines, bit i for byte i.
struct WindowList {
  std::array<std::uint16_t, window_bytes> starts;
  std::size_t count;
  // One past the last digit of each number, in order.
  std::array<std::uint16_t, window_bytes> number_ends;
  std::size_t number_count;
  // The window's bytes up to its first other byte: the list covers them.
  std::size_t clean;
  std::array<std::uint64_t, window_blocks> newlines;
};

// The masks of the 64 bytes at p.
struct BlockMasks {
  std::uint64_t digits;
  std::uint64_t letters;  // T, K, L
  std::uint64_t newlines;
  std::uint64_t others;  // neither digits, letters nor blanks (\t .. \r, space)
};

inline BlockMasks classify_block(const char* p) {
  BlockMasks m{};
  for (std::size_t part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const auto mask = [](__m128i v) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
    };
    // A byte lies in [low, low + span] when its distance from low, taken
    // unsigned, is at most span.
    const auto within = [&](char low, char span) {
      const __m128i from = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
      return _mm_cmpeq_epi8(_mm_min_epu8(from, _mm_set1_epi8(span)), from);
    };
    const __m128i digits = within('0', 9);
    const __m128i letters = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('T')),
                                         _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('K')),
                                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('L'))));
    const __m128i blanks = _mm_or_si128(within('\t', 4), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
    const auto shift = static_cast<unsigned>(16 * part);
    m.digits |= mask(digits) << shift;
    m.letters |= mask(letters) << shift;
    m.newlines |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))) << shift;
    m.others |= (~mask(_mm_or_si128(_mm_or_si128(digits, letters), blanks)) & 0xFFFFU) << shift;
  }
  return m;
}

// Lists the `size` (at most window_bytes) bytes at p, which start with no
// digit of a number begun before them. Reads whole blocks of 64 bytes up
// to `readable`, the end of what may be read; the rest of a block it
// copies, as if followed by NULs.
inline void list_window(const char* p, std::size_t size, const char* readable, WindowList& list) {
  std::size_t count = 0;
  std::size_t number_count = 0;
  std::uint64_t carry = 0;  // whether the byte before a block is a digit
  list.clean = size;
  for (std::size_t b = 0; b * 64 < size; ++b) {
    const char* const block = p + 64 * b;
    BlockMasks m;
    if (block + 64 <= readable) {
      m = classify_block(block);
    } else {
      alignas(16) char copy[64] = {};
      std::memcpy(copy, block, static_cast<std::size_t>(readable - block));
      m = classify_block(copy);
    }
    const std::size_t in_block = size - 64 * b;
    if (in_block < 64) m.others |= ~std::uint64_t{0} << in_block;
    std::uint64_t starts = m.letters | (m.digits & ~((m.digits << 1) | carry));
    // A number ends at a digit that no digit follows: for the block's last
    // byte that shows in the next block.
    if (carry != 0 && (m.digits & 1U) == 0) {
      list.number_ends[number_count++] = static_cast<std::uint16_t>(64 * b);
    }
    carry = m.digits >> 63;
    std::uint64_t ends = m.digits & ~(m.digits >> 1) & (~std::uint64_t{0} >> 1);
    list.newlines[b] = m.newlines;
    if (m.others != 0) {
      const auto first = static_cast<unsigned>(std::countr_zero(m.others));
      starts &= (std::uint64_t{1} << first) - 1;
      ends &= (std::uint64_t{1} << first) - 1;
      list.clean = std::min(size, 64 * b + first);
    }
    while (ends != 0) {
      list.number_ends[number_count++] =
          static_cast<std::uint16_t>(64 * b + 1 + static_cast<unsigned>(std::countr_zero(ends)));
      ends &= ends - 1;
    }
    while (starts != 0) {
      list.starts[count++] =
          static_cast<std::uint16_t>(64 * b + static_cast<unsigned>(std::countr_zero(starts)));
      starts &= starts - 1;
    }
    if (m.others != 0) break;
  }
  list.count = count;
  list.number_count = number_count;
}

// The newlines among the first `bytes` of a listed window, and one past the
// last of them (0 for none).
inline std::pair<std::uint64_t, std::size_t> newlines_before(const WindowList& list,
                                                             std::size_t bytes) {
  std::uint64_t lines = 0;
  std::size_t after_last = 0;
  for (std::size_t b = 0; b * 64 < bytes; ++b) {
    std::uint64_t mask = list.newlines[b];
    if (bytes - 64 * b < 64) mask &= (std::uint64_t{1} << (bytes - 64 * b)) - 1;
    lines += count_bits(mask);
    if (mask != 0) after_last = 64 * b + 64 - static_cast<std::size_t>(std::countl_zero(mask));
  }
  return {lines, after_last};
}

#endif

}  // namespace zufra::detail
