#pragma once
// Independent ways to count a walk's cells, for comparison with the real one.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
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

}  // namespace zufra::testing
