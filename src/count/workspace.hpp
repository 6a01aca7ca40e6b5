#pragma once
// Working memory of the counting phases, sized for full stores. The phases
// run one after another, so the sort borrows the arrays the crossing count
// fills later. Static (about 15 MB), touched only as far as the runs reach;
// not reentrant.

#include <array>
#include <cstdint>

#include "count/active_columns.hpp"
#include "runs/run.hpp"
#include "runs/run_store.hpp"

namespace zufra::detail {

struct Workspace {
  std::array<Coordinate, store_capacity> columns;  // distinct vertical columns, ascending
  std::array<std::uint64_t, ActiveColumns::words_for(store_capacity)> active_bits;
  std::array<std::uint32_t, ActiveColumns::words_for(store_capacity) + 1> active_counts;
  // Per horizontal run: how many distinct columns lie left of its first
  // column, and how many lie at or left of its last.
  std::array<std::uint32_t, store_capacity> low_rank;
  std::array<std::uint32_t, store_capacity> high_rank;
  // Vertical runs by first row (enter) and by last row (leave), each with the
  // rank of its column.
  std::array<std::uint64_t, store_capacity> enter_keys;
  std::array<std::uint32_t, store_capacity> enter_values;
  std::array<std::uint64_t, store_capacity> leave_keys;
  std::array<std::uint32_t, store_capacity> leave_values;
  std::array<std::uint64_t, store_capacity> scratch_keys;
  std::array<std::uint32_t, store_capacity> scratch_values;
};

Workspace& workspace();

}  // namespace zufra::detail
