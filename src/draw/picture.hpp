#pragma once
// The picture of a traced and counted walk, as an SVG document.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runs/run.hpp"

namespace zufra {

// One straight move, in walk order.
struct Move {
  Coordinate x;  // where it starts
  Coordinate y;
  unsigned heading;  // 0 growing x, 1 growing y, 2 falling x, 3 falling y
  std::uint32_t distance;
};

// Everything the picture shows. The runs are merged (as count_walk leaves
// them); `moves` are all the walk's moves, in walk order.
struct WalkView {
  std::string_view name;  // the command file, for the title
  std::span<const HorizontalRun> horizontal;
  std::span<const VerticalRun> vertical;
  std::span<const Move> moves;
  std::uint64_t turn_count = 0;
  unsigned final_heading = 0;
  CellCount count = 0;      // what zufra writes
  CellCount crossings = 0;  // cells deducted as both horizontal and vertical
};

// Walks at most this many cells across (each way, start and end included),
// and with at most max_detailed_moves moves, are drawn cell by cell; larger
// ones to scale.
inline constexpr std::int64_t max_detailed_cells = 150;
inline constexpr std::uint64_t max_detailed_moves = 3000;
// The longer side of the drawing area of a walk drawn to scale, in pixels.
inline constexpr std::int64_t scaled_side = 640;

// The SVG document of `walk`.
//
// Cell by cell: every entered cell a square, the crossing cells in a second
// colour, the start cell outlined, an arrow for the final heading on the end
// cell, the path through cell centres, grid lines and coordinates. The
// squares lie in groups whose transform maps the user unit to one cell
// with y growing upwards, so a rect's x, y, width and height are cells:
// <g id="cells"> the entered ones (merged runs, one rect each), <g
// id="crossings"> the crossing ones (one rect each).
//
// To scale: the grid cut into at most scaled_side dots per side, a dot
// drawn where some entered cell lies, and in the crossing colour where some
// crossing cell lies; the rows of dots coalesced into spans, so the size of
// the document is bounded by the picture's, not the walk's.
std::string draw_walk(const WalkView& walk);

}  // namespace zufra
