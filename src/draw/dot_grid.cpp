#include "draw/dot_grid.hpp"

#include <algorithm>
#include <cassert>
#include <limits>
#include <numeric>

#include "draw/ticks.hpp"

namespace zufra {
namespace {

// The first multiple of `step` at or below `value` (step > 0).
Coordinate multiple_at_or_below(Coordinate value, std::int64_t step) {
  const Coordinate remainder = value % step;
  return remainder < 0 ? value - remainder - step : value - remainder;
}

// Prefix sums over 0 .. size - 1 with point updates.
class Fenwick {
 public:
  explicit Fenwick(std::size_t size) : tree_(size + 1, 0) {}
  void add(std::size_t at, CellCount delta) {
    for (std::size_t i = at + 1; i < tree_.size(); i += i & (0 - i)) tree_[i] += delta;
  }
  // The sum over 0 .. end - 1.
  CellCount prefix(std::size_t end) const {
    CellCount sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (0 - i)) sum += tree_[i];
    return sum;
  }
  void clear() { std::fill(tree_.begin(), tree_.end(), 0); }

 private:
  std::vector<CellCount> tree_;  // wrapping unsigned, so that -1 is an addend
};

// Adds a run's cells along one axis to a line of dots: `first` .. `last` in
// dots `from` .. `to`, the whole dots between through the difference line.
template <class Add>
void add_cells(Coordinate first, Coordinate last, std::int64_t from, std::int64_t to,
               Coordinate to_first_cell, std::int64_t per_dot, Add add_to_dot,
               std::vector<CellCount>& differences, std::int64_t line_start) {
  if (from == to) {
    add_to_dot(from, static_cast<CellCount>(last - first + 1));
    return;
  }
  add_to_dot(from, static_cast<CellCount>(to_first_cell + (from + 1) * per_dot - first));
  add_to_dot(to, static_cast<CellCount>(last - (to_first_cell + to * per_dot) + 1));
  if (to > from + 1) {
    differences[static_cast<std::size_t>(line_start + from + 1)] += static_cast<CellCount>(per_dot);
    differences[static_cast<std::size_t>(line_start + to)] -= static_cast<CellCount>(per_dot);
  }
}

}  // namespace

DotFrame frame_for(Coordinate x_low, Coordinate x_high, Coordinate y_low, Coordinate y_high,
                   std::int64_t max_side) {
  assert(x_low <= x_high && y_low <= y_high && max_side >= 2);
  const std::int64_t side = std::max(x_high - x_low, y_high - y_low) + 1;
  // No fewer cells a dot than side / max_side; aligning the low edges to a
  // multiple can add a dot, so the loop goes on from there.
  DotFrame frame;
  frame.per_dot = nice_ceil(std::max<std::int64_t>(1, (side + max_side - 1) / max_side));
  for (;;) {
    frame.x_low = multiple_at_or_below(x_low, frame.per_dot);
    frame.y_low = multiple_at_or_below(y_low, frame.per_dot);
    frame.columns = (x_high - frame.x_low) / frame.per_dot + 1;
    frame.rows = (y_high - frame.y_low) / frame.per_dot + 1;
    if (frame.columns <= max_side && frame.rows <= max_side) return frame;
    frame.per_dot = nice_ceil(frame.per_dot + 1);
  }
}

