#include "draw/dot_grid.hpp"

#include <algorithm>
#include <cassert>
#include <limits>
#include <numeric>

#include "count/active_columns.hpp"
#include "draw/fenwick.hpp"
#include "draw/ticks.hpp"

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

// A vertical run's start or end row, its index and its dot column (kept
// here so that the sweep, which takes events by row, reads no run); or a
// horizontal run's end column and its place among the ends.
struct Keyed {
  Coordinate key;
  std::uint32_t index;
  std::uint32_t dot_column;
};

// Sorts by key, least significant 11 bits first, over only the bits in
// which the keys differ; stable, so equal keys keep their order. O(n) per
// 11 bits of the keys' span.
void sort_by_key(std::vector<Keyed>& items) {
  if (items.size() < 2) return;
  const auto [low, high] = std::minmax_element(
      items.begin(), items.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  const Coordinate base = low->key;
  const auto span = static_cast<std::uint64_t>(high->key - base);
  std::vector<Keyed> other(items.size());
  constexpr unsigned digit_bits = 11;
  constexpr std::size_t digits = std::size_t{1} << digit_bits;
  for (unsigned shift = 0; shift < 64 && (span >> shift) != 0; shift += digit_bits) {
    std::vector<std::size_t> place(digits + 1, 0);
    const auto digit = [&](const Keyed& e) {
      return static_cast<std::size_t>((static_cast<std::uint64_t>(e.key - base) >> shift) &
                                      (digits - 1));
    };
    for (const Keyed& e : items) ++place[digit(e) + 1];
    for (std::size_t d = 1; d <= digits; ++d) place[d] += place[d - 1];
    for (const Keyed& e : items) other[place[digit(e)]++] = e;
    items.swap(other);
  }
}

// Per horizontal run i, ranks[2i]: the vertical runs whose column is below
// its first column, and ranks[2i + 1]: those at most its last. One sort of
// the ends and one merge with the vertical store, which is in column order.
std::vector<std::uint32_t> rank_ends(std::span<const HorizontalRun> horizontal,
                                     std::span<const VerticalRun> vertical) {
  std::vector<Keyed> ends;
  ends.reserve(2 * horizontal.size());
  for (std::uint32_t i = 0; i < horizontal.size(); ++i) {
    ends.push_back({horizontal[i].first_column, 2 * i, 0});
    // "At most last" is "below last + 1"; merged runs end below the limit.
    ends.push_back({horizontal[i].last_column + 1, 2 * i + 1, 0});
  }
  sort_by_key(ends);
  std::vector<std::uint32_t> ranks(ends.size());
  std::size_t below = 0;
  for (const Keyed& e : ends) {
    while (below < vertical.size() && vertical[below].column < e.key) ++below;
    ranks[e.index] = static_cast<std::uint32_t>(below);
  }
  return ranks;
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
  // its rank by column, and the active runs are a set of indices.
  std::vector<Keyed> starts;
  std::vector<Keyed> ends;
  starts.reserve(vertical.size());
  ends.reserve(vertical.size());
  for (std::uint32_t i = 0; i < vertical.size(); ++i) {
    if (vertical[i].first_row > vertical[i].last_row) continue;
    const auto c = static_cast<std::uint32_t>(frame.column_of(vertical[i].column));
    starts.push_back({vertical[i].first_row, i, c});
    ends.push_back({vertical[i].last_row, i, c});
  }
  sort_by_key(starts);
  sort_by_key(ends);
  const std::vector<std::uint32_t> ranks = rank_ends(horizontal, vertical);
  // The runs of dot column c are those from boundary[c] to boundary[c + 1].
  std::vector<std::size_t> boundary(columns + 1, vertical.size());
  for (std::size_t c = 0, i = 0; c <= columns; ++c) {
    const Coordinate first = frame.x_of(static_cast<std::int64_t>(c));
    while (i < vertical.size() && vertical[i].column < first) ++i;
    boundary[c] = i;
  }
  // The runs covering the sweep's row: a toggle and a count each a fixed
  // handful of steps (see ActiveColumns), so that a horizontal run costs
  // the same wherever its ends fall.
  const std::size_t run_count = vertical.size();
  std::vector<std::uint64_t> bits(detail::ActiveColumns::words_for(run_count));
  std::vector<std::uint16_t> word_counts(detail::ActiveColumns::words_for(run_count));
  std::vector<std::uint16_t> block_counts(detail::ActiveColumns::blocks_for(run_count));
  std::vector<std::uint32_t> group_counts(detail::ActiveColumns::group_counts_for(run_count));
  detail::ActiveColumns active({bits, word_counts, block_counts, group_counts}, run_count);
  // Differences of a dot row's whole covers of each dot column.
  std::vector<CellCount> covered_tree(columns + 2, 0);
  FenwickView<CellCount> covered(covered_tree.data(), columns + 1);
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
    std::fill(covered_tree.begin(), covered_tree.end(), 0);
    std::fill(settled.begin(), settled.end(), 0);
    covers_pending = false;
  };
  const auto toggle = [&](const Keyed& e, CellCount delta) {
    const std::size_t c = e.dot_column;
    settle(c);
    active_in[c] += delta;
    active.toggle(e.index);
  };

  std::size_t next_start = 0;
  std::size_t next_end = 0;
  std::size_t next_run = 0;
  constexpr Coordinate none = std::numeric_limits<Coordinate>::max();
  for (;;) {
    const Coordinate start_row = next_start < starts.size() ? starts[next_start].key : none;
    const Coordinate run_row = next_run < horizontal.size() ? horizontal[next_run].row : none;
    const Coordinate end_row = next_end < ends.size() ? ends[next_end].key : none;
    const Coordinate row = std::min({start_row, run_row, end_row});
    if (row == none) break;
    if (const std::int64_t row_dot = frame.row_of(row); row_dot != dot_row) {
      finish_dot_row();
      dot_row = row_dot;
    }
    // Runs ending on a row stay active through it: starts, then the row's
    // horizontal runs, then ends.
    for (; next_start < starts.size() && starts[next_start].key == row;) {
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
      // The vertical runs within its columns are ranks[2i] .. ranks[2i + 1].
      const std::size_t first = ranks[2 * next_run];
      const std::size_t last = ranks[2 * next_run + 1];
      if (from == to) {
        counts.crossings[at(from)] += active.count(first, last);
        continue;
      }
      counts.crossings[at(from)] +=
          active.count(first, boundary[static_cast<std::size_t>(from) + 1]);
      counts.crossings[at(to)] += active.count(boundary[static_cast<std::size_t>(to)], last);
      if (to > from + 1) {
        covered.add(static_cast<std::size_t>(from + 1), 1);
        covered.add(static_cast<std::size_t>(to), CellCount{0} - 1);
        covers_pending = true;
      }
    }
    for (; next_end < ends.size() && ends[next_end].key == row;) {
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
