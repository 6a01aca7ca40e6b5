#pragma once
// A Fenwick (binary indexed) tree of counts over positions 0 .. size-1.

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zufra::detail {

// Counts are unsigned 32-bit; add() takes a delta modulo 2^32, so that
// adding static_cast<std::uint32_t>(-1) removes one. Works in storage owned
// by the caller: size + 1 slots.
class FenwickTree {
 public:
  FenwickTree(std::span<std::uint32_t> storage, std::size_t size)
      : tree_(storage.data()), size_(size) {
    assert(storage.size() >= size + 1);
    for (std::size_t i = 0; i <= size; ++i) tree_[i] = 0;
  }

  // counts[position] += delta (mod 2^32).
  void add(std::size_t position, std::uint32_t delta) {
    assert(position < size_);
    for (std::size_t i = position + 1; i <= size_; i += i & (~i + 1)) tree_[i] += delta;
  }

  // Sum of counts[begin .. end), begin <= end. Walks the two prefix paths
  // down only until they meet: each path clears the lowest set bit per step,
  // so both pass through the common high-bit prefix of begin and end, and
  // stepping the larger index first never steps past it. Nearby bounds cost
  // a step or two instead of two full paths.
  std::uint32_t range(std::size_t begin, std::size_t end) const {
    assert(begin <= end && end <= size_);
    std::uint32_t sum = 0;
    while (end != begin) {
      if (end > begin) {
        sum += tree_[end];
        end &= end - 1;
      } else {
        sum -= tree_[begin];
        begin &= begin - 1;
      }
    }
    return sum;
  }

  // The smallest position p whose prefix counts[0 .. p] sums to more than
  // `k`, or size when none does. Precondition: every count, read as signed,
  // is non-negative, so that prefix sums only grow. The usual descent: each
  // step keeps the longest prefix known to sum to at most k.
  std::size_t search(std::uint32_t k) const {
    std::size_t position = 0;
    for (std::size_t step = std::bit_floor(size_); step != 0; step >>= 1) {
      if (position + step <= size_ && tree_[position + step] <= k) {
        position += step;
        k -= tree_[position];
      }
    }
    return position;
  }

 private:
  std::uint32_t* tree_;
  std::size_t size_;
};

}  // namespace zufra::detail
