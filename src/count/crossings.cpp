#include "count/crossings.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "count/detail/active_columns.hpp"
#include "count/detail/merge.hpp"
#include "count/detail/sweep.hpp"
#include "count/detail/workspace.hpp"

namespace zufra {
namespace detail {

// The count of count_crossings over a plan, for one instruction set: the
// sweep's loop and its popcounts are inlined, so each variant compiles
// them with its own.
template <std::size_t VectorBytes>
[[gnu::always_inline]] inline CellCount count_planned(const SweepPlan& plan,
                                                      std::span<const HorizontalRun> horizontal,
                                                      std::span<const VerticalRun> vertical,
                                                      Workspace& ws) {
  CellCount crossings = 0;
  sweep_planned<VectorBytes>(
      plan, horizontal, vertical, ws,
      [&](std::size_t, std::uint32_t low, std::uint32_t high, const ActiveColumns& active) {
        crossings += active.count(low, high);
      },
      [](std::size_t, bool) {});
  return crossings;
}

namespace {

CellCount planned_baseline(const SweepPlan& plan, std::span<const HorizontalRun> horizontal,
                           std::span<const VerticalRun> vertical, Workspace& ws) {
  return count_planned<16>(plan, horizontal, vertical, ws);
}

#if ZUFRA_POPCNT_VARIANT
[[gnu::target("popcnt"), gnu::flatten]] CellCount planned_popcnt(
    const SweepPlan& plan, std::span<const HorizontalRun> horizontal,
    std::span<const VerticalRun> vertical, Workspace& ws) {
  return count_planned<16>(plan, horizontal, vertical, ws);
}

[[gnu::target("avx2,popcnt"), gnu::flatten]] CellCount planned_avx2(
    const SweepPlan& plan, std::span<const HorizontalRun> horizontal,
    std::span<const VerticalRun> vertical, Workspace& ws) {
  return count_planned<32>(plan, horizontal, vertical, ws);
}
#endif

// Each variant through the one sweep: the preparation, then the variant's
// loop; nothing when either store is empty.
template <class Planned>
CellCount prepare_and_count(std::span<const HorizontalRun> horizontal,
                            std::span<const VerticalRun> vertical, Workspace& ws, Planned planned) {
  assert(is_merged(horizontal) && is_merged(vertical));
  if (horizontal.empty() || vertical.empty()) return 0;
  return planned(prepare_sweep(horizontal, vertical, ws), horizontal, vertical, ws);
}

// The variant for this build and processor.
CellCount count_planned_here(const SweepPlan& plan, std::span<const HorizontalRun> horizontal,
                             std::span<const VerticalRun> vertical, Workspace& ws) {
  // A build for tests may pin the variant (ZUFRA_KERNEL), so that the whole
  // program runs with each.
#if defined(ZUFRA_KERNEL_baseline)
  return planned_baseline(plan, horizontal, vertical, ws);
#elif defined(ZUFRA_KERNEL_popcnt) && ZUFRA_POPCNT_VARIANT
  return planned_popcnt(plan, horizontal, vertical, ws);
#elif defined(ZUFRA_KERNEL_avx2) && ZUFRA_POPCNT_VARIANT
  return planned_avx2(plan, horizontal, vertical, ws);
#else
#if ZUFRA_POPCNT_VARIANT
  // The x86-64 baseline has no popcnt instruction, so std::popcount is a
  // library call there; the processor is asked once.
  static const bool has_popcnt = __builtin_cpu_supports("popcnt");
  // A toggle's counts in one AVX2 vector each, not two SSE2 halves.
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2 && has_popcnt) return planned_avx2(plan, horizontal, vertical, ws);
  if (has_popcnt) return planned_popcnt(plan, horizontal, vertical, ws);
#endif
  return planned_baseline(plan, horizontal, vertical, ws);
#endif
}

}  // namespace

CellCount count_crossings_baseline(std::span<const HorizontalRun> horizontal,
                                   std::span<const VerticalRun> vertical, Workspace& ws) {
  return prepare_and_count(horizontal, vertical, ws, planned_baseline);
}

#if ZUFRA_POPCNT_VARIANT
CellCount count_crossings_popcnt(std::span<const HorizontalRun> horizontal,
                                 std::span<const VerticalRun> vertical, Workspace& ws) {
  return prepare_and_count(horizontal, vertical, ws, planned_popcnt);
}

CellCount count_crossings_avx2(std::span<const HorizontalRun> horizontal,
                               std::span<const VerticalRun> vertical, Workspace& ws) {
  return prepare_and_count(horizontal, vertical, ws, planned_avx2);
}
#endif

}  // namespace detail

