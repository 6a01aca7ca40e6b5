#pragma once
// Puts a store's runs in run order. The one place that picks the sort.

#include <span>

#include "count/detail/workspace.hpp"
#include "runs/run.hpp"

namespace zufra {

// Reorders `runs` ascending in run order; runs equivalent under it (same line
// and first) may end in any order among themselves. At most store_capacity
// runs. A radix sort on (line, first), in the arrays of `ws` that its
// loan takes.
void sort_runs(std::span<HorizontalRun> runs, detail::Workspace& ws);
void sort_runs(std::span<VerticalRun> runs, detail::Workspace& ws);

}  // namespace zufra
