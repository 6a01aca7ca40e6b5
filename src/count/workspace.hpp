#pragma once
// Working memory of the counting phases, sized for full stores: static
// (about 15 MB), touched only as far as the runs reach; not reentrant.
//
// The phases run one after another and each leaves nothing behind in the
// arrays it borrows, so they share them. Which phase uses which array:
//
// | array                  | sort_runs            | rank endpoints       | events and sweep |
// |------------------------|----------------------|----------------------|-------------------------|
// | keys_a, values_a       | run keys, indices    | endpoint keys, index | first rows, column rank
// | | keys_b                 | firsts (wide ranges) |                      | last rows | | values_b
// |                      |                      | column rank             | | scratch_keys, _values
// | radix scratch; lasts | radix scratch        | radix scratch           | | columns | | distinct
// columns     |                         | | low_rank, high_rank    |                      | written
// | read                    | | active_bits, _counts   |                      | | active columns |

#include <array>
#include <cstdint>

#include "count/active_columns.hpp"
#include "runs/run.hpp"
#include "runs/run_store.hpp"

namespace zufra::detail {

struct Workspace {
  std::array<std::uint64_t, store_capacity> keys_a;
  std::array<std::uint32_t, store_capacity> values_a;
  std::array<std::uint64_t, store_capacity> keys_b;
  std::array<std::uint32_t, store_capacity> values_b;
  std::array<std::uint64_t, store_capacity> scratch_keys;
  std::array<std::uint32_t, store_capacity> scratch_values;
  std::array<Coordinate, store_capacity> columns;  // distinct vertical columns, ascending
  // Per horizontal run: how many distinct columns lie left of its first
  // column, and how many lie at or left of its last.
  std::array<std::uint32_t, store_capacity> low_rank;
  std::array<std::uint32_t, store_capacity> high_rank;
  std::array<std::uint64_t, ActiveColumns::words_for(store_capacity)> active_bits;
  std::array<std::uint32_t, ActiveColumns::words_for(store_capacity) + 1> active_counts;
};

Workspace& workspace();

}  // namespace zufra::detail
