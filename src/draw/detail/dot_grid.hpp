#pragma once
// A walk's cells gathered into square dots of k x k cells: for every dot,
// exactly how many of its cells were entered and how many are crossings.

#include <cstdint>
#include <span>
#include <vector>

#include "count/memory.hpp"
#include "runs/run.hpp"

namespace zufra {

struct PreparedSweep;

// Dots of per_dot x per_dot cells, `columns` x `rows` of them, from the cell
// (x_low, y_low): dot (c, r) holds the cells x_low + c * per_dot .. x_low +
// (c + 1) * per_dot - 1, and the same for y. Row 0 is the lowest.
struct DotFrame {
  Coordinate x_low = 0;
  Coordinate y_low = 0;
  std::int64_t per_dot = 1;
  std::int64_t columns = 1;
  std::int64_t rows = 1;

  // The dot column or row of a cell inside the frame.
  std::int64_t column_of(Coordinate x) const { return (x - x_low) / per_dot; }
  std::int64_t row_of(Coordinate y) const { return (y - y_low) / per_dot; }
  // The first cell of a dot column or row.
  Coordinate x_of(std::int64_t column) const { return x_low + column * per_dot; }
  Coordinate y_of(std::int64_t row) const { return y_low + row * per_dot; }
  std::int64_t dots() const { return columns * rows; }
  std::int64_t index(std::int64_t column, std::int64_t row) const { return row * columns + column; }
};

// The frame of the fewest cells per dot, that number being 1, 2 or 5 x 10^k,
// with dot edges on its multiples, that holds the cells x_low .. x_high,
// y_low .. y_high in at most `max_side` dots each way. The span of either
// axis must be below 2^62; max_side at least 2.
DotFrame frame_for(Coordinate x_low, Coordinate x_high, Coordinate y_low, Coordinate y_high,
                   std::int64_t max_side);

// Per dot, in frame.index order.
struct DotCounts {
  std::vector<CellCount> entered;    // cells entered by some move
  std::vector<CellCount> crossings;  // cells entered by a horizontal and a vertical move
};

// Exact counts for merged stores (as count_walk leaves them) whose cells all
// lie in `frame`. The crossings come from the count's row sweep
// (sweep_rows, in `memory`; over `prepared`, the count's own preparation
// of these stores, where not null), in which each vertical run is active from its first row to
// its last. A horizontal run's two end dots count the active runs within
// their columns; the dots between are wholly covered, so each adds the
// active count of its dot column. Those counts change only at the vertical
// runs' toggles, so a column is settled only then and when a dot row ends,
// from a Fenwick tree of how often each column was covered since. Cost:
// the sweep's, O(H + V) steps of a fixed handful each after its
// preparation, plus O((V + H) log columns + dots), whatever the number of
// crossings and wherever the ends fall.
DotCounts count_dots(const DotFrame& frame, std::span<const HorizontalRun> horizontal,
                     std::span<const VerticalRun> vertical, CountMemory& memory,
                     const PreparedSweep* prepared = nullptr);

}  // namespace zufra
