#pragma once
// The vocabulary of pictures: a walk's moves, its cells and boxes of them.

#include <cstdint>

#include "runs/run.hpp"

namespace zufra {

// One straight move, in walk order.
struct Move {
  Coordinate x;  // where it starts
  Coordinate y;
  unsigned heading;  // 0 growing x, 1 growing y, 2 falling x, 3 falling y
  std::uint32_t distance;
};

struct Cell {
  Coordinate x = 0;
  Coordinate y = 0;
};

// Where `m` ends.
constexpr Cell end_of(const Move& m) {
  constexpr Coordinate step_x[] = {1, 0, -1, 0};
  constexpr Coordinate step_y[] = {0, 1, 0, -1};
  const auto d = static_cast<Coordinate>(m.distance);
  return {m.x + step_x[m.heading] * d, m.y + step_y[m.heading] * d};
}

// An inclusive box of cells.
struct CellBox {
  Coordinate x_low = 0, x_high = 0, y_low = 0, y_high = 0;
  constexpr bool contains(Cell c) const {
    return c.x >= x_low && c.x <= x_high && c.y >= y_low && c.y <= y_high;
  }
};

}  // namespace zufra
