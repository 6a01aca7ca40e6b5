#include "count/count.hpp"

#include "count/crossings.hpp"
#include "count/detail/merge.hpp"
#include "count/detail/sort.hpp"

namespace zufra {

namespace {

// Sorts and merges each store, the vertical one first; their cells.
CellCount merge_stores(RunStores& stores, CountMemory& memory) {
  memory.pages = stores.pages;
  detail::Workspace& ws = memory;
  // Each store merged right after its sort, while its runs are still in
  // the cache; the merges sum the cells.
  sort_runs(stores.vertical.runs(), ws);
  const CellCount vertical = merge_store(stores.vertical);
  sort_runs(stores.horizontal.runs(), ws);
  return vertical + merge_store(stores.horizontal);
}

}  // namespace

WalkCount count_walk(RunStores& stores, CountMemory& memory) {
  const CellCount cells = merge_stores(stores, memory);
  const CellCount crossings =
      count_crossings(stores.horizontal.runs(), stores.vertical.runs(), memory);
  return {cells - crossings, crossings};
}

WalkCount count_walk(RunStores& stores, CountMemory& memory,
                     std::optional<PreparedSweep>& prepared) {
  prepared.reset();
  const CellCount cells = merge_stores(stores, memory);
  const std::span<const HorizontalRun> horizontal = stores.horizontal.runs();
  const std::span<const VerticalRun> vertical = stores.vertical.runs();
  if (horizontal.empty() || vertical.empty()) return {cells, 0};
  prepared.emplace(
      PreparedSweep{horizontal, vertical, detail::prepare_sweep(horizontal, vertical, memory)});
  const CellCount crossings = count_crossings(*prepared, memory);
  return {cells - crossings, crossings};
}

}  // namespace zufra
