#pragma once
// How often a sequence moves by a small step: a sample of its neighbours,
// which tells the sorts and the sweep's preparation which way suits a walk.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zufra::detail {

// Of up to 1,024 pairs of neighbours (i, i + 1) spread evenly over 0 .. n - 1
// (n >= 2), how many lie at most `near` apart by `distance(i)` (the distance
// between item i and item i + 1), and how many were looked at.
struct NeighbourSample {
  std::size_t close = 0;
  std::size_t looked = 0;
};

template <class Distance>
NeighbourSample sample_neighbours(std::size_t n, std::uint64_t near, Distance distance) {
  constexpr std::size_t pairs = 1024;
  NeighbourSample sample;
  sample.looked = std::min(pairs, n - 1);
  for (std::size_t p = 0; p < sample.looked; ++p) {
    sample.close += distance(p * (n - 1) / sample.looked) <= near ? 1 : 0;
  }
  return sample;
}

// |a - b| for unsigned a and b.
constexpr std::uint64_t apart(std::uint64_t a, std::uint64_t b) { return a < b ? b - a : a - b; }

}  // namespace zufra::detail
