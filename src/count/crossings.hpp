#pragma once
// Cells that lie in both a horizontal and a vertical run.

#include <span>

#include "runs/run.hpp"

namespace zufra {

// Number of cells covered by some run of `horizontal` and some run of
// `vertical`. Both must be merged: in run order, and disjoint on each line, so
// that every shared cell belongs to exactly one pair of runs.
//
// O((H + V) log(H + V)) whatever the walk's shape: a sweep over rows in which
// vertical runs become active at their first row and inactive after their
// last, and each horizontal run counts the active columns inside it in a
// bitset over the distinct vertical columns with a Fenwick tree over its
// words. Uses static working memory sized for full stores, so it is not
// reentrant.
CellCount count_crossings(std::span<const HorizontalRun> horizontal,
                          std::span<const VerticalRun> vertical);

}  // namespace zufra
