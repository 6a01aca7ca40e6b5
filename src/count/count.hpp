#pragma once
// The number of distinct cells a traced walk entered.

#include "runs/run_store.hpp"

namespace zufra {

// Sum of the run lengths of both stores, in wrapping unsigned 64-bit
// arithmetic: once merged, the cells of each orientation counted apart.
CellCount run_cells(const RunStores& stores);

// Sorts and merges the vertical store, then the horizontal one, and counts
// their cells. Leaves the stores merged.
CellCount count_walk(RunStores& stores);

}  // namespace zufra
