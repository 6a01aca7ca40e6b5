#include "count/crossings.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "count/active_columns.hpp"
#include "count/merge.hpp"
#include "count/radix_sort.hpp"
#include "count/workspace.hpp"
#include "runs/run_store.hpp"

namespace zufra {
namespace detail {
namespace {

// Writes ranks[i] = the number of columns c with c < endpoint(run i), or
// c <= endpoint(run i) when `inclusive`: one radix sort of the endpoints,
// then a linear merge with the sorted columns. Borrows keys_a, values_a and
// the scratch arrays.
template <class Endpoint>
void rank_endpoints(std::span<const HorizontalRun> horizontal, std::size_t column_count,
                    Endpoint endpoint, bool inclusive, std::span<std::uint32_t> ranks) {
  Workspace& ws = workspace();
  const std::size_t n = horizontal.size();
  const std::span keys(ws.keys_a.data(), n);
  const std::span values(ws.values_a.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = order_key(endpoint(horizontal[i]));
    values[i] = static_cast<std::uint32_t>(i);
  }
  radix_sort(keys, values, {ws.scratch_keys.data(), n}, {ws.scratch_values.data(), n});
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (; j < column_count; ++j) {
      const std::uint64_t column = order_key(ws.columns[j]);
      if (inclusive ? column > keys[i] : column >= keys[i]) break;
    }
    ranks[values[i]] = static_cast<std::uint32_t>(j);
  }
}

// The sweep both entries share. Calls per_run(i, low, high, active,
// columns) for each horizontal run i, in store order, when `active` holds
// exactly the ranks of the columns whose vertical runs cover that run's
// row; `columns` are the distinct vertical columns, ascending, and
// [low, high) the ranks of those within run i's columns.
// Precondition: both stores merged. Calls nothing when either is empty.
template <class PerRun>
void sweep(std::span<const HorizontalRun> horizontal, std::span<const VerticalRun> vertical,
           PerRun per_run) {
  assert(horizontal.size() <= store_capacity && vertical.size() <= store_capacity);
  assert(is_merged(horizontal) && is_merged(vertical));
  if (horizontal.empty() || vertical.empty()) return;
  Workspace& ws = workspace();

  // The vertical store is in column order, so its distinct columns, and each
  // run's column rank, come out of a pass in store order.
  std::size_t column_count = 0;
  for (const VerticalRun& v : vertical) {
    if (column_count == 0 || ws.columns[column_count - 1] != v.column) {
      ws.columns[column_count++] = v.column;
    }
  }
  // Ranking borrows keys_a and values_a, so it goes before the events.
  rank_endpoints(
      horizontal, column_count, [](const HorizontalRun& h) { return h.first_column; }, false,
      ws.low_rank);
  rank_endpoints(
      horizontal, column_count, [](const HorizontalRun& h) { return h.last_column; }, true,
      ws.high_rank);

  // Events: each vertical run enters the sweep at its first row and leaves
  // after its last, carrying the rank of its column.
  const std::size_t m = vertical.size();
  const std::span enter_rows(ws.keys_a.data(), m);
  const std::span enter_columns(ws.values_a.data(), m);
  const std::span leave_rows(ws.keys_b.data(), m);
  const std::span leave_columns(ws.values_b.data(), m);
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const VerticalRun& v = vertical[i];
    if (i != 0 && v.column != vertical[i - 1].column) ++rank;
    enter_rows[i] = order_key(v.first_row);
    enter_columns[i] = rank;
    leave_rows[i] = order_key(v.last_row);
    leave_columns[i] = rank;
  }
  const std::span scratch_keys(ws.scratch_keys.data(), m);
  const std::span scratch_values(ws.scratch_values.data(), m);
  radix_sort(enter_rows, enter_columns, scratch_keys, scratch_values);
  radix_sort(leave_rows, leave_columns, scratch_keys, scratch_values);

  // Sweep the rows in the horizontal store's order. Each vertical run toggles
  // its column when the sweep reaches its first row and again once it has
  // passed its last; merged runs of one column are disjoint, so when a row
  // is queried a column's toggles have left it on exactly when one of its
  // runs covers that row, in whatever order they came (an empty run toggles
  // twice). An empty horizontal run has high == low.
  ActiveColumns active(ws.active_bits, ws.active_counts, column_count);
  std::size_t entered = 0;
  std::size_t left = 0;
  for (std::size_t i = 0; i < horizontal.size(); ++i) {
    const std::uint64_t row = order_key(horizontal[i].row);
    while (entered < m && enter_rows[entered] <= row) active.toggle(enter_columns[entered++]);
    while (left < m && leave_rows[left] < row) active.toggle(leave_columns[left++]);
    per_run(i, ws.low_rank[i], ws.high_rank[i], std::as_const(active),
            std::span<const Coordinate>(ws.columns.data(), column_count));
  }
}

}  // namespace

// The count of count_crossings, for one instruction set: the sweep and its
// popcounts are inlined, so each variant compiles them with its own.
[[gnu::always_inline]] inline CellCount count_by_sweep(std::span<const HorizontalRun> horizontal,
                                                       std::span<const VerticalRun> vertical) {
  CellCount crossings = 0;
  sweep(horizontal, vertical,
        [&](std::size_t, std::uint32_t low, std::uint32_t high, const ActiveColumns& active,
            std::span<const Coordinate>) { crossings += active.count(low, high); });
  return crossings;
}

CellCount count_crossings_baseline(std::span<const HorizontalRun> horizontal,
                                   std::span<const VerticalRun> vertical) {
  return count_by_sweep(horizontal, vertical);
}

#if ZUFRA_POPCNT_VARIANT
[[gnu::target("popcnt"), gnu::flatten]] CellCount count_crossings_popcnt(
    std::span<const HorizontalRun> horizontal, std::span<const VerticalRun> vertical) {
  return count_by_sweep(horizontal, vertical);
}
#endif

}  // namespace detail

CellCount count_crossings(std::span<const HorizontalRun> horizontal,
                          std::span<const VerticalRun> vertical) {
#if ZUFRA_POPCNT_VARIANT
  // The x86-64 baseline has no popcnt instruction, so std::popcount is a
  // library call there; the processor is asked once.
  static const bool has_popcnt = __builtin_cpu_supports("popcnt");
  if (has_popcnt) return detail::count_crossings_popcnt(horizontal, vertical);
#endif
  return detail::count_crossings_baseline(horizontal, vertical);
}

std::optional<Coordinate> CrossingRow::next(Coordinate x) const {
  // The first rank within the run whose column is at or after x.
  const auto begin = columns_.begin() + static_cast<std::ptrdiff_t>(low_);
  const auto end = columns_.begin() + static_cast<std::ptrdiff_t>(high_);
  const auto rank = static_cast<std::size_t>(std::lower_bound(begin, end, x) - columns_.begin());
  if (rank >= high_) return std::nullopt;
  const std::size_t found = active_.next_active(rank);
  if (found >= high_) return std::nullopt;
  return columns_[found];
}

void for_each_crossing_row(std::span<const HorizontalRun> horizontal,
                           std::span<const VerticalRun> vertical,
                           const std::function<void(const CrossingRow&)>& visit) {
  detail::sweep(horizontal, vertical,
                [&](std::size_t i, std::uint32_t low, std::uint32_t high,
                    const detail::ActiveColumns& active, std::span<const Coordinate> columns) {
                  if (low < high) visit(CrossingRow(horizontal[i], columns, low, high, active));
                });
}

}  // namespace zufra
