#pragma once
// Joins the overlapping and touching runs of a sorted store.

#include <cassert>
#include <cstddef>
#include <span>

#include "runs/run.hpp"
#include "runs/run_store.hpp"

namespace zufra {

// What merge_runs leaves: how many merged runs lead the span, and the cells
// they cover, in wrapping unsigned 64-bit arithmetic.
struct MergedRuns {
  std::size_t runs;
  CellCount cells;
};

// Compacts sorted `runs` in place so that on every line the runs that overlap
// or touch become one. Afterwards the merged runs are in run order, and two
// on one line leave at least one uncovered cell between them. A merged run
// keeps the first of the run that opened it (the smallest, given the order).
// The cells are summed as each merged run closes, so that no pass after the
// merge reads the runs again for them.
//
// Precondition: `runs` in run order, every coordinate below 2^62 in magnitude
// (so last + 1 cannot overflow), first <= last + 1.
template <Run R>
MergedRuns merge_runs(std::span<R> runs) {
  if (runs.empty()) return {0, 0};
  std::size_t current = 0;
  CellCount cells = 0;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const R& next = runs[i];
    R& open = runs[current];
    assert(!run_precedes(next, open));
    if (line_of(next) != line_of(open) || first_of(next) > last_of(open) + 1) {
      cells += run_length(open);
      runs[++current] = next;
    } else if (last_of(next) > last_of(open)) {
      last_of(open) = last_of(next);
    }
  }
  return {current + 1, cells + run_length(runs[current])};
}

// True when `runs` are what merge_runs leaves: in run order, and on each
// line separated by at least one uncovered cell. For asserts.
template <Run R>
constexpr bool is_merged(std::span<const R> runs) {
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const R& a = runs[i - 1];
    const R& b = runs[i];
    if (line_of(b) < line_of(a) || (line_of(b) == line_of(a) && first_of(b) <= last_of(a) + 1)) {
      return false;
    }
  }
  return true;
}

// Merges a sorted store in place; returns the cells it covers.
template <Run R>
CellCount merge_store(RunStore<R>& store) {
  const MergedRuns merged = merge_runs(store.runs());
  store.shrink_to(merged.runs);
  return merged.cells;
}

}  // namespace zufra
