#include "draw/detail/dot_grid.hpp"

#include <algorithm>
#include <cassert>

#include "count/crossings.hpp"
#include "draw/detail/fenwick.hpp"
#include "draw/detail/ticks.hpp"

namespace zufra {
namespace {

// The first multiple of `step` at or below `value` (step > 0).
Coordinate multiple_at_or_below(Coordinate value, std::int64_t step) {
  const Coordinate remainder = value % step;
  return remainder < 0 ? value - remainder - step : value - remainder;
}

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

// The frame, with its divisions by per_dot done by a multiplication: exact
// for the offsets of a frame (below 2^53), after a correction of one.
class FastFrame : public DotFrame {
 public:
  explicit FastFrame(const DotFrame& frame)
      : DotFrame(frame), inverse_(1.0 / static_cast<double>(frame.per_dot)) {}
  std::int64_t column_of(Coordinate x) const { return dots_in(x - x_low); }
  std::int64_t row_of(Coordinate y) const { return dots_in(y - y_low); }

 private:
  std::int64_t dots_in(std::int64_t cells) const {
    auto q = static_cast<std::int64_t>(static_cast<double>(cells) * inverse_);
    if (q * per_dot > cells) --q;
    if ((q + 1) * per_dot <= cells) ++q;
    return q;
  }
  double inverse_;
};

// The crossings of each dot, from the count's row sweep. A horizontal
// run's two end dots count the active runs within their columns; the dots
// between are wholly covered, so each adds the active runs of its dot
// column. Those change only at the vertical runs' toggles, so a column is
// settled only then and when a dot row ends, from a Fenwick tree of how
// often each column was covered since.
class DotCrossings final : public RowSweepObserver {
 public:
  DotCrossings(const FastFrame& frame, std::span<const HorizontalRun> horizontal,
               std::span<const VerticalRun> vertical, std::vector<CellCount>& crossings)
      : frame_(frame),
        horizontal_(horizontal),
        crossings_(crossings),
        columns_(static_cast<std::size_t>(frame.columns)),
        dot_column_(vertical.size()),
        boundary_(columns_ + 1),
        covered_tree_(columns_ + 2, 0),
        covered_(covered_tree_.data(), columns_ + 1),
        active_in_(columns_, 0),
        settled_(columns_, 0) {
    // The vertical store is in column order: the runs of dot column c are
    // those from boundary_[c] to boundary_[c + 1].
    for (std::size_t c = 0, i = 0; c <= columns_; ++c) {
      const Coordinate first = frame.x_of(static_cast<std::int64_t>(c));
      while (i < vertical.size() && vertical[i].column < first) ++i;
      boundary_[c] = i;
    }
    for (std::size_t j = 0; j < vertical.size(); ++j) {
      dot_column_[j] = static_cast<std::uint32_t>(frame.column_of(vertical[j].column));
    }
  }

  void toggling(std::size_t j, bool entering) override {
    const std::size_t c = dot_column_[j];
    settle(c);
    active_in_[c] += entering ? 1 : CellCount{0} - 1;
  }

  void at_run(std::size_t i, std::size_t low, std::size_t high, const ActiveRuns& active) override {
    const HorizontalRun& h = horizontal_[i];
    if (const std::int64_t row_dot = frame_.row_of(h.row); row_dot != dot_row_) {
      finish_dot_row();
      dot_row_ = row_dot;
    }
    if (h.first_column > h.last_column) return;
    const std::int64_t from = frame_.column_of(h.first_column);
    const std::int64_t to = frame_.column_of(h.last_column);
    if (from == to) {
      crossings_[at(from)] += active.count(low, high);
      return;
    }
    crossings_[at(from)] += active.count(low, boundary_[static_cast<std::size_t>(from) + 1]);
    crossings_[at(to)] += active.count(boundary_[static_cast<std::size_t>(to)], high);
    if (to > from + 1) {
      covered_.add(static_cast<std::size_t>(from + 1), 1);
      covered_.add(static_cast<std::size_t>(to), CellCount{0} - 1);
      covers_pending_ = true;
    }
  }

  // Settles what the last dot row left.
  void finish_dot_row() {
    if (!covers_pending_) return;
    for (std::size_t c = 0; c < columns_; ++c) settle(c);
    std::fill(covered_tree_.begin(), covered_tree_.end(), 0);
    std::fill(settled_.begin(), settled_.end(), 0);
    covers_pending_ = false;
  }

 private:
  std::size_t at(std::int64_t column) const {
    return static_cast<std::size_t>(frame_.index(column, dot_row_));
  }
  // Counts column c's crossings since it was last settled: its active runs
  // times the covers since.
  void settle(std::size_t c) {
    const CellCount covers = covered_.prefix(c + 1);
    if (covers == settled_[c]) return;
    crossings_[at(static_cast<std::int64_t>(c))] += active_in_[c] * (covers - settled_[c]);
    settled_[c] = covers;
  }

  const FastFrame& frame_;
  std::span<const HorizontalRun> horizontal_;
  std::vector<CellCount>& crossings_;
  std::size_t columns_;
  // The dot column of each vertical run, read at its toggles in the order
  // of their rows: a quarter of the runs' size, where they would be read
  // from all over the store.
  std::vector<std::uint32_t> dot_column_;
  std::vector<std::size_t> boundary_;
  // Differences of a dot row's whole covers of each dot column.
  std::vector<CellCount> covered_tree_;
  FenwickView<CellCount> covered_;
  std::vector<CellCount> active_in_;  // active runs per dot column
  std::vector<CellCount> settled_;    // covers of each column already counted
  std::int64_t dot_row_ = 0;          // the dot row that covered_ is about
  bool covers_pending_ = false;
};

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

DotCounts count_dots(const DotFrame& given, std::span<const HorizontalRun> horizontal,
                     std::span<const VerticalRun> vertical, CountMemory& memory,
                     const PreparedSweep* prepared) {
  const FastFrame frame(given);
  const auto dots = static_cast<std::size_t>(frame.dots());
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

  DotCrossings crossings(frame, horizontal, vertical, counts.crossings);
  if (prepared != nullptr) {
    assert(prepared->horizontal.data() == horizontal.data() &&
           prepared->horizontal.size() == horizontal.size() &&
           prepared->vertical.data() == vertical.data() &&
           prepared->vertical.size() == vertical.size());
    sweep_rows(*prepared, memory, crossings);
  } else {
    sweep_rows(horizontal, vertical, memory, crossings);
  }
  crossings.finish_dot_row();

  for (std::size_t i = 0; i < dots; ++i) {
    assert(counts.crossings[i] <= counts.entered[i]);
    counts.entered[i] -= counts.crossings[i];
  }
  return counts;
}

}  // namespace zufra
