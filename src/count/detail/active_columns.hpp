#pragma once
// The set of active columns during the crossing sweep: a bitset with
// prefix counts at three levels, so that a toggle and a count both cost a
// fixed handful of steps with no branch that depends on the data.

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zufra::detail {

// The toggle and count paths are always inlined: each instruction-set
// variant of the sweep (a function with its own target) then compiles them
// with its own instructions, under Clang as under GCC, which inlines them
// through gnu::flatten.
//
// Counts as vectors of `Bytes` bytes (GCC and Clang vector extension). 16
// is one SSE2 register, on every x86-64 processor (plain code where there
// is no vector unit); 32 is one AVX2 register, for code compiled for AVX2
// only: for SSE2, GCC lowers it to far slower code than two 16-byte halves.
// Lane numbers are compared signed: they and what they are compared with
// stay far below 2^15, and x86 has signed vector compares only.
template <std::size_t Bytes>
struct CountVectors {
  typedef std::uint16_t Narrow __attribute__((vector_size(Bytes)));      // 16-bit counts
  typedef std::int16_t NarrowLanes __attribute__((vector_size(Bytes)));  // their lane numbers
  typedef std::uint32_t Wide __attribute__((vector_size(Bytes)));        // 32-bit counts
  typedef std::int32_t WideLanes __attribute__((vector_size(Bytes)));    // their lane numbers
};

// Lane numbers, loaded into a vector's lanes: a constant, not a loop.
alignas(32) inline constexpr std::int16_t narrow_lanes[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                              8, 9, 10, 11, 12, 13, 14, 15};
alignas(32) inline constexpr std::int32_t wide_lanes[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// Adds `delta` to counts[j] for every j in (after, 16), modulo 2^16: masked
// vector adds of `Bytes` bytes, with no branch. `counts` need not be
// aligned.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void add_after(std::uint16_t* counts, std::uint16_t after,
                                             std::uint16_t delta) {
  using Counts = typename CountVectors<Bytes>::Narrow;
  using Lanes = typename CountVectors<Bytes>::NarrowLanes;
  constexpr std::size_t width = Bytes / sizeof(std::uint16_t);
  static_assert(16 % width == 0);
  for (std::size_t from = 0; from < 16; from += width) {
    Lanes lane;
    Counts lanes;
    std::memcpy(&lane, narrow_lanes + from, sizeof lane);
    std::memcpy(&lanes, counts + from, sizeof lanes);
    lanes += reinterpret_cast<Counts>(lane > static_cast<std::int16_t>(after)) & delta;
    std::memcpy(counts + from, &lanes, sizeof lanes);
  }
}

// Columns are grouped into words of 64, blocks of 16 words (1,024 columns)
// and groups of 16 blocks (16,384 columns). Each word keeps the active
// columns in the earlier words of its block, each block those in the earlier
// blocks of its group, and each group those in all earlier groups; so the
// active columns below any column are three counts and one popcount.
//
// A toggle adds +1 or -1 to the counts after it: 16 word counts and 16
// block counts (each a fixed-length loop, which the compiler vectorises),
// and the group counts after its group, of which there are at most 19 for
// 300,000 columns: five masked 4-lane adds, the same for every toggle, so
// that no loop ends where the column decides. At that size the counts take
// 10 KB beside the 37 KB of bits.
class ActiveColumns {
 public:
  static constexpr std::size_t block_words = 16;  // the lanes of add_after
  static constexpr std::size_t group_blocks = 16;

  // Sizes of the caller-owned storage for `columns` columns: a word to spare
  // past the last column, so that counting up to it reads no further, and
  // whole blocks and groups, so that the fixed-length updates stay inside.
  static constexpr std::size_t words_for(std::size_t columns) {
    return (columns / 64 + 1 + block_words - 1) / block_words * block_words;
  }
  static constexpr std::size_t blocks_for(std::size_t columns) {
    const std::size_t blocks = words_for(columns) / block_words;
    return (blocks + group_blocks - 1) / group_blocks * group_blocks;
  }
  static constexpr std::size_t groups_for(std::size_t columns) {
    return blocks_for(columns) / group_blocks;
  }
  // The group counts and their total, in whole vectors of up to eight.
  static constexpr std::size_t group_counts_for(std::size_t columns) {
    return (groups_for(columns) + 1 + 7) / 8 * 8;
  }

  struct Storage {
    std::span<std::uint64_t> bits;          // words_for(columns)
    std::span<std::uint16_t> word_counts;   // words_for(columns)
    std::span<std::uint16_t> block_counts;  // blocks_for(columns)
    std::span<std::uint32_t> group_counts;  // group_counts_for(columns); at groups_for, the total
  };

  // All columns inactive. O(columns / 64).
  ActiveColumns(const Storage& storage, std::size_t columns)
      : bits_(storage.bits.data()),
        word_counts_(storage.word_counts.data()),
        block_counts_(storage.block_counts.data()),
        group_counts_(storage.group_counts.data()),
        words_(words_for(columns)),
        groups_(groups_for(columns)) {
    assert(storage.bits.size() >= words_ && storage.word_counts.size() >= words_);
    assert(storage.block_counts.size() >= blocks_for(columns));
    assert(storage.group_counts.size() >= group_counts_for(columns));
    for (std::size_t i = 0; i < words_; ++i) bits_[i] = word_counts_[i] = 0;
    for (std::size_t i = 0; i < blocks_for(columns); ++i) block_counts_[i] = 0;
    for (std::size_t i = 0; i < group_counts_for(columns); ++i) group_counts_[i] = 0;
  }

  // Flips column `c` between active and inactive, with counts added in
  // vectors of `VectorBytes` (see CountVectors).
  template <std::size_t VectorBytes = 16>
  [[gnu::always_inline]] void toggle(std::size_t c) {
    const std::size_t word = c / 64;
    assert(word < words_);
    const std::uint64_t bit = std::uint64_t{1} << (c % 64);
    bits_[word] ^= bit;
    // +1 or -1, modulo 2^16 and 2^32: every count stays within its range.
    const bool on = (bits_[word] & bit) != 0;
    const auto delta16 = static_cast<std::uint16_t>(on ? 1U : 0xFFFFU);
    const std::uint32_t delta32 = on ? 1U : ~0U;

    add_after<VectorBytes>(word_counts_ + word / block_words * block_words,
                           static_cast<std::uint16_t>(word % block_words), delta16);
    const std::size_t block = word / block_words;
    add_after<VectorBytes>(block_counts_ + block / group_blocks * group_blocks,
                           static_cast<std::uint16_t>(block % group_blocks), delta16);
    // Every group count after the toggle's group, in whole vectors, so that
    // the loop runs the same length for every toggle (the counts past the
    // total are never read).
    using Counts = typename CountVectors<VectorBytes>::Wide;
    using Lanes = typename CountVectors<VectorBytes>::WideLanes;
    constexpr std::size_t width = VectorBytes / sizeof(std::uint32_t);
    static_assert(width <= 8);
    const auto group = static_cast<std::int32_t>(block / group_blocks);
    Lanes lane;
    std::memcpy(&lane, wide_lanes, sizeof lane);
    for (std::size_t g = 0; g <= groups_; g += width) {
      Counts counts;
      std::memcpy(&counts, group_counts_ + g, sizeof counts);
      counts += reinterpret_cast<Counts>(lane > group) & delta32;
      std::memcpy(group_counts_ + g, &counts, sizeof counts);
      lane += static_cast<std::int32_t>(width);
    }
  }

  // Whether column `c` is active.
  bool contains(std::size_t c) const { return (bits_[c / 64] >> (c % 64) & 1U) != 0; }

  // Active columns among begin .. end-1; 0 when end <= begin.
  [[gnu::always_inline]] std::uint32_t count(std::size_t begin, std::size_t end) const {
    if (end <= begin) return 0;
    return below(end) - below(begin);
  }

  // The smallest active column at or after `from`, or words * 64 (past
  // every column) when there is none.
  std::size_t next_active(std::size_t from) const {
    const std::size_t none = words_ * 64;
    if (from >= none) return none;
    // Active columns before the one sought, which is the first column whose
    // count below it and itself exceeds `before`.
    const std::uint32_t before = below(from);
    if (before >= group_counts_[groups_]) return none;
    std::size_t group = 0;
    while (group_counts_[group + 1] <= before) ++group;
    std::uint32_t rest = before - group_counts_[group];
    std::size_t block = group * group_blocks;
    while (block + 1 < (group + 1) * group_blocks && block_counts_[block + 1] <= rest) ++block;
    rest -= block_counts_[block];
    std::size_t word = block * block_words;
    while (word + 1 < (block + 1) * block_words && word_counts_[word + 1] <= rest) ++word;
    rest -= word_counts_[word];
    std::uint64_t bits = bits_[word];
    for (; rest != 0; --rest) bits &= bits - 1;
    return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  }

 private:
  // Active columns below column p, p <= the last column + 1.
  [[gnu::always_inline]] std::uint32_t below(std::size_t p) const {
    const std::size_t word = p / 64;
    assert(word < words_);
    const std::uint64_t lower = (std::uint64_t{1} << (p % 64)) - 1;
    return group_counts_[word / (block_words * group_blocks)] + block_counts_[word / block_words] +
           word_counts_[word] + static_cast<std::uint32_t>(std::popcount(bits_[word] & lower));
  }

  std::uint64_t* bits_;
  std::uint16_t* word_counts_;
  std::uint16_t* block_counts_;
  std::uint32_t* group_counts_;
  std::size_t words_;
  std::size_t groups_;
};

}  // namespace zufra::detail
