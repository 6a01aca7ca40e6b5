#pragma once
// Prefix sums with point updates (a Fenwick tree) over counters that live
// in a caller's array, so that many small trees can share one allocation.

#include <cassert>
#include <cstddef>

namespace zufra {

// A tree over positions 0 .. size - 1, kept in tree[0 .. size] (tree[0]
// unused), in wrapping unsigned arithmetic so that a negative delta is its
// two's complement. Each operation is O(log size).
template <class Count>
class FenwickView {
 public:
  FenwickView(Count* tree, std::size_t size) : tree_(tree), size_(size) {}

  // Adds `delta` at position `at` (< size).
  void add(std::size_t at, Count delta) {
    assert(at < size_);
    for (std::size_t i = at + 1; i <= size_; i += i & (0 - i)) tree_[i] += delta;
  }
  // The sum over positions 0 .. end - 1 (end <= size).
  Count prefix(std::size_t end) const {
    assert(end <= size_);
    Count sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (0 - i)) sum += tree_[i];
    return sum;
  }

 private:
  Count* tree_;
  std::size_t size_;
};

}  // namespace zufra
