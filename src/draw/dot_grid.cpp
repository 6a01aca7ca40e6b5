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

// Prefix sums over 0 .. size - 1 with point updates, in wrapping unsigned
// arithmetic (so that -1 is an addend).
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
  std::vector<CellCount> tree_;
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

// The index of the first of sorted[from .. to - 1] above `value` (`to`
// where none is): a search without branches on the comparisons, which a
// sweep's scattered queries would mispredict half the time.
std::size_t first_above(const std::vector<Coordinate>& sorted, std::size_t from, std::size_t to,
                        Coordinate value) {
  if (from == to) return from;
  const Coordinate* base = sorted.data() + from;
  std::size_t n = to - from;
  while (n > 1) {
    const std::size_t half = n / 2;
    base += static_cast<std::size_t>(base[half - 1] <= value) * half;
    n -= half;
  }
  return static_cast<std::size_t>(base - sorted.data()) + (*base <= value ? 1 : 0);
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

// A vertical run's start or end row, its index and its dot column (kept
// here so that the sweep, which takes events by row, reads no run).
struct Event {
  Coordinate row;
  std::uint32_t run;
  std::uint32_t dot_column;
};

// Sorts by row, least significant 11 bits first, over only the bits in
// which the rows differ; stable, so equal rows keep their order.
void sort_by_row(std::vector<Event>& events) {
  if (events.size() < 2) return;
  const auto [low, high] = std::minmax_element(
      events.begin(), events.end(), [](const Event& a, const Event& b) { return a.row < b.row; });
  const Coordinate base = low->row;
  const auto span = static_cast<std::uint64_t>(high->row - base);
  std::vector<Event> other(events.size());
  constexpr unsigned digit_bits = 11;
  constexpr std::size_t digits = std::size_t{1} << digit_bits;
  for (unsigned shift = 0; shift < 64 && (span >> shift) != 0; shift += digit_bits) {
    std::vector<std::size_t> place(digits + 1, 0);
    const auto digit = [&](const Event& e) {
      return static_cast<std::size_t>((static_cast<std::uint64_t>(e.row - base) >> shift) &
                                      (digits - 1));
    };
    for (const Event& e : events) ++place[digit(e) + 1];
    for (std::size_t d = 1; d <= digits; ++d) place[d] += place[d - 1];
    for (const Event& e : events) other[place[digit(e)]++] = e;
    events.swap(other);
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

DotCounts count_dots(const DotFrame& given, std::span<const HorizontalRun> horizontal,
                     std::span<const VerticalRun> vertical) {
  const FastFrame frame(given);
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
  // its rank by column. Its events are sorted as (row, index) pairs, which
  // keeps the sort's reads in one array.
  std::vector<Event> starts;
  std::vector<Event> ends;
  std::vector<Coordinate> run_columns;  // the column of each vertical run, for the searches
  starts.reserve(vertical.size());
  ends.reserve(vertical.size());
  run_columns.reserve(vertical.size());
  for (std::uint32_t i = 0; i < vertical.size(); ++i) {
    run_columns.push_back(vertical[i].column);
    if (vertical[i].first_row > vertical[i].last_row) continue;
    const auto c = static_cast<std::uint32_t>(frame.column_of(vertical[i].column));
    starts.push_back({vertical[i].first_row, i, c});
    ends.push_back({vertical[i].last_row, i, c});
  }
  sort_by_row(starts);
  sort_by_row(ends);
  // The runs of dot column c are those from boundary[c] to boundary[c + 1],
  // so a search for a column stays within its dot's runs.
  std::vector<std::size_t> boundary(columns + 1, run_columns.size());
  for (std::size_t c = 0, i = 0; c <= columns; ++c) {
    const Coordinate first = frame.x_of(static_cast<std::int64_t>(c));
    while (i < run_columns.size() && run_columns[i] < first) ++i;
    boundary[c] = i;
  }
  // 1 for each run covering the sweep's row: a tree per dot column, over its
  // own runs, so that a query reads a few kilobytes, not the whole store.
  std::vector<std::uint32_t> active(vertical.size() + columns, 0);
  const auto active_add = [&](std::size_t c, std::size_t run, std::uint32_t delta) {
    std::uint32_t* tree = active.data() + boundary[c] + c;
    const std::size_t size = boundary[c + 1] - boundary[c] + 1;
    for (std::size_t i = run - boundary[c] + 1; i < size; i += i & (0 - i)) tree[i] += delta;
  };
  // Active runs among the first `end` of dot column c's.
  const auto active_prefix = [&](std::size_t c, std::size_t end) {
    const std::uint32_t* tree = active.data() + boundary[c] + c;
    std::uint32_t sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (0 - i)) sum += tree[i];
    return CellCount{sum};
  };
  Fenwick covered(columns + 1);  // differences: a dot row's whole covers of a column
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
  // Active runs of dot column c left of `column`, which lies in c.
  const auto active_left_of = [&](std::size_t c, Coordinate column) {
    return active_prefix(
        c, first_above(run_columns, boundary[c], boundary[c + 1], column - 1) - boundary[c]);
  };
  const auto toggle = [&](const Event& e, CellCount delta) {
    const std::size_t c = e.dot_column;
    settle(c);
    active_in[c] += delta;
    active_add(c, e.run, static_cast<std::uint32_t>(delta));
  };

  std::size_t next_start = 0;
  std::size_t next_end = 0;
  std::size_t next_run = 0;
  constexpr Coordinate none = std::numeric_limits<Coordinate>::max();
  for (;;) {
    const Coordinate start_row = next_start < starts.size() ? starts[next_start].row : none;
    const Coordinate run_row = next_run < horizontal.size() ? horizontal[next_run].row : none;
    const Coordinate end_row = next_end < ends.size() ? ends[next_end].row : none;
    const Coordinate row = std::min({start_row, run_row, end_row});
    if (row == none) break;
    if (const std::int64_t row_dot = frame.row_of(row); row_dot != dot_row) {
      finish_dot_row();
      dot_row = row_dot;
    }
    // Runs ending on a row stay active through it: starts, then the row's
    // horizontal runs, then ends.
    for (; next_start < starts.size() && starts[next_start].row == row;) {
      toggle(starts[next_start++], 1);
    }
    for (; next_run < horizontal.size() && horizontal[next_run].row == row; ++next_run) {
      const HorizontalRun& h = horizontal[next_run];
      if (h.first_column > h.last_column) continue;
      const std::int64_t from = frame.column_of(h.first_column);
      const std::int64_t to = frame.column_of(h.last_column);
      const auto at = [&](std::int64_t c) {
        return static_cast<std::size_t>(frame.index(c, dot_row));
      };
      const auto first = static_cast<std::size_t>(from);
      const auto last = static_cast<std::size_t>(to);
      if (from == to) {
        counts.crossings[at(from)] +=
            active_left_of(last, h.last_column + 1) - active_left_of(first, h.first_column);
        continue;
      }
      counts.crossings[at(from)] += active_in[first] - active_left_of(first, h.first_column);
      counts.crossings[at(to)] += active_left_of(last, h.last_column + 1);
      if (to > from + 1) {
        covered.add(static_cast<std::size_t>(from + 1), 1);
        covered.add(static_cast<std::size_t>(to), CellCount{0} - 1);
        covers_pending = true;
      }
    }
    for (; next_end < ends.size() && ends[next_end].row == row;) {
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
