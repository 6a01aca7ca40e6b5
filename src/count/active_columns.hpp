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

  // The smallest active column at or after `from`, or words * 64 (past
  // every column) when there is none. O(log words).
  std::size_t next_active(std::size_t from) const {
    const std::size_t none = words_ * 64;
    if (from >= none) return none;
    const std::size_t word = from / 64;
    const std::uint64_t rest = bits_[word] & (~std::uint64_t{0} << (from % 64));
    if (rest != 0) return word * 64 + static_cast<std::size_t>(std::countr_zero(rest));
    // The first word past `word` that holds an active column: the first
    // whose prefix count exceeds the count up to and including `word`.
    const std::size_t next = counts_.search(counts_.range(0, word + 1));
    if (next >= words_) return none;
    return next * 64 + static_cast<std::size_t>(std::countr_zero(bits_[next]));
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
