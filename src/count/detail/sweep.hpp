#pragma once
// The crossing sweep's loop over the rows, for each instruction-set
// variant to compile whole with its own instructions.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>

#include "count/detail/active_columns.hpp"
#include "count/detail/merge.hpp"
#include "count/detail/sweep_preparation.hpp"
#include "count/detail/workspace.hpp"
#include "runs/run_store.hpp"

namespace zufra::detail {

// The sweep every entry shares, over a plan that prepare_sweep made for
// these stores, in the arrays of `ws`. Calls per_run(i, low, high, active) for
// each horizontal run i, in store order, when `active` holds exactly the
// indices of the vertical runs that cover that run's row; [low, high) are
// the indices of the vertical runs within its columns. Merged runs of one
// column are disjoint, so at most one of them is active at a time, and
// active runs stand for distinct columns.
// Calls toggling(j, entering) before vertical run j enters `active` (at
// its first row) or leaves it (past its last); an empty run enters and
// leaves before the same horizontal run.
// Precondition: both stores merged and not empty.
// Toggles add their counts in vectors of VectorBytes (see CountVectors).
template <std::size_t VectorBytes, class PerRun, class Toggling>
[[gnu::always_inline]] inline void sweep_planned(const SweepPlan& plan,
                                                 std::span<const HorizontalRun> horizontal,
                                                 std::span<const VerticalRun> vertical,
                                                 Workspace& ws, PerRun per_run, Toggling toggling) {
  assert(horizontal.size() <= store_capacity && vertical.size() <= store_capacity);
  assert(is_merged(horizontal) && is_merged(vertical));
  assert(plan.ranks.size() == 2 * horizontal.size());
  const Loan active_loan(Area::active_area);
  ActiveColumns active(ws.active(), vertical.size());
  const auto toggle = [&](std::size_t j) {
    toggling(j, !active.contains(j));
    active.toggle<VectorBytes>(j);
  };
  const auto ranks = [&](std::size_t i) {
    return std::pair(plan.ranks[2 * i], plan.ranks[2 * i + 1]);
  };

  // Sweep the rows in the horizontal store's order: a vertical run toggles
  // its bit when the sweep reaches its first row and again once it has
  // passed its last, so when a row is queried the bit is on exactly when
  // the run covers that row (an empty run toggles twice). An empty
  // horizontal run has high == low.
  if (const auto* grouped = std::get_if<GroupedToggles>(&plan.toggles)) {
    std::size_t e = 0;
    for (std::size_t i = 0; i < horizontal.size(); ++i) {
      for (const std::size_t end = grouped->ends[i]; e < end; ++e) {
        toggle(grouped->runs[e]);
      }
      const auto [low, high] = ranks(i);
      per_run(i, low, high, std::as_const(active));
    }
    return;
  }
  // Toggles commute, so the entries and the exits due by a row can be
  // taken one list after the other.
  const auto& sorted = std::get<SortedEnds>(plan.toggles);
  const auto sweep_toggles = [&](const auto& entries, const auto& exits) {
    std::size_t t = 0;
    std::size_t u = 0;
    for (std::size_t i = 0; i < horizontal.size(); ++i) {
      const std::uint64_t row = order_key(horizontal[i].row);
      while (t < sorted.first_count && entries.key(t) <= row) {
        toggle(sorted.first_end(entries.index(t++)) / 2);
      }
      while (u < sorted.last_count && exits.key(u) <= row) {
        toggle(exits.index(u++));
      }
      const auto [low, high] = ranks(i);
      per_run(i, low, high, std::as_const(active));
    }
  };
  visit_both(sorted.firsts(), sorted.lasts(), sweep_toggles);
}

}  // namespace zufra::detail
