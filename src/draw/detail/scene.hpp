#pragma once
// What a picture shows, computed once from the walk before anything is
// placed, in cells and dots only: the box, the runs in it, every dot's
// shade and mark or every crossing stretch, and the path's outline.

#include <array>
#include <cstdint>
#include <vector>

#include "draw/detail/dot_grid.hpp"
#include "draw/detail/geometry.hpp"
#include "draw/detail/path_outline.hpp"
#include "draw/detail/shades.hpp"
#include "draw/picture.hpp"

namespace zufra {

// Neighbouring crossing cells on one row, first .. last.
struct CrossingStretch {
  Coordinate row;
  Coordinate first;
  Coordinate last;
};

struct Scene {
  CellBox box;      // what the picture covers: the walk's cells, start and end, or the region
  CellBox entered;  // the box of the cells entered, when any
  std::vector<HorizontalRun> clipped_horizontal;  // the runs inside a region
  std::vector<VerticalRun> clipped_vertical;
  std::span<const HorizontalRun> horizontal;  // the runs the picture shows
  std::span<const VerticalRun> vertical;
  CellCount cells_here = 0;      // distinct cells entered inside the box
  CellCount crossings_here = 0;  // of them, those entered both ways

  // The squares: cells, or dots to scale.
  DotFrame frame;

  // Cell by cell: the crossing cells.
  std::vector<CrossingStretch> crossing_stretches;
  // To scale, per dot in frame.index order: 0 for none, else 1 + its shade
  // class (lines of the dot's side that its entered cells make) or mark
  // class (share of those entered that are crossings).
  std::vector<std::uint8_t> shade;
  std::vector<std::uint8_t> mark;
  std::vector<std::int64_t> crossing_dots;  // the dots with a mark, in index order

  // The path at the squares' resolution.
  PathOutline outline;

  Cell end;  // where the walk ends
  unsigned final_heading = 0;
  std::array<bool, shade_classes> shade_used{};
  std::array<bool, mark_classes> mark_used{};
  bool any = false;          // some cell of the walk entered
  bool detailed = false;     // drawn cell by cell (per_dot 1), else to scale
  bool rings = false;        // few enough crossing dots to ring each
  bool start_shown = false;  // the start and the end lie in the box
  bool end_shown = false;
};

Scene make_scene(const WalkView& walk);

}  // namespace zufra
