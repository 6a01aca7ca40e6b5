#include "count/count.hpp"

#include "count/crossings.hpp"
#include "count/detail/merge.hpp"
#include "count/detail/sort.hpp"

namespace zufra {

WalkCount count_walk(RunStores& stores, CountMemory& memory) {
  memory.pages = stores.pages;
  detail::Workspace& ws = memory;
  // Each store merged right after its sort, while its runs are still in
  // the cache; the merges sum the cells.
  sort_runs(stores.vertical.runs(), ws);
  const CellCount vertical = merge_store(stores.vertical);
  sort_runs(stores.horizontal.runs(), ws);
  const CellCount horizontal = merge_store(stores.horizontal);
  const CellCount crossings =
      count_crossings(stores.horizontal.runs(), stores.vertical.runs(), memory);
  return {vertical + horizontal - crossings, crossings};
}

}  // namespace zufra
