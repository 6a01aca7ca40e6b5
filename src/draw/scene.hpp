#pragma once
// What a picture shows, computed once from the walk before anything is
// placed: the box, the runs in it, every dot's shade and mark or every
// crossing stretch, and the path with its arrowheads.

#include <array>
#include <cstdint>
#include <vector>

#include "draw/dot_grid.hpp"
#include "draw/geometry.hpp"
#include "draw/path_outline.hpp"
#include "draw/picture.hpp"
#include "draw/shades.hpp"

namespace zufra {

// Neighbouring crossing cells on one row, first .. last.
struct CrossingStretch {
  Coordinate row;
  Coordinate first;
  Coordinate last;
};

// An arrowhead: its centre in pixels from the plot's top left corner (y
// down), and its direction as a unit vector.
struct Arrow {
  double x, y, dx, dy;
};

enum class PathShown : std::uint8_t {
  drawn,
  too_many_turns,  // more than path_budget vertices at this resolution
  too_dense,       // it would hide more than max_path_cover of the entered cells
  none,            // no move lies in the box
};

// The share of the entered cells' area that the path may cover before it
// is left out.
inline constexpr double max_path_cover = 0.35;

struct Scene {
  CellBox box;      // what the picture covers: the walk's cells, start and end, or the region
  CellBox entered;  // the box of the cells entered, when any
  std::vector<HorizontalRun> clipped_horizontal;  // the runs inside a region
  std::vector<VerticalRun> clipped_vertical;
  std::span<const HorizontalRun> horizontal;  // the runs the picture shows
  std::span<const VerticalRun> vertical;
  CellCount cells_here = 0;      // distinct cells entered inside the box
  CellCount crossings_here = 0;  // of them, those entered both ways

  // The squares (cells, or dots to scale) and how many pixels one is.
  DotFrame frame;
  double square_px = 1;

  // Cell by cell: the crossing cells.
  std::vector<CrossingStretch> crossing_stretches;
  // To scale, per dot in frame.index order: 0 for none, else 1 + its shade
  // class (share of the dot's cells in the box that were entered) or mark
  // class (share of those entered that are crossings).
  std::vector<std::uint8_t> shade;
  std::vector<std::uint8_t> mark;
  std::vector<std::int64_t> crossing_dots;  // the dots with a mark, in index order

  // The path at this resolution, and how it is drawn.
  PathOutline outline;
  double path_width = 1;    // pixels
  double casing_width = 0;  // pixels, 0 for none
  std::vector<Arrow> arrows;

  Cell end;  // where the walk ends
  // The centre of the end's square in pixels, and the way from its cell
  // when it stands beside the cell so as not to cover a crossing there.
  Arrow end_at{};
  bool end_beside = false;
  unsigned final_heading = 0;
  std::array<bool, shade_classes> shade_used{};
  std::array<bool, mark_classes> mark_used{};
  PathShown path = PathShown::none;
  bool any = false;          // some cell of the walk entered
  bool detailed = false;     // drawn cell by cell (per_dot 1), else to scale
  bool rings = false;        // few enough crossing dots to ring each
  bool start_shown = false;  // the start and the end lie in the box
  bool end_shown = false;

  // The pixel centre of cell (x, y) and of square (c, r), from the plot's
  // top left corner.
  double centre_x(Coordinate x) const;
  double centre_y(Coordinate y) const;
  double square_x(std::int64_t c) const { return (static_cast<double>(c) + 0.5) * square_px; }
  double square_y(std::int64_t r) const {
    return (static_cast<double>(frame.rows - 1 - r) + 0.5) * square_px;
  }
  double plot_width() const { return static_cast<double>(frame.columns) * square_px; }
  double plot_height() const { return static_cast<double>(frame.rows) * square_px; }
};

// Radii of the marks at the ends of the walk, in pixels, with their casing.
inline constexpr double start_radius = 8;
inline constexpr double end_half_side = 6;
inline constexpr double end_casing = 1.5;
// An arrowhead's reach from its centre, in pixels.
inline constexpr double arrow_size = 5;
// How far crossing rings reach beyond a dot's centre, in pixels.
double ring_radius(const Scene& scene);

Scene make_scene(const WalkView& walk);

}  // namespace zufra
