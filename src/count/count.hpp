#pragma once
// The number of distinct cells a traced walk entered.

#include <optional>

#include "count/crossings.hpp"
#include "count/memory.hpp"
#include "runs/run_store.hpp"

namespace zufra {

// What a walk's count is made of: the distinct cells entered, and among
// them the crossings, entered both by a horizontal and by a vertical move
// (which the cells count once, the two stores' lengths twice). Wrapping
// unsigned 64-bit arithmetic.
struct WalkCount {
  CellCount cells = 0;
  CellCount crossings = 0;
};

// Sorts and merges the vertical store, then the horizontal one, and counts
// their cells, in `memory`, which goes on from the stores' verdict on 2 MB
// pages. Leaves the stores merged.
WalkCount count_walk(RunStores& stores, CountMemory& memory);
// The same, handing on in `prepared` the sweep it counted the crossings by
// (none where a store is empty), for a later sweep over the merged stores.
WalkCount count_walk(RunStores& stores, CountMemory& memory,
                     std::optional<PreparedSweep>& prepared);

}  // namespace zufra
