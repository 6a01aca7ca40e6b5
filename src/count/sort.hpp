#pragma once
// Puts a store's runs in run order. The one place that picks the sort, so it
// can be swapped for a faster one that yields the same order.

#include <algorithm>
#include <span>

#include "runs/run.hpp"

namespace zufra {

// Reorders `runs` ascending in run order; runs equivalent under it (same line
// and first) may end in any order among themselves.
template <Run R>
void sort_runs(std::span<R> runs) {
  std::sort(runs.begin(), runs.end(), [](const R& a, const R& b) { return run_precedes(a, b); });
}

}  // namespace zufra
