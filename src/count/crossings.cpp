#include "count/crossings.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "count/detail/active_columns.hpp"
#include "count/detail/sweep.hpp"
#include "count/detail/workspace.hpp"

namespace zufra {
namespace detail {

// The count of count_crossings, for one instruction set: the sweep and its
// popcounts are inlined, so each variant compiles them with its own.
template <std::size_t VectorBytes>
[[gnu::always_inline]] inline CellCount count_by_sweep(std::span<const HorizontalRun> horizontal,
                                                       std::span<const VerticalRun> vertical,
                                                       Workspace& ws) {
  CellCount crossings = 0;
  sweep<VectorBytes>(
      horizontal, vertical, ws,
      [&](std::size_t, std::uint32_t low, std::uint32_t high, const ActiveColumns& active) {
        crossings += active.count(low, high);
      },
      [](std::size_t, bool) {});
  return crossings;
}

CellCount count_crossings_baseline(std::span<const HorizontalRun> horizontal,
                                   std::span<const VerticalRun> vertical, Workspace& ws) {
  return count_by_sweep<16>(horizontal, vertical, ws);
}

#if ZUFRA_POPCNT_VARIANT
[[gnu::target("popcnt"), gnu::flatten]] CellCount count_crossings_popcnt(
    std::span<const HorizontalRun> horizontal, std::span<const VerticalRun> vertical,
    Workspace& ws) {
  return count_by_sweep<16>(horizontal, vertical, ws);
}

[[gnu::target("avx2,popcnt"), gnu::flatten]] CellCount count_crossings_avx2(
    std::span<const HorizontalRun> horizontal, std::span<const VerticalRun> vertical,
    Workspace& ws) {
  return count_by_sweep<32>(horizontal, vertical, ws);
}
#endif

}  // namespace detail

CellCount count_crossings(std::span<const HorizontalRun> horizontal,
                          std::span<const VerticalRun> vertical, CountMemory& memory) {
  // A build for tests may pin the variant (ZUFRA_KERNEL), so that the whole
  // program runs with each.
#if defined(ZUFRA_KERNEL_baseline)
  return detail::count_crossings_baseline(horizontal, vertical, memory);
#elif defined(ZUFRA_KERNEL_popcnt) && ZUFRA_POPCNT_VARIANT
  return detail::count_crossings_popcnt(horizontal, vertical, memory);
#elif defined(ZUFRA_KERNEL_avx2) && ZUFRA_POPCNT_VARIANT
  return detail::count_crossings_avx2(horizontal, vertical, memory);
#else
#if ZUFRA_POPCNT_VARIANT
  // The x86-64 baseline has no popcnt instruction, so std::popcount is a
  // library call there; the processor is asked once.
  static const bool has_popcnt = __builtin_cpu_supports("popcnt");
  // A toggle's counts in one AVX2 vector each, not two SSE2 halves.
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2 && has_popcnt) return detail::count_crossings_avx2(horizontal, vertical, memory);
  if (has_popcnt) return detail::count_crossings_popcnt(horizontal, vertical, memory);
#endif
  return detail::count_crossings_baseline(horizontal, vertical, memory);
#endif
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

void sweep_rows(std::span<const HorizontalRun> horizontal, std::span<const VerticalRun> vertical,
                CountMemory& memory, RowSweepObserver& observer) {
  detail::sweep<16>(
      horizontal, vertical, memory,
      [&](std::size_t i, std::uint32_t low, std::uint32_t high,
          const detail::ActiveColumns& active) {
        observer.at_run(i, low, high, ActiveRuns(active));
      },
      [&](std::size_t j, bool entering) { observer.toggling(j, entering); });
}

void for_each_crossing_row(std::span<const HorizontalRun> horizontal,
                           std::span<const VerticalRun> vertical, CountMemory& memory,
                           const std::function<void(const CrossingRow&)>& visit) {
  detail::sweep<16>(
      horizontal, vertical, memory,
      [&](std::size_t i, std::uint32_t low, std::uint32_t high,
          const detail::ActiveColumns& active) {
        if (low < high) visit(CrossingRow(horizontal[i], vertical, low, high, active));
      },
      [](std::size_t, bool) {});
}

}  // namespace zufra
