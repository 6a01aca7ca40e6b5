#pragma once
// The set of active columns during the crossing sweep: a bitset with a
// Fenwick tree over the popcounts of its 64-bit words.

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "count/fenwick_tree.hpp"

namespace zufra::detail {

// The Fenwick tree has one slot per word, so 300,000 columns need about 4,700
// slots (19 KB) and stay in the first-level cache, where a tree over the
// columns themselves would not.
class ActiveColumns {
 public:
  static constexpr std::size_t words_for(std::size_t columns) { return (columns + 63) / 64; }

  // `bits` and `counts` are caller-owned: words_for(columns) words and
  // words_for(columns) + 1 slots.
  ActiveColumns(std::span<std::uint64_t> bits, std::span<std::uint32_t> counts, std::size_t columns)
      : bits_(bits.data()), words_(words_for(columns)), counts_(counts, words_) {
    assert(bits.size() >= words_);
    for (std::size_t i = 0; i < words_; ++i) bits_[i] = 0;
  }

  // Flips column `c` between active and inactive.
  void toggle(std::size_t c) {
    assert(c / 64 < words_);
    std::uint64_t& word = bits_[c / 64];
    const std::uint64_t bit = std::uint64_t{1} << (c % 64);
    word ^= bit;
    counts_.add(c / 64, (word & bit) != 0 ? 1U : static_cast<std::uint32_t>(-1));
  }

  // Active columns among begin .. end-1; 0 when end <= begin.
  std::uint32_t count(std::size_t begin, std::size_t end) const {
    if (end <= begin) return 0;
    assert(end <= words_ * 64);
    return counts_.range(begin / 64, end / 64) + below(end) - below(begin);
  }

 private:
  // Active columns in end's word below end.
  std::uint32_t below(std::size_t end) const {
    if (end % 64 == 0) return 0;
    return static_cast<std::uint32_t>(
        std::popcount(bits_[end / 64] & ((std::uint64_t{1} << (end % 64)) - 1)));
  }

  std::uint64_t* bits_;
  std::size_t words_;
  FenwickTree counts_;
};

}  // namespace zufra::detail
