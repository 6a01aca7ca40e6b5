#pragma once
// Independent ways to count a walk's cells, for comparison with the real one.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runs/run.hpp"

namespace zufra::testing {

struct Command {
  char letter;  // 'T', 'K' or 'L'
  std::uint32_t distance = 0;
};

// The command file for `commands`: spaced one per line, or packed letters.
inline std::string to_text(const std::vector<Command>& commands, bool packed = false) {
  std::string text = std::to_string(commands.size()) + (packed ? " " : "\n");
  for (const Command& c : commands) {
    text += c.letter;
    if (c.letter == 'T') text += (packed ? "" : " ") + std::to_string(c.distance);
    if (!packed) text += '\n';
  }
  return text;
}

// Steps of one cell for each heading.
inline constexpr std::int64_t step_x[] = {1, 0, -1, 0};
inline constexpr std::int64_t step_y[] = {0, 1, 0, -1};

// Follows the walker: calls move(x, y, heading, distance) for every straight
// move, with (x, y) where the move starts.
template <class Move>
void follow_walk(const std::vector<Command>& commands, Move move) {
  std::int64_t x = 0;
  std::int64_t y = 0;
  int heading = 0;
  for (const Command& c : commands) {
    if (c.letter == 'K') heading = (heading + 1) % 4;
    if (c.letter == 'L') heading = (heading + 3) % 4;
    if (c.letter != 'T') continue;
    move(x, y, heading, c.distance);
    x += step_x[heading] * static_cast<std::int64_t>(c.distance);
    y += step_y[heading] * static_cast<std::int64_t>(c.distance);
  }
}

using CellSet = std::set<std::pair<std::int64_t, std::int64_t>>;  // (x, y)

// The cells entered by horizontal moves and those entered by vertical
// ones, listed one by one: the ground truth, for small distances.
inline std::pair<CellSet, CellSet> cells_by_orientation(const std::vector<Command>& commands) {
  std::pair<CellSet, CellSet> cells;
  follow_walk(commands, [&](std::int64_t x, std::int64_t y, int heading, std::uint32_t d) {
    for (std::uint32_t i = 0; i < d; ++i) {
      x += step_x[heading];
      y += step_y[heading];
      (heading % 2 == 0 ? cells.first : cells.second).emplace(x, y);
    }
  });
  return cells;
}

inline CellCount count_by_cell_set(const std::vector<Command>& commands) {
  auto [horizontal, vertical] = cells_by_orientation(commands);
  horizontal.insert(vertical.begin(), vertical.end());
  return horizontal.size();
}

// Cells by intervals: the union of each line's segments, then every pair of a
// horizontal and a vertical segment checked for a shared cell. Quadratic, so
// for walks of a few thousand moves, but any distances.
inline CellCount count_by_intervals(const std::vector<Command>& commands) {
  using Segments = std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>>;
  Segments rows;     // y -> [x1, x2]
  Segments columns;  // x -> [y1, y2]
  follow_walk(commands, [&](std::int64_t x, std::int64_t y, int heading, std::uint32_t distance) {
    if (distance == 0) return;
    const auto d = static_cast<std::int64_t>(distance);
    const std::int64_t nx = x + step_x[heading] * d;
    const std::int64_t ny = y + step_y[heading] * d;
    // The cells entered: from the one after the start up to the end.
    if (heading % 2 == 0) {
      rows[y].emplace_back(std::min(x, nx) + (nx < x ? 0 : 1), std::max(x, nx) - (nx < x ? 1 : 0));
    } else {
      columns[x].emplace_back(std::min(y, ny) + (ny < y ? 0 : 1),
                              std::max(y, ny) - (ny < y ? 1 : 0));
    }
  });
  struct Segment {
    std::int64_t line, low, high;
  };
  const auto unite = [](Segments& segments) {
    std::vector<Segment> out;
    for (auto& [line, list] : segments) {
      std::sort(list.begin(), list.end());
      std::int64_t low = list[0].first;
      std::int64_t high = list[0].second;
      for (const auto& [a, b] : list) {
        if (a > high + 1) {
          out.push_back({line, low, high});
          low = a;
          high = b;
        } else {
          high = std::max(high, b);
        }
      }
      out.push_back({line, low, high});
    }
    return out;
  };
  const std::vector<Segment> h = unite(rows);
  const std::vector<Segment> v = unite(columns);
  CellCount total = 0;
  for (const Segment& s : h) total += static_cast<CellCount>(s.high - s.low + 1);
  for (const Segment& s : v) total += static_cast<CellCount>(s.high - s.low + 1);
  for (const Segment& a : h) {
    for (const Segment& b : v) {
      if (a.low <= b.line && b.line <= a.high && b.low <= a.line && a.line <= b.high) --total;
    }
  }
  return total;
}

// A line's entered cells, low .. high, on line `line` (a row for
// horizontal moves, a column for vertical ones).
struct Segment {
  std::int64_t line, low, high;
};

// Cells by a sweep, in O(n log n): each orientation's segments sorted and
// united per line, then the rows swept upwards with a Fenwick tree over the
// columns of the vertical segments active on the row, which each
// horizontal segment asks for the columns within it. Any distances and any
// number of moves.
inline CellCount count_by_sweep(std::vector<Segment> horizontal, std::vector<Segment> vertical) {
  const auto unite = [](std::vector<Segment>& segments) {
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
      return a.line != b.line ? a.line < b.line : a.low < b.low;
    });
    std::vector<Segment> united;
    for (const Segment& s : segments) {
      if (!united.empty() && united.back().line == s.line && s.low <= united.back().high + 1) {
        united.back().high = std::max(united.back().high, s.high);
      } else {
        united.push_back(s);
      }
    }
    segments = std::move(united);
  };
  unite(horizontal);
  unite(vertical);
  CellCount total = 0;
  for (const Segment& s : horizontal) total += static_cast<CellCount>(s.high - s.low + 1);
  for (const Segment& s : vertical) total += static_cast<CellCount>(s.high - s.low + 1);
  std::vector<std::int64_t> columns;
  for (const Segment& v : vertical) columns.push_back(v.line);
  std::sort(columns.begin(), columns.end());
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  std::vector<std::int64_t> tree(columns.size() + 1, 0);
  const auto add = [&](std::int64_t column, std::int64_t delta) {
    const auto at = std::lower_bound(columns.begin(), columns.end(), column) - columns.begin();
    for (auto i = static_cast<std::size_t>(at) + 1; i < tree.size(); i += i & (0 - i)) {
      tree[i] += delta;
    }
  };
  const auto active_below = [&](std::int64_t column) {  // active columns < column
    std::int64_t sum = 0;
    const auto end = std::lower_bound(columns.begin(), columns.end(), column) - columns.begin();
    for (auto i = static_cast<std::size_t>(end); i > 0; i -= i & (0 - i)) sum += tree[i];
    return sum;
  };
  // (row, +1 or -1, column): active from the first row through the last.
  std::vector<std::tuple<std::int64_t, int, std::int64_t>> events;
  for (const Segment& v : vertical) {
    events.emplace_back(v.low, 1, v.line);
    events.emplace_back(v.high + 1, -1, v.line);
  }
  std::sort(events.begin(), events.end());
  std::sort(horizontal.begin(), horizontal.end(),
            [](const Segment& a, const Segment& b) { return a.line < b.line; });
  std::size_t next = 0;
  for (const Segment& h : horizontal) {
    for (; next < events.size() && std::get<0>(events[next]) <= h.line; ++next) {
      add(std::get<2>(events[next]), std::get<1>(events[next]));
    }
    total -= static_cast<CellCount>(active_below(h.high + 1) - active_below(h.low));
  }
  return total;
}

// The segments of a walk's moves: the cells each enters, from the one after
// its start through its end.
inline std::pair<std::vector<Segment>, std::vector<Segment>> segments_of(
    const std::vector<Command>& commands) {
  std::pair<std::vector<Segment>, std::vector<Segment>> segments;
  follow_walk(commands, [&](std::int64_t x, std::int64_t y, int heading, std::uint32_t distance) {
    if (distance == 0) return;
    const auto d = static_cast<std::int64_t>(distance);
    if (heading % 2 == 0) {
      const std::int64_t nx = x + step_x[heading] * d;
      segments.first.push_back(
          {y, std::min(x, nx) + (nx < x ? 0 : 1), std::max(x, nx) - (nx < x ? 1 : 0)});
    } else {
      const std::int64_t ny = y + step_y[heading] * d;
      segments.second.push_back(
          {x, std::min(y, ny) + (ny < y ? 0 : 1), std::max(y, ny) - (ny < y ? 1 : 0)});
    }
  });
  return segments;
}

}  // namespace zufra::testing