CellCount count_crossings(std::span<const HorizontalRun> horizontal,
                          std::span<const VerticalRun> vertical, CountMemory& memory) {
  return detail::prepare_and_count(horizontal, vertical, memory, detail::count_planned_here);
}

CellCount count_crossings(const PreparedSweep& prepared, CountMemory& memory) {
  return detail::count_planned_here(prepared.plan, prepared.horizontal, prepared.vertical, memory);
}

std::optional<Coordinate> CrossingRow::next(Coordinate x) const {
  // The first vertical run within the run's columns whose column is at or
  // after x; the active runs from there on are in column order.
  const auto begin = vertical_.begin() + static_cast<std::ptrdiff_t>(low_);
  const auto end = vertical_.begin() + static_cast<std::ptrdiff_t>(high_);
  const auto from = static_cast<std::size_t>(
      std::lower_bound(begin, end, x,
                       [](const VerticalRun& v, Coordinate c) { return v.column < c; }) -
      vertical_.begin());
  if (from >= high_) return std::nullopt;
  const std::size_t found = active_.next_active(from);
  if (found >= high_) return std::nullopt;
  return vertical_[found].column;
}

std::size_t ActiveRuns::count(std::size_t low, std::size_t high) const {
  return active_.count(low, high);
}

namespace {

// The observer's calls from the sweep's loop over `plan`.
void observe(const detail::SweepPlan& plan, std::span<const HorizontalRun> horizontal,
             std::span<const VerticalRun> vertical, CountMemory& memory,
             RowSweepObserver& observer) {
  detail::sweep_planned<16>(
      plan, horizontal, vertical, memory,
      [&](std::size_t i, std::uint32_t low, std::uint32_t high,
          const detail::ActiveColumns& active) {
        observer.at_run(i, low, high, ActiveRuns(active));
      },
      [&](std::size_t j, bool entering) { observer.toggling(j, entering); });
}

// The crossing rows from the sweep's loop over `plan`.
void visit_rows(const detail::SweepPlan& plan, std::span<const HorizontalRun> horizontal,
                std::span<const VerticalRun> vertical, CountMemory& memory,
                const std::function<void(const CrossingRow&)>& visit) {
  detail::sweep_planned<16>(
      plan, horizontal, vertical, memory,
      [&](std::size_t i, std::uint32_t low, std::uint32_t high,
          const detail::ActiveColumns& active) {
        if (low < high) visit(CrossingRow(horizontal[i], vertical, low, high, active));
      },
      [](std::size_t, bool) {});
}

bool sweeps_nothing(std::span<const HorizontalRun> horizontal,
                    std::span<const VerticalRun> vertical) {
  assert(is_merged(horizontal) && is_merged(vertical));
  return horizontal.empty() || vertical.empty();
}

}  // namespace

void sweep_rows(std::span<const HorizontalRun> horizontal, std::span<const VerticalRun> vertical,
                CountMemory& memory, RowSweepObserver& observer) {
  if (sweeps_nothing(horizontal, vertical)) return;
  observe(detail::prepare_sweep(horizontal, vertical, memory), horizontal, vertical, memory,
          observer);
}

void sweep_rows(const PreparedSweep& prepared, CountMemory& memory, RowSweepObserver& observer) {
  observe(prepared.plan, prepared.horizontal, prepared.vertical, memory, observer);
}

void for_each_crossing_row(std::span<const HorizontalRun> horizontal,
                           std::span<const VerticalRun> vertical, CountMemory& memory,
                           const std::function<void(const CrossingRow&)>& visit) {
  if (sweeps_nothing(horizontal, vertical)) return;
  visit_rows(detail::prepare_sweep(horizontal, vertical, memory), horizontal, vertical, memory,
             visit);
}

void for_each_crossing_row(const PreparedSweep& prepared, CountMemory& memory,
                           const std::function<void(const CrossingRow&)>& visit) {
  visit_rows(prepared.plan, prepared.horizontal, prepared.vertical, memory, visit);
}

}  // namespace zufra
