#pragma once
// The number of distinct cells a traced walk entered.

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

}  // namespace zufra
