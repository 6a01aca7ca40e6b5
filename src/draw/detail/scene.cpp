#include "draw/detail/scene.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "count/crossings.hpp"

namespace zufra {
namespace {

// Where few dots hold crossings, each is ringed too, so that none is missed.
constexpr std::size_t ringed_at_most = 64;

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

// Every dot's shade and mark from the exact counts: the lines' worth of
// cells entered in the dot (all of its cells in the box apart), and the
// share of them that are crossings, each by its fixed class.
void shade_dots(Scene& scene, CountMemory& memory, const PreparedSweep* prepared) {
  const DotFrame& frame = scene.frame;
  const DotCounts counts = count_dots(frame, scene.horizontal, scene.vertical, memory, prepared);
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
      const std::size_t shade = shade_class(entered, static_cast<std::uint64_t>(frame.per_dot),
                                            widths[static_cast<std::size_t>(c)], height);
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
void find_crossing_stretches(Scene& scene, CountMemory& memory, const PreparedSweep* prepared) {
  const auto visit = [&](const CrossingRow& row) {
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
  };
  if (prepared != nullptr) {
    for_each_crossing_row(*prepared, memory, visit);
  } else {
    for_each_crossing_row(scene.horizontal, scene.vertical, memory, visit);
  }
}

}  // namespace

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
  // The count's sweep serves where no region clips its stores.
  const PreparedSweep* const prepared = walk.region ? nullptr : walk.prepared;
  const CellBox& box = scene.box;
  // The one rule: what fits at a minimum cell size is drawn cell by cell.
  const std::int64_t side = std::max(box.x_high - box.x_low, box.y_high - box.y_low) + 1;
  scene.detailed = side <= max_detailed_cells;
  if (scene.detailed) {
    scene.frame = {box.x_low, box.y_low, 1, box.x_high - box.x_low + 1, box.y_high - box.y_low + 1};
    find_crossing_stretches(scene, *walk.memory, prepared);
  } else {
    scene.frame = frame_for(box.x_low, box.x_high, box.y_low, box.y_high, max_dots);
    shade_dots(scene, *walk.memory, prepared);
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
  return scene;
}

}  // namespace zufra
