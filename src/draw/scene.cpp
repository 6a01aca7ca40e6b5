#include "draw/scene.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "count/crossings.hpp"

namespace zufra {
namespace {

constexpr double drawing_side = 640;  // the plot's longer side, about
// Where few dots hold crossings, each is ringed too, so that none is missed.
constexpr std::size_t ringed_at_most = 64;
// Arrowheads: at most this many, on one-way stretches at least this long,
// one more for each spacing begun, their centres at least this far apart;
// the places tried from a share's middle outwards half a square or 2 pixels
// apart.
constexpr std::size_t most_arrows = 400;
constexpr double arrow_stretch_px = 30;
constexpr double arrow_spacing_px = 160;
constexpr double arrows_apart_px = 14;
// Between the end's cell and its square beside it, in pixels.
constexpr double end_leader_px = 6;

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
void shade_dots(Scene& scene) {
  const DotFrame& frame = scene.frame;
  const DotCounts counts = count_dots(frame, scene.horizontal, scene.vertical);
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
void find_crossing_stretches(Scene& scene) {
  for_each_crossing_row(scene.horizontal, scene.vertical, [&](const CrossingRow& row) {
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

// The squares whose crossing mark nothing else may cover: the crossing
// cells, or the dots with a mark, by frame.index.
std::vector<bool> marked_squares(const Scene& scene) {
  const DotFrame& frame = scene.frame;
  std::vector<bool> marked(static_cast<std::size_t>(frame.dots()), false);
  for (const CrossingStretch& stretch : scene.crossing_stretches) {
    for (Coordinate x = stretch.first; x <= stretch.last; ++x) {
      marked[static_cast<std::size_t>(frame.index(frame.column_of(x), frame.row_of(stretch.row)))] =
          true;
    }
  }
  for (const std::int64_t i : scene.crossing_dots) marked[static_cast<std::size_t>(i)] = true;
  return marked;
}

// The area in square pixels of the marked squares that the box centre (x,
// y), `half` pixels each way, covers.
double marked_area_under(const Scene& scene, const std::vector<bool>& marked, double x, double y,
                         double half) {
  const double s = scene.square_px;
  const auto first = [&](double low, std::int64_t count) {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(low / s)), 0, count - 1);
  };
  double area = 0;
  const std::int64_t c0 = first(x - half, scene.frame.columns);
  const std::int64_t c1 = first(x + half, scene.frame.columns);
  const std::int64_t t0 = first(y - half, scene.frame.rows);  // screen rows, from the top
  const std::int64_t t1 = first(y + half, scene.frame.rows);
  for (std::int64_t t = t0; t <= t1; ++t) {
    const std::int64_t r = scene.frame.rows - 1 - t;
    for (std::int64_t c = c0; c <= c1; ++c) {
      if (!marked[static_cast<std::size_t>(scene.frame.index(c, r))]) continue;
      const double cx = static_cast<double>(c) * s;
      const double cy = static_cast<double>(t) * s;
      const double w = std::min(x + half, cx + s) - std::max(x - half, cx);
      const double h = std::min(y + half, cy + s) - std::max(y - half, cy);
      if (w > 0 && h > 0) area += w * h;
    }
  }
  return area;
}

// The end's square on its cell, unless it would cover a crossing there;
// then beside the cell, ahead along the final heading or else on the
// first other side that covers none (or the least), joined to the cell by
// a leader.
void place_end(Scene& scene, const std::vector<bool>& marked) {
  const double x = scene.centre_x(scene.end.x);
  const double y = scene.centre_y(scene.end.y);
  scene.end_at = {x, y, 0, 0};
  const double half = end_half_side + end_casing / 2;
  if (marked_area_under(scene, marked, x, y, half) == 0) return;
  constexpr double heading_dx[] = {1, 0, -1, 0};
  constexpr double heading_dy[] = {0, -1, 0, 1};
  const double away = scene.square_px / 2 + half + end_leader_px;
  double least = 0;
  bool placed = false;
  for (const unsigned turn : {0U, 1U, 3U, 2U}) {
    const unsigned h = (scene.final_heading + turn) % 4;
    const Arrow at{x + heading_dx[h] * away, y + heading_dy[h] * away, heading_dx[h],
                   heading_dy[h]};
    const double area = marked_area_under(scene, marked, at.x, at.y, half);
    if (!placed || area < least) {
      scene.end_at = at;
      least = area;
      placed = true;
    }
    if (area == 0) break;
  }
  scene.end_beside = true;
}

// Arrowheads along the path's stretches that it runs one way only (two
// arrows on a stretch run both ways would cancel, one would lie): on each
// such stretch of at least arrow_stretch_px, one for each arrow_spacing_px
// begun, each as near the middle of its share of the stretch as leaves it
// wholly on the stretch, off every crossing mark, clear of the start, the
// end, the rings and the other arrowheads.
void place_arrows(Scene& scene, const std::vector<bool>& marked) {
  const DotFrame& frame = scene.frame;
  // Per unit step between neighbouring squares, the ways the path runs it:
  // bit 0 towards the higher column or row, bit 1 towards the lower.
  std::vector<std::uint8_t> along_x(static_cast<std::size_t>(frame.dots()), 0);
  std::vector<std::uint8_t> along_y(static_cast<std::size_t>(frame.dots()), 0);
  // The step from (c, r) one square along a unit direction (dc, dr), by the
  // lower of its two squares, and the bit of that way.
  const auto step = [&](std::int64_t c, std::int64_t r, std::int64_t dc,
                        std::int64_t dr) -> std::pair<std::uint8_t*, std::uint8_t> {
    const std::int64_t low_c = dc < 0 ? c - 1 : c;
    const std::int64_t low_r = dr < 0 ? r - 1 : r;
    auto& steps = dc != 0 ? along_x : along_y;
    return {&steps[static_cast<std::size_t>(frame.index(low_c, low_r))],
            static_cast<std::uint8_t>(dc + dr > 0 ? 1U : 2U)};
  };
  const auto for_each_segment = [&](const auto& visit) {
    for (const std::vector<GridPoint>& piece : scene.outline.pieces) {
      for (std::size_t i = 1; i < piece.size(); ++i) visit(piece[i - 1], piece[i]);
    }
  };
  const auto unit = [](std::int64_t d) -> std::int64_t { return d > 0 ? 1 : (d < 0 ? -1 : 0); };
  for_each_segment([&](const GridPoint& a, const GridPoint& b) {
    const std::int64_t dc = unit(b.column - a.column);
    const std::int64_t dr = unit(b.row - a.row);
    for (GridPoint p = a; p != b; p = {p.column + dc, p.row + dr}) {
      const auto [way, bit] = step(p.column, p.row, dc, dr);
      *way |= bit;
    }
  });

  std::vector<std::pair<Arrow, double>> kept_clear;  // centres, and how far from them
  if (scene.start_shown) {
    kept_clear.push_back({{scene.centre_x(0), scene.centre_y(0), 0, 0}, start_radius + 6});
  }
  if (scene.end_shown) {
    kept_clear.push_back({scene.end_at, end_half_side * 1.5 + arrow_size});
    if (scene.end_beside) {
      kept_clear.push_back(
          {{scene.centre_x(scene.end.x), scene.centre_y(scene.end.y), 0, 0}, end_half_side * 2});
    }
  }
  if (scene.rings) {
    for (const std::int64_t i : scene.crossing_dots) {
      kept_clear.push_back(
          {{scene.square_x(i % frame.columns), scene.square_y(i / frame.columns), 0, 0},
           ring_radius(scene) + arrow_size});
    }
  }
  const double s = scene.square_px;
  const auto free_at = [&](const Arrow& a) {
    const auto near = [&](const Arrow& other, double distance) {
      return std::hypot(other.x - a.x, other.y - a.y) < distance;
    };
    return marked_area_under(scene, marked, a.x, a.y, arrow_size) == 0 &&
           std::none_of(kept_clear.begin(), kept_clear.end(),
                        [&](const auto& zone) { return near(zone.first, zone.second); }) &&
           std::none_of(scene.arrows.begin(), scene.arrows.end(),
                        [&](const Arrow& other) { return near(other, arrows_apart_px); });
  };
  // A one-way stretch from square `from`, `length` squares along (dc, dr).
  const auto arrows_on = [&](const GridPoint& from, std::int64_t length, std::int64_t dc,
                             std::int64_t dr) {
    const double px = static_cast<double>(length) * s;
    if (px < arrow_stretch_px) return;
    const double x0 = scene.square_x(from.column);
    const double y0 = scene.square_y(from.row);
    const double dx = static_cast<double>(dc);
    const double dy = -static_cast<double>(dr);
    const auto shares = static_cast<std::int64_t>(std::floor(px / arrow_spacing_px)) + 1;
    const double share = px / static_cast<double>(shares);
    const double shift = std::max(2.0, s / 2);
    for (std::int64_t k = 0; k < shares && scene.arrows.size() < most_arrows; ++k) {
      const double middle = (static_cast<double>(k) + 0.5) * share;
      // Outwards from the middle, each side in turn, to the share's ends.
      for (int tries = 0; static_cast<double>(tries / 2) * shift <= share / 2; ++tries) {
        const double along =
            middle + (tries % 2 == 0 ? 1 : -1) * static_cast<double>((tries + 1) / 2) * shift;
        if (along - arrow_size < 0 || along + arrow_size > px) continue;
        const Arrow a{x0 + dx * along, y0 + dy * along, dx, dy};
        if (!free_at(a)) continue;
        scene.arrows.push_back(a);
        break;
      }
    }
  };
  for_each_segment([&](const GridPoint& a, const GridPoint& b) {
    const std::int64_t dc = unit(b.column - a.column);
    const std::int64_t dr = unit(b.row - a.row);
    GridPoint start = a;
    std::int64_t length = 0;
    for (GridPoint p = a; p != b; p = {p.column + dc, p.row + dr}) {
      const auto [way, bit] = step(p.column, p.row, dc, dr);
      if (*way == bit) {
        if (length == 0) start = p;
        ++length;
      } else {
        arrows_on(start, length, dc, dr);
        length = 0;
      }
    }
    arrows_on(start, length, dc, dr);
  });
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
    find_crossing_stretches(scene);
  } else {
    scene.frame = frame_for(box.x_low, box.x_high, box.y_low, box.y_high, max_dots);
    scene.square_px = std::max<double>(
        2, std::floor(drawing_side /
                      static_cast<double>(std::max(scene.frame.columns, scene.frame.rows))));
    shade_dots(scene);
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
  const std::vector<bool> marked = marked_squares(scene);
  if (scene.end_shown) place_end(scene, marked);
  if (scene.path == PathShown::drawn) place_arrows(scene, marked);
  return scene;
}

}  // namespace zufra
