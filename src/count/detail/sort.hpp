#pragma once
// Puts a store's runs in run order. The one place that picks the sort.

#include <span>

#include "runs/run.hpp"

namespace zufra {

// Reorders `runs` ascending in run order; runs equivalent under it (same line
// and first) may end in any order among themselves. At most store_capacity
// runs. A radix sort on (line, first); uses the counting workspace.
void sort_runs(std::span<HorizontalRun> runs);
void sort_runs(std::span<VerticalRun> runs);

}  // namespace zufra
