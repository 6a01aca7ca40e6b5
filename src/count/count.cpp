#include "count/count.hpp"

#include "count/crossings.hpp"
#include "count/merge.hpp"
#include "count/sort.hpp"

namespace zufra {

CellCount run_cells(const RunStores& stores) {
  CellCount total = 0;
  for (const HorizontalRun& run : stores.horizontal.runs()) total += run_length(run);
  for (const VerticalRun& run : stores.vertical.runs()) total += run_length(run);
  return total;
}

CellCount count_walk(RunStores& stores) {
  // Each store merged right after its sort, while its runs are still in
  // the cache; the merges sum the cells.
  sort_runs(stores.vertical.runs());
  const CellCount vertical = merge_store(stores.vertical);
  sort_runs(stores.horizontal.runs());
  const CellCount horizontal = merge_store(stores.horizontal);
  return vertical + horizontal - count_crossings(stores.horizontal.runs(), stores.vertical.runs());
}

}  // namespace zufra