DotCounts count_dots(const DotFrame& frame, std::span<const HorizontalRun> horizontal,
                     std::span<const VerticalRun> vertical) {
  const auto dots = static_cast<std::size_t>(frame.dots());
  const auto columns = static_cast<std::size_t>(frame.columns);
  DotCounts counts;
  counts.entered.assign(dots, 0);
  counts.crossings.assign(dots, 0);

  // Cells of either store, in the dots at the runs' ends and, through one
  // difference line per row (horizontal) or column (vertical), between.
  std::vector<CellCount> row_differences(dots, 0);
  std::vector<CellCount> column_differences(dots, 0);  // column-major
  for (const HorizontalRun& h : horizontal) {
    if (h.first_column > h.last_column) continue;
    const std::int64_t r = frame.row_of(h.row);
    add_cells(
        h.first_column, h.last_column, frame.column_of(h.first_column),
        frame.column_of(h.last_column), frame.x_low, frame.per_dot,
        [&](std::int64_t c, CellCount n) {
          counts.entered[static_cast<std::size_t>(frame.index(c, r))] += n;
        },
        row_differences, r * frame.columns);
  }
  for (const VerticalRun& v : vertical) {
    if (v.first_row > v.last_row) continue;
    const std::int64_t c = frame.column_of(v.column);
    add_cells(
        v.first_row, v.last_row, frame.row_of(v.first_row), frame.row_of(v.last_row), frame.y_low,
        frame.per_dot,
        [&](std::int64_t r, CellCount n) {
          counts.entered[static_cast<std::size_t>(frame.index(c, r))] += n;
        },
        column_differences, c * frame.rows);
  }
  for (std::int64_t r = 0; r < frame.rows; ++r) {
    CellCount whole = 0;
    for (std::int64_t c = 0; c < frame.columns; ++c) {
      whole += row_differences[static_cast<std::size_t>(r * frame.columns + c)];
      counts.entered[static_cast<std::size_t>(frame.index(c, r))] += whole;
    }
  }
  for (std::int64_t c = 0; c < frame.columns; ++c) {
    CellCount whole = 0;
    for (std::int64_t r = 0; r < frame.rows; ++r) {
      whole += column_differences[static_cast<std::size_t>(c * frame.rows + r)];
      counts.entered[static_cast<std::size_t>(frame.index(c, r))] += whole;
    }
  }

  // The sweep. The vertical store is in column order, so a run's index is
  // its rank by column.
  std::vector<std::uint32_t> starts;
  for (std::uint32_t i = 0; i < vertical.size(); ++i) {
    if (vertical[i].first_row <= vertical[i].last_row) starts.push_back(i);
  }
  std::vector<std::uint32_t> ends = starts;
  std::sort(starts.begin(), starts.end(), [&](std::uint32_t a, std::uint32_t b) {
    return vertical[a].first_row < vertical[b].first_row;
  });
  std::sort(ends.begin(), ends.end(), [&](std::uint32_t a, std::uint32_t b) {
    return vertical[a].last_row < vertical[b].last_row;
  });
  Fenwick active(vertical.size());  // 1 for each run that covers the sweep's row
  Fenwick covered(columns + 1);     // differences: dot rows' whole covers of each column
  std::vector<CellCount> active_in(columns, 0);  // active runs per dot column
  std::vector<CellCount> settled(columns, 0);    // covers of each column already counted
  std::int64_t dot_row = 0;                      // the dot row that `covered` is about
  bool covers_pending = false;

  // Counts column c's crossings since it was last settled: its active runs
  // times the covers since.
  const auto settle = [&](std::size_t c) {
    const CellCount covers = covered.prefix(c + 1);
    if (covers == settled[c]) return;
    counts
        .crossings[static_cast<std::size_t>(frame.index(static_cast<std::int64_t>(c), dot_row))] +=
        active_in[c] * (covers - settled[c]);
    settled[c] = covers;
  };
  const auto finish_dot_row = [&] {
    if (!covers_pending) return;
    for (std::size_t c = 0; c < columns; ++c) settle(c);
    covered.clear();
    std::fill(settled.begin(), settled.end(), 0);
    covers_pending = false;
  };
  // Active runs with columns low .. high.
  const auto active_between = [&](Coordinate low, Coordinate high) {
    const auto first = std::partition_point(vertical.begin(), vertical.end(),
                                            [&](const VerticalRun& v) { return v.column < low; });
    const auto end = std::partition_point(first, vertical.end(),
                                          [&](const VerticalRun& v) { return v.column <= high; });
    return active.prefix(static_cast<std::size_t>(end - vertical.begin())) -
           active.prefix(static_cast<std::size_t>(first - vertical.begin()));
  };
  const auto toggle = [&](std::uint32_t i, CellCount delta) {
    const auto c = static_cast<std::size_t>(frame.column_of(vertical[i].column));
    settle(c);
    active_in[c] += delta;
    active.add(i, delta);
  };

  std::size_t next_start = 0;
  std::size_t next_end = 0;
  std::size_t next_run = 0;
  constexpr Coordinate none = std::numeric_limits<Coordinate>::max();
  for (;;) {
    const Coordinate start_row =
        next_start < starts.size() ? vertical[starts[next_start]].first_row : none;
    const Coordinate run_row = next_run < horizontal.size() ? horizontal[next_run].row : none;
    const Coordinate end_row = next_end < ends.size() ? vertical[ends[next_end]].last_row : none;
    const Coordinate row = std::min({start_row, run_row, end_row});
    if (row == none) break;
    // Runs ending on a row stay active through it: starts, then the row's
    // horizontal runs, then ends.
    if (start_row == row) {
      if (frame.row_of(row) != dot_row) finish_dot_row();
      for (; next_start < starts.size() && vertical[starts[next_start]].first_row == row;) {
        toggle(starts[next_start++], 1);
      }
    }
    for (; next_run < horizontal.size() && horizontal[next_run].row == row; ++next_run) {
      const HorizontalRun& h = horizontal[next_run];
      if (h.first_column > h.last_column) continue;
      if (frame.row_of(row) != dot_row) finish_dot_row();
      dot_row = frame.row_of(row);
      const std::int64_t from = frame.column_of(h.first_column);
      const std::int64_t to = frame.column_of(h.last_column);
      const auto at = [&](std::int64_t c) {
        return static_cast<std::size_t>(frame.index(c, dot_row));
      };
      if (from == to) {
        counts.crossings[at(from)] += active_between(h.first_column, h.last_column);
        continue;
      }
      counts.crossings[at(from)] += active_between(h.first_column, frame.x_of(from + 1) - 1);
      counts.crossings[at(to)] += active_between(frame.x_of(to), h.last_column);
      if (to > from + 1) {
        covered.add(static_cast<std::size_t>(from + 1), 1);
        covered.add(static_cast<std::size_t>(to), CellCount{0} - 1);
        covers_pending = true;
      }
    }
    for (; next_end < ends.size() && vertical[ends[next_end]].last_row == row;) {
      toggle(ends[next_end++], CellCount{0} - 1);
    }
  }
  finish_dot_row();

  for (std::size_t i = 0; i < dots; ++i) {
    assert(counts.crossings[i] <= counts.entered[i]);
    counts.entered[i] -= counts.crossings[i];
  }
  return counts;
}

}  // namespace zufra
