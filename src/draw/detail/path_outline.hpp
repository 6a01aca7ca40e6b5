#pragma once
// A walk's path reduced to the resolution of a picture: its vertices merged
// within a cell or a dot, so that the picture's size is bounded by a budget,
// not by the walk's moves.

#include <cstdint>
#include <span>
#include <vector>

#include "draw/detail/geometry.hpp"

namespace zufra {

// A place on the picture's grid: the column and row of a cell or dot.
struct GridPoint {
  std::int64_t column = 0;
  std::int64_t row = 0;
  friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

// The path within a box of cells, in squares of `per_square` cells from
// (x_low, y_low): pieces of polyline (the path leaves the box between them),
// each vertex where it turns at this resolution. `complete` is false when
// more than `budget` vertices were needed; the pieces then stop there.
struct PathOutline {
  std::vector<std::vector<GridPoint>> pieces;
  std::size_t vertices = 0;
  bool complete = true;
};

// The outline of the path that starts at (0, 0) and makes `moves` in turn.
// Consecutive vertices in one square are merged, and a vertex that goes on
// in the direction its piece was going is dropped, so a path that stays in
// few squares has few vertices whatever its moves. O(moves).
PathOutline outline_path(std::span<const Move> moves, const CellBox& box, std::int64_t per_square,
                         Coordinate x_low, Coordinate y_low, std::size_t budget);

}  // namespace zufra
