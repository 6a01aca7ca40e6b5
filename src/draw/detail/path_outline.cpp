/*
 * Clips each move to the box and turns the clipped ends into grid squares joined as polylines. The
 * loop decides where a piece starts; the add lambda merges or appends a square and counts new
 * vertices against the budget. When add refuses a vertex, the loop ends and the outline is marked
 * incomplete.
 */
#include "draw/detail/path_outline.hpp"

#include <algorithm>

namespace zufra {
namespace {

int sign(std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

PathOutline outline_path(std::span<const Move> moves, const CellBox& box, std::int64_t per_square,
                         Coordinate x_low, Coordinate y_low, std::size_t budget) {
  PathOutline outline;
  const auto square = [&](Coordinate x, Coordinate y) {
    // Division truncates towards zero, so x_low and y_low must not exceed the points given, or
    // squares around zero would merge. With 4 cells a square and x_low -8, x = -1 gives column 1.
    return GridPoint{(x - x_low) / per_square, (y - y_low) / per_square};
  };
  bool in_piece = false;
  Coordinate last_x = 0;  // where the current piece ends, in cells
  Coordinate last_y = 0;
  const auto add = [&](GridPoint p) {
    std::vector<GridPoint>& piece = outline.pieces.back();
    if (!piece.empty() && piece.back() == p) return true;
    // With vertices at columns 0 and 2 on a row, a step to 5 moves the last one to 5, while a step
    // back to 1 is a turn and needs a new vertex.
    if (piece.size() >= 2) {
      const GridPoint& a = piece[piece.size() - 2];
      const GridPoint& b = piece.back();
      // Axis-parallel steps: b goes on from a towards p in the same direction.
      if (sign(b.column - a.column) == sign(p.column - b.column) &&
          sign(b.row - a.row) == sign(p.row - b.row)) {
        piece.back() = p;
        return true;
      }
    }
    if (outline.vertices == budget) return false;
    piece.push_back(p);
    ++outline.vertices;
    return true;
  };
  for (const Move& m : moves) {
    const Cell end = end_of(m);
    Coordinate x0 = m.x;
    Coordinate y0 = m.y;
    Coordinate x1 = end.x;
    Coordinate y1 = end.y;
    // The part of the segment in the box, in the segment's direction.
    const bool horizontal = m.heading % 2 == 0;
    Coordinate& from = horizontal ? x0 : y0;
    Coordinate& to = horizontal ? x1 : y1;
    const Coordinate across = horizontal ? y0 : x0;
    const bool line_inside = horizontal ? across >= box.y_low && across <= box.y_high
                                        : across >= box.x_low && across <= box.x_high;
    const Coordinate low = std::max(std::min(from, to), horizontal ? box.x_low : box.y_low);
    const Coordinate high = std::min(std::max(from, to), horizontal ? box.x_high : box.y_high);
    const bool inside = line_inside && low <= high;
    if (inside) {
      // In a box of 0 to 9, a move from 12 to 5 has low 5 and high 9, and so runs from 9 to 5.
      const bool forward = from <= to;
      from = forward ? low : high;
      to = forward ? high : low;
    }
    if (!inside) {
      in_piece = false;
      continue;
    }
    // The last end is a clipped one, so a move out of the box and straight back through the same
    // edge cell continues its piece.
    if (!in_piece || x0 != last_x || y0 != last_y) {
      outline.pieces.emplace_back();
      if (!add(square(x0, y0))) {
        outline.complete = false;
        break;
      }
      in_piece = true;
    }
    if (!add(square(x1, y1))) {
      outline.complete = false;
      break;
    }
    last_x = x1;
    last_y = y1;
  }
  if (moves.empty() && box.x_low <= 0 && 0 <= box.x_high && box.y_low <= 0 && 0 <= box.y_high) {
    outline.pieces.push_back({square(0, 0)});
    outline.vertices = 1;
  }
  return outline;
}

}  // namespace zufra
