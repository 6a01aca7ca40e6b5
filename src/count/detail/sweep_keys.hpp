#pragma once
// The keys the crossing sweep's preparation sorts and ranks by: a store's
// range of lines, and the two ends of a run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "count/detail/radix_sort.hpp"
#include "runs/run.hpp"

namespace zufra::detail {

// Order keys from one below a merged store's lowest line to one above its
// highest. A key clamped into this range compares with every line of the
// store as the key itself does, so the sorts clamp their keys: they need no
// pass to find their bounds, and no more bits than the store spans.
struct ClampRange {
  std::uint64_t min;
  std::uint64_t max;
  std::uint64_t clamp(std::uint64_t key) const { return std::clamp(key, min, max); }
};

// Coordinates stay below 2^62 in magnitude, so neither bound wraps.
template <Run R>
inline ClampRange clamp_range(std::span<const R> runs) {
  return {order_key(line_of(runs.front())) - 1, order_key(line_of(runs.back())) + 1};
}

// The key of end `e` of `runs`: end 2i is run i's first cell, end 2i + 1
// one past its last, so that for both the count of lines below the key is
// what a rank needs (lines before the first; lines at or before the last).
// Cells stay below 2^62 in magnitude, so last + 1 does not wrap.
template <Run R>
inline std::uint64_t end_key(std::span<const R> runs, std::size_t e) {
  const R& run = runs[e / 2];
  return e % 2 == 0 ? order_key(first_of(run)) : order_key(last_of(run)) + 1;
}

}  // namespace zufra::detail
