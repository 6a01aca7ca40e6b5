#include "draw/scene.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>
#include <utility>

#include "count/crossings.hpp"

namespace zufra {
namespace {

constexpr double drawing_side = 640;  // the plot's longer side, about
// Where few dots hold crossings, each is ringed too, so that none is missed.
constexpr std::size_t ringed_at_most = 64;
// Arrowheads: at most this many, on segments at least this long, at least
// this far from one of the same direction and from any other.
constexpr std::size_t most_arrows = 200;
constexpr double arrow_segment_px = 30;
constexpr double arrows_apart_px = 48;
constexpr double arrows_clear_px = 14;

// Where the walk ends: the start when it makes no move.
Cell end_of_walk(const WalkView& walk) {
  return walk.moves.empty() ? Cell{} : end_of(walk.moves.back());
}

// The box of every entered cell, the start and the end; `any` when some cell
// was entered, and `entered` then the box of those alone.
CellBox walk_box(const WalkView& walk, bool& any, CellBox& entered) {
  any = false;
  const auto take = [](CellBox& box, Coordinate x, Coordinate y) {
    box.x_low = std::min(box.x_low, x);
    box.x_high = std::max(box.x_high, x);
    box.y_low = std::min(box.y_low, y);
    box.y_high = std::max(box.y_high, y);
  };
  const auto enter = [&](Coordinate x, Coordinate y) {
    if (!any) entered = {x, x, y, y};
    any = true;
    take(entered, x, y);
  };
  for (const HorizontalRun& h : walk.horizontal) {
    if (h.first_column > h.last_column) continue;
    enter(h.first_column, h.row);
    enter(h.last_column, h.row);
  }
  for (const VerticalRun& v : walk.vertical) {
    if (v.first_row > v.last_row) continue;
    enter(v.column, v.first_row);
    enter(v.column, v.last_row);
  }
  CellBox box = any ? entered : CellBox{};
  take(box, 0, 0);
  const Cell end = end_of_walk(walk);
  take(box, end.x, end.y);
  return box;
}

// The runs' cells inside `box`, still merged.
void clip(const WalkView& walk, Scene& scene) {
  const CellBox& box = scene.box;
  for (const HorizontalRun& h : walk.horizontal) {
    if (h.row < box.y_low || h.row > box.y_high) continue;
    const HorizontalRun part{h.row, std::max(h.first_column, box.x_low),
                             std::min(h.last_column, box.x_high)};
    if (part.first_column <= part.last_column) scene.clipped_horizontal.push_back(part);
  }
  for (const VerticalRun& v : walk.vertical) {
    if (v.column < box.x_low || v.column > box.x_high) continue;
    const VerticalRun part{v.column, std::min(v.last_row, box.y_high),
                           std::max(v.first_row, box.y_low)};
    if (part.first_row <= part.last_row) scene.clipped_vertical.push_back(part);
  }
  scene.horizontal = scene.clipped_horizontal;
  scene.vertical = scene.clipped_vertical;
}

// Cells of low .. low + length - 1 that lie in box_low .. box_high.
std::uint64_t overlap(Coordinate low, std::int64_t length, Coordinate box_low,
                      Coordinate box_high) {
  const Coordinate from = std::max(low, box_low);
  const Coordinate to = std::min(low + length - 1, box_high);
  return to >= from ? static_cast<std::uint64_t>(to - from) + 1 : 0;
}

// Every dot's shade and mark from the exact counts: the share of the dot's
// cells in the box that were entered, and of those the share that are
// crossings, each by its fixed class.
void shade_dots(Scene& scene, CountMemory& memory) {
  const DotFrame& frame = scene.frame;
  const DotCounts counts = count_dots(frame, scene.horizontal, scene.vertical, memory);
  const auto dots = static_cast<std::size_t>(frame.dots());
  scene.shade.assign(dots, 0);
  scene.mark.assign(dots, 0);
  std::vector<std::uint64_t> widths(static_cast<std::size_t>(frame.columns));
  for (std::int64_t c = 0; c < frame.columns; ++c) {
    widths[static_cast<std::size_t>(c)] =
        overlap(frame.x_of(c), frame.per_dot, scene.box.x_low, scene.box.x_high);
  }
  for (std::int64_t r = 0; r < frame.rows; ++r) {
    const std::uint64_t height =
        overlap(frame.y_of(r), frame.per_dot, scene.box.y_low, scene.box.y_high);
    for (std::int64_t c = 0; c < frame.columns; ++c) {
      const auto i = static_cast<std::size_t>(frame.index(c, r));
      const CellCount entered = counts.entered[i];
      const CellCount crossings = counts.crossings[i];
      scene.crossings_here += crossings;
      if (entered == 0) continue;
      const std::size_t shade = shade_class(entered, widths[static_cast<std::size_t>(c)], height);
      scene.shade[i] = static_cast<std::uint8_t>(1 + shade);
      scene.shade_used[shade] = true;
      if (crossings == 0) continue;
      const std::size_t mark = mark_class(crossings, entered);
      scene.mark[i] = static_cast<std::uint8_t>(1 + mark);
      scene.mark_used[mark] = true;
      scene.crossing_dots.push_back(static_cast<std::int64_t>(i));
    }
  }
  scene.rings = !scene.crossing_dots.empty() && scene.crossing_dots.size() <= ringed_at_most;
}

// The crossing cells, as stretches of neighbours on a row.
void find_crossing_stretches(Scene& scene, CountMemory& memory) {
  for_each_crossing_row(scene.horizontal, scene.vertical, memory, [&](const CrossingRow& row) {
    std::optional<Coordinate> first;
    Coordinate last = 0;
    const auto stretch = [&] {
      scene.crossing_stretches.push_back({row.run().row, *first, last});
      scene.crossings_here += static_cast<CellCount>(last - *first + 1);
    };
    for (auto c = row.next(row.run().first_column); c; c = row.next(*c + 1)) {
      if (first && *c != last + 1) stretch();
      if (!first || *c != last + 1) first = *c;
      last = *c;
    }
    if (first) stretch();
  });
}

// The path's widths at this resolution, and whether it is drawn: not where
// it would cover more than max_path_cover of the entered cells' area.
void decide_path(Scene& scene) {
  const PathOutline& outline = scene.outline;
  double length_px = 0;
  for (const std::vector<GridPoint>& piece : outline.pieces) {
    for (std::size_t i = 1; i < piece.size(); ++i) {
      length_px += std::hypot(static_cast<double>(piece[i].column - piece[i - 1].column),
                              static_cast<double>(piece[i].row - piece[i - 1].row)) *
                   scene.square_px;
    }
  }
  if (!outline.complete) {
    scene.path = PathShown::too_many_turns;
    return;
  }
  if (length_px == 0) {
    scene.path = PathShown::none;
    return;
  }
  const double s = scene.square_px;
  if (scene.detailed) {
    scene.path_width = std::clamp(0.1 * s, 0.75, 2.0);
    scene.casing_width = scene.path_width + std::clamp(0.06 * s, 0.5, 1.5);
  } else {
    scene.path_width = std::clamp(0.1 * s, 0.4, 1.2);
    scene.casing_width = 0;
  }
  double entered_squares = 0;
  if (scene.detailed) {
    entered_squares = static_cast<double>(scene.cells_here);
  } else {
    for (const std::uint8_t shade : scene.shade) entered_squares += shade != 0 ? 1 : 0;
  }
  const double cover = length_px * std::max(scene.path_width, scene.casing_width);
  scene.path =
      cover > max_path_cover * entered_squares * s * s ? PathShown::too_dense : PathShown::drawn;
}

// Arrowheads at the middle of the path's longer segments: none on a segment
// that the path also runs the other way (two arrows there would cancel, one
// would lie), none near the start, the end or a ring, and each direction
// sampled on its own, so that legs that alternate keep alternating arrows.
void place_arrows(Scene& scene) {
  // A segment by its two ends in order, whichever way the path runs it.
  using Segment =
      std::pair<std::pair<std::int64_t, std::int64_t>, std::pair<std::int64_t, std::int64_t>>;
  struct Candidate {
    Arrow arrow;
    Segment segment;
    int heading;
  };
  std::vector<Candidate> candidates;
  const auto ordered = [](const GridPoint& a, const GridPoint& b) {
    return a.column != b.column ? a.column < b.column : a.row < b.row;
  };
  std::map<Segment, unsigned> directions;  // 1 forward, 2 backward, 3 both
  for (const std::vector<GridPoint>& piece : scene.outline.pieces) {
    for (std::size_t i = 1; i < piece.size(); ++i) {
      const GridPoint& a = piece[i - 1];
      const GridPoint& b = piece[i];
      const double ax = scene.square_x(a.column);
      const double ay = scene.square_y(a.row);
      const double bx = scene.square_x(b.column);
      const double by = scene.square_y(b.row);
      const double length = std::hypot(bx - ax, by - ay);
      if (length < arrow_segment_px) continue;
      const bool forward = ordered(a, b);
      const GridPoint& low = forward ? a : b;
      const GridPoint& high = forward ? b : a;
      const Segment segment{{low.column, low.row}, {high.column, high.row}};
      directions[segment] |= forward ? 1U : 2U;
      const double dx = (bx - ax) / length;
      const double dy = (by - ay) / length;
      const int heading = std::abs(dx) > std::abs(dy) ? (dx > 0 ? 0 : 2) : (dy > 0 ? 3 : 1);
      candidates.push_back({{(ax + bx) / 2, (ay + by) / 2, dx, dy}, segment, heading});
    }
  }
  // Places no arrowhead may take, and how far from them.
  std::vector<std::pair<Arrow, double>> kept_clear;
  if (scene.start_shown) {
    kept_clear.push_back({{scene.centre_x(0), scene.centre_y(0), 0, 0}, start_radius + 6});
  }
  if (scene.end_shown) {
    kept_clear.push_back(
        {{scene.centre_x(scene.end.x), scene.centre_y(scene.end.y), 0, 0}, 2 * end_half_side + 8});
  }
  if (scene.rings) {
    for (const std::int64_t i : scene.crossing_dots) {
      kept_clear.push_back(
          {{scene.square_x(i % scene.frame.columns), scene.square_y(i / scene.frame.columns), 0, 0},
           ring_radius(scene) + 6});
    }
  }
  std::vector<int> placed_headings;
  for (const Candidate& c : candidates) {
    if (scene.arrows.size() == most_arrows) break;
    if (directions[c.segment] == 3U) continue;
    const auto near = [&](const Arrow& other, double distance) {
      return std::hypot(other.x - c.arrow.x, other.y - c.arrow.y) < distance;
    };
    bool free = std::none_of(kept_clear.begin(), kept_clear.end(),
                             [&](const auto& zone) { return near(zone.first, zone.second); });
    for (std::size_t i = 0; free && i < scene.arrows.size(); ++i) {
      free = !near(scene.arrows[i],
                   placed_headings[i] == c.heading ? arrows_apart_px : arrows_clear_px);
    }
    if (!free) continue;
    scene.arrows.push_back(c.arrow);
    placed_headings.push_back(c.heading);
  }
}

}  // namespace

double Scene::centre_x(Coordinate x) const {
  return (static_cast<double>(x - frame.x_low) + 0.5) / static_cast<double>(frame.per_dot) *
         square_px;
}

double Scene::centre_y(Coordinate y) const {
  return plot_height() - (static_cast<double>(y - frame.y_low) + 0.5) /
                             static_cast<double>(frame.per_dot) * square_px;
}

double ring_radius(const Scene& scene) { return std::max(7.0, scene.square_px); }

Scene make_scene(const WalkView& walk) {
  Scene scene;
  scene.box = walk_box(walk, scene.any, scene.entered);
  if (walk.region) {
    scene.box = *walk.region;
    clip(walk, scene);
  } else {
    scene.horizontal = walk.horizontal;
    scene.vertical = walk.vertical;
  }
  const CellBox& box = scene.box;
  // The one rule: what fits at a minimum cell size is drawn cell by cell.
  const std::int64_t side = std::max(box.x_high - box.x_low, box.y_high - box.y_low) + 1;
  scene.detailed = side <= max_detailed_cells;
  if (scene.detailed) {
    scene.frame = {box.x_low, box.y_low, 1, box.x_high - box.x_low + 1, box.y_high - box.y_low + 1};
    scene.square_px = std::clamp<double>(std::floor(800.0 / static_cast<double>(side)), 5, 40);
    find_crossing_stretches(scene, *walk.memory);
  } else {
    scene.frame = frame_for(box.x_low, box.x_high, box.y_low, box.y_high, max_dots);
    scene.square_px = std::max<double>(
        2, std::floor(drawing_side /
                      static_cast<double>(std::max(scene.frame.columns, scene.frame.rows))));
    shade_dots(scene, *walk.memory);
  }
  CellCount run_cells = 0;
  for (const HorizontalRun& h : scene.horizontal) run_cells += run_length(h);
  for (const VerticalRun& v : scene.vertical) run_cells += run_length(v);
  assert(run_cells >= scene.crossings_here);
  scene.cells_here = run_cells - scene.crossings_here;

  scene.end = end_of_walk(walk);
  scene.final_heading = walk.final_heading;
  scene.start_shown = box.contains({0, 0});
  scene.end_shown = box.contains(scene.end);
  scene.outline = outline_path(walk.moves, box, scene.frame.per_dot, scene.frame.x_low,
                               scene.frame.y_low, path_budget);
  decide_path(scene);
  if (scene.path == PathShown::drawn) place_arrows(scene);
  return scene;
}

}  // namespace zufra
