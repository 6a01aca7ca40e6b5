#pragma once
// Cells that lie in both a horizontal and a vertical run.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "count/detail/sweep_preparation.hpp"
#include "count/memory.hpp"
#include "runs/run.hpp"

// x86-64 with GCC or Clang: count_crossings has a variant for processors
// with popcnt, chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZUFRA_POPCNT_VARIANT 1
#else
#define ZUFRA_POPCNT_VARIANT 0
#endif

namespace zufra::detail {
class ActiveColumns;

// count_crossings for every processor, and (where ZUFRA_POPCNT_VARIANT) for
// those with popcnt; the same contract. For tests and benchmarks.
CellCount count_crossings_baseline(std::span<const HorizontalRun> horizontal,
                                   std::span<const VerticalRun> vertical, Workspace& ws);
#if ZUFRA_POPCNT_VARIANT
CellCount count_crossings_popcnt(std::span<const HorizontalRun> horizontal,
                                 std::span<const VerticalRun> vertical, Workspace& ws);
// Also for those with AVX2.
CellCount count_crossings_avx2(std::span<const HorizontalRun> horizontal,
                               std::span<const VerticalRun> vertical, Workspace& ws);
#endif
}  // namespace zufra::detail

namespace zufra {

// Number of cells covered by some run of `horizontal` and some run of
// `vertical`. Both must be merged: in run order, and disjoint on each line, so
// that every shared cell belongs to exactly one pair of runs.
//
// A sweep over rows in which vertical runs become active at their first row
// and inactive after their last, and each horizontal run counts the active
// runs inside its columns in a bitset over the vertical runs with prefix
// counts at three levels. Each endpoint's rank and each event's place come
// from a bucket index over the other store's lines (a few steps each, a
// logarithm at worst) where queries come nearly in order, and otherwise
// (or where those lines crowd into a small part of their range) from radix
// sorts. At the stores' capacity a toggle updates
// at most 16 + 16 + 19 counts and a count reads four, whatever the walk's
// shape. Works in `memory`.
CellCount count_crossings(std::span<const HorizontalRun> horizontal,
                          std::span<const VerticalRun> vertical, CountMemory& memory);

// The sweep's preparation over two merged stores, both not empty, that a
// count made and hands on (count_walk), so that a later sweep over the
// same stores in the same memory (zufra-draw's dots or crossing rows)
// prepares nothing again. It owns the arrays of the memory that the plan
// lies in until it is destroyed: no other sweep of that memory may be
// prepared meanwhile.
struct PreparedSweep {
  std::span<const HorizontalRun> horizontal;
  std::span<const VerticalRun> vertical;
  detail::SweepPlan plan;
};

// count_crossings over a prepared sweep.
CellCount count_crossings(const PreparedSweep& prepared, CountMemory& memory);

// The crossing cells on one merged horizontal run, while the sweep stands on
// its row; valid only during the call that hands it out.
class CrossingRow {
 public:
  const HorizontalRun& run() const { return run_; }
  // The smallest column c >= x such that (c, run().row) is a crossing cell,
  // if any. O(log n).
  std::optional<Coordinate> next(Coordinate x) const;

  CrossingRow(const HorizontalRun& run, std::span<const VerticalRun> vertical, std::size_t low,
              std::size_t high, const detail::ActiveColumns& active)
      : run_(run), vertical_(vertical), low_(low), high_(high), active_(active) {}

 private:
  const HorizontalRun& run_;
  std::span<const VerticalRun> vertical_;  // the merged vertical store
  std::size_t low_, high_;                 // the indices of its runs within the run's columns
  const detail::ActiveColumns& active_;    // the indices of those that cover the row
};

// The vertical runs that cover the row a row sweep stands on, by their
// index in the merged vertical store; valid only during the call that
// hands it out.
class ActiveRuns {
 public:
  explicit ActiveRuns(const detail::ActiveColumns& active) : active_(active) {}
  // How many of the runs low .. high - 1 are active; 0 when high <= low. A
  // fixed handful of steps.
  std::size_t count(std::size_t low, std::size_t high) const;

 private:
  const detail::ActiveColumns& active_;
};

// What a row sweep tells the one who asked for it.
class RowSweepObserver {
 public:
  // Before vertical run j enters the active runs at its first row
  // (`entering`), or leaves them past its last. An empty run enters and
  // leaves before the same horizontal run.
  virtual void toggling(std::size_t j, bool entering) = 0;
  // At horizontal run i, in store order, when `active` holds exactly the
  // vertical runs that cover its row; low .. high - 1 are the vertical runs
  // within its columns (none for an empty run).
  virtual void at_run(std::size_t i, std::size_t low, std::size_t high,
                      const ActiveRuns& active) = 0;

 protected:
  RowSweepObserver() = default;
  RowSweepObserver(const RowSweepObserver&) = default;
  RowSweepObserver& operator=(const RowSweepObserver&) = default;
  ~RowSweepObserver() = default;
};

// The sweep of count_crossings, for a caller that counts more than the
// total (zufra-draw's dots): the same preconditions, preparation and
// working memory; tells `observer` of every toggle and every horizontal
// run, in the order the sweep takes them. Nothing when either store is
// empty.
void sweep_rows(std::span<const HorizontalRun> horizontal, std::span<const VerticalRun> vertical,
                CountMemory& memory, RowSweepObserver& observer);
void sweep_rows(const PreparedSweep& prepared, CountMemory& memory, RowSweepObserver& observer);

// Calls `visit` for each merged horizontal run that some vertical run's
// column passes within its columns, in store order, so that a caller can
// list the crossing cells (or find where they lie) without a cost per cell.
// The same preconditions, sweep and working memory as count_crossings.
void for_each_crossing_row(std::span<const HorizontalRun> horizontal,
                           std::span<const VerticalRun> vertical, CountMemory& memory,
                           const std::function<void(const CrossingRow&)>& visit);
void for_each_crossing_row(const PreparedSweep& prepared, CountMemory& memory,
                           const std::function<void(const CrossingRow&)>& visit);

}  // namespace zufra
