#include "draw/detail/layout.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "draw/detail/text_width.hpp"

namespace zufra {
namespace {

constexpr double drawing_side = 640;  // the plot's longer side to scale, about
// Arrowheads: at most this many, on one-way stretches at least this long,
// one for each spacing begun, their centres at least this far apart;
// the places tried from a share's middle outwards half a square or 2 pixels
// apart.
constexpr std::size_t most_arrows = 400;
constexpr double arrow_stretch_px = 30;
constexpr double arrow_spacing_px = 160;
constexpr double arrows_apart_px = 14;
// Between the end's cell and its square beside it, in pixels.
constexpr double end_leader_px = 6;

constexpr double name_width = 320;  // at most, in the line under the title
constexpr double legend_line = 17;  // baseline to baseline
constexpr double min_bar_px = 20;
// Between a legend entry's key and its text, and from a key's top to the
// text's baseline, in pixels.
constexpr double key_text_gap = 5;
constexpr double key_top_above_baseline = 9;
// The reach of the keys of a ring, the start and the end, and where the
// path key's arrowhead lies along it, in pixels.
constexpr double ring_key_radius = 5;
constexpr double start_key_radius = 4.5;
constexpr double end_key_half_side = 5;
constexpr double path_key_arrow = 19;
// How far a y label's baseline lies below its tick, so that it is centred
// on it, in pixels.
constexpr double y_label_drop = 4;

// Where `entry` goes with its text starting at x on `baseline`: its key's
// parts, as legend_mark draws them.
LegendPlace legend_place(const LegendEntry& entry, double x, double baseline,
                         const std::array<int, mark_classes>& sides,
                         const std::array<int, mark_classes>& outlines) {
  LegendPlace at;
  at.baseline = baseline;
  at.text_x = x + entry.mark_width() + (entry.mark == LegendEntry::Mark::none ? 0 : key_text_gap);
  const double y = baseline - key_top_above_baseline;
  at.square_left = x;
  at.square_top = y;
  if (entry.mark == LegendEntry::Mark::mark) {
    // A dot's outline with the class's mark in it, to scale.
    at.inner_side = key_side * sides[entry.shade_or_mark] / 100;
    at.inner_left = x + key_side / 2 - at.inner_side / 2;
    at.inner_top = y + key_side / 2 - at.inner_side / 2;
    at.inner_outline = key_side * outlines[entry.shade_or_mark] / 100;
  }
  at.centre_x = x + key_box / 2;
  at.centre_y = y + key_side / 2;
  using Mark = LegendEntry::Mark;
  at.reach = entry.mark == Mark::ring    ? ring_key_radius
             : entry.mark == Mark::start ? start_key_radius
                                         : end_key_half_side;
  at.line_end = x + path_key;
  at.arrow_x = x + path_key_arrow;
  return at;
}

// The path's widths at this resolution, and whether it is drawn: not where
// it would cover more than max_path_cover of the entered cells' area.
void decide_path(const Scene& scene, Plot& plot) {
  const PathOutline& outline = scene.outline;
  double length_px = 0;
  for (const std::vector<GridPoint>& piece : outline.pieces) {
    for (std::size_t i = 1; i < piece.size(); ++i) {
      length_px += std::hypot(static_cast<double>(piece[i].column - piece[i - 1].column),
                              static_cast<double>(piece[i].row - piece[i - 1].row)) *
                   plot.square_px;
    }
  }
  if (!outline.complete) {
    plot.path = PathShown::too_many_turns;
    return;
  }
  if (length_px == 0) {
    plot.path = PathShown::none;
    return;
  }
  const double s = plot.square_px;
  if (scene.detailed) {
    plot.path_width = std::clamp(0.1 * s, 0.75, 2.0);
    plot.casing_width = plot.path_width + std::clamp(0.06 * s, 0.5, 1.5);
  } else {
    plot.path_width = std::clamp(0.1 * s, 0.4, 1.2);
    plot.casing_width = 0;
  }
  double entered_squares = 0;
  if (scene.detailed) {
    entered_squares = static_cast<double>(scene.cells_here);
  } else {
    for (const std::uint8_t shade : scene.shade) entered_squares += shade != 0 ? 1 : 0;
  }
  const double cover = length_px * std::max(plot.path_width, plot.casing_width);
  plot.path =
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
double marked_area_under(const Plot& plot, const std::vector<bool>& marked, double x, double y,
                         double half) {
  const double s = plot.square_px;
  const auto first = [&](double low, std::int64_t count) {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(low / s)), 0, count - 1);
  };
  double area = 0;
  const std::int64_t c0 = first(x - half, plot.frame.columns);
  const std::int64_t c1 = first(x + half, plot.frame.columns);
  const std::int64_t t0 = first(y - half, plot.frame.rows);  // screen rows, from the top
  const std::int64_t t1 = first(y + half, plot.frame.rows);
  for (std::int64_t t = t0; t <= t1; ++t) {
    const std::int64_t r = plot.frame.rows - 1 - t;
    for (std::int64_t c = c0; c <= c1; ++c) {
      if (!marked[static_cast<std::size_t>(plot.frame.index(c, r))]) continue;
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
void place_end(const Scene& scene, Plot& plot, const std::vector<bool>& marked) {
  const double x = plot.centre_x(scene.end.x);
  const double y = plot.centre_y(scene.end.y);
  plot.end_at = {x, y, 0, 0};
  const double half = end_half_side + end_casing / 2;
  if (marked_area_under(plot, marked, x, y, half) == 0) return;
  constexpr double heading_dx[] = {1, 0, -1, 0};
  constexpr double heading_dy[] = {0, -1, 0, 1};
  const double away = plot.square_px / 2 + half + end_leader_px;
  double least = 0;
  bool placed = false;
  for (const unsigned turn : {0U, 1U, 3U, 2U}) {
    const unsigned h = (scene.final_heading + turn) % 4;
    const Arrow at{x + heading_dx[h] * away, y + heading_dy[h] * away, heading_dx[h],
                   heading_dy[h]};
    const double area = marked_area_under(plot, marked, at.x, at.y, half);
    if (!placed || area < least) {
      plot.end_at = at;
      least = area;
      placed = true;
    }
    if (area == 0) break;
  }
  plot.end_beside = true;
  plot.leader_from = plot.square_px / 2;
  plot.leader_to = std::hypot(plot.end_at.x - x, plot.end_at.y - y) - end_half_side;
}

// Arrowheads along the path's stretches that it runs one way only (two
// arrows on a stretch run both ways would cancel, one would lie): on each
// such stretch of at least arrow_stretch_px, one for each arrow_spacing_px
// begun, each as near the middle of its share of the stretch as leaves it
// wholly on the stretch, off every crossing mark, clear of the start, the
// end, the rings and the other arrowheads.
void place_arrows(const Scene& scene, Plot& plot, const std::vector<bool>& marked) {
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
    kept_clear.push_back({{plot.centre_x(0), plot.centre_y(0), 0, 0}, start_radius + 6});
  }
  if (scene.end_shown) {
    kept_clear.push_back({plot.end_at, end_half_side * 1.5 + arrow_size});
    if (plot.end_beside) {
      kept_clear.push_back(
          {{plot.centre_x(scene.end.x), plot.centre_y(scene.end.y), 0, 0}, end_half_side * 2});
    }
  }
  if (scene.rings) {
    for (const std::int64_t i : scene.crossing_dots) {
      kept_clear.push_back(
          {{plot.square_x(i % frame.columns), plot.square_y(i / frame.columns), 0, 0},
           plot.ring_radius() + arrow_size});
    }
  }
  const double s = plot.square_px;
  const auto free_at = [&](const Arrow& a) {
    const auto near = [&](const Arrow& other, double distance) {
      return std::hypot(other.x - a.x, other.y - a.y) < distance;
    };
    return marked_area_under(plot, marked, a.x, a.y, arrow_size) == 0 &&
           std::none_of(kept_clear.begin(), kept_clear.end(),
                        [&](const auto& zone) { return near(zone.first, zone.second); }) &&
           std::none_of(plot.arrows.begin(), plot.arrows.end(),
                        [&](const Arrow& other) { return near(other, arrows_apart_px); });
  };
  // A one-way stretch from square `from`, `length` squares along (dc, dr).
  const auto arrows_on = [&](const GridPoint& from, std::int64_t length, std::int64_t dc,
                             std::int64_t dr) {
    const double px = static_cast<double>(length) * s;
    if (px < arrow_stretch_px) return;
    const double x0 = plot.square_x(from.column);
    const double y0 = plot.square_y(from.row);
    const double dx = static_cast<double>(dc);
    const double dy = -static_cast<double>(dr);
    const auto shares = static_cast<std::int64_t>(std::ceil(px / arrow_spacing_px));
    const double share = px / static_cast<double>(shares);
    const double shift = std::max(2.0, s / 2);
    for (std::int64_t k = 0; k < shares && plot.arrows.size() < most_arrows; ++k) {
      const double middle = (static_cast<double>(k) + 0.5) * share;
      const auto place_at = [&](double along) {
        if (along - arrow_size < 0 || along + arrow_size > px) return false;
        const Arrow a{x0 + dx * along, y0 + dy * along, dx, dy};
        if (!free_at(a)) return false;
        plot.arrows.push_back(a);
        return true;
      };
      // Outwards from the middle, before it and after it in turn, to the
      // share's ends.
      bool placed = place_at(middle);
      for (int away = 1; !placed && static_cast<double>(away) * shift <= share / 2; ++away) {
        const double by = static_cast<double>(away) * shift;
        placed = place_at(middle - by) || place_at(middle + by);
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

// The drawing's pixels: cells of 5 to 40 pixels to fill about 800 drawn
// cell by cell, else dots of at least 2 to fill about drawing_side.
Plot place_plot(const Scene& scene) {
  Plot plot;
  plot.frame = scene.frame;
  const CellBox& box = scene.box;
  const std::int64_t side = std::max(box.x_high - box.x_low, box.y_high - box.y_low) + 1;
  plot.square_px =
      scene.detailed
          ? std::clamp<double>(std::floor(800.0 / static_cast<double>(side)), 5, 40)
          : std::max<double>(
                2, std::floor(drawing_side / static_cast<double>(
                                                 std::max(scene.frame.columns, scene.frame.rows))));
  plot.crossings_unmarked = !scene.detailed && !scene.crossing_dots.empty() && !scene.rings &&
                            plot.square_px < min_marked_dot_px;
  decide_path(scene, plot);
  const std::vector<bool> marked = marked_squares(scene);
  if (scene.end_shown) place_end(scene, plot, marked);
  if (plot.path == PathShown::drawn) place_arrows(scene, plot, marked);
  return plot;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string place_text(const WalkView& walk, const Scene& scene) {
  std::string place;
  if (walk.region) {
    const CellBox& box = scene.box;
    place = "region x " + std::to_string(box.x_low) + " to " + std::to_string(box.x_high) + ", y " +
            std::to_string(box.y_low) + " to " + std::to_string(box.y_high) + ": " +
            plural(scene.cells_here, "cell", "cells") + " entered, " +
            plural(scene.crossings_here, "crossing", "crossings") + " here";
  } else if (scene.any) {
    const CellBox& e = scene.entered;
    place = "x " + std::to_string(e.x_low) + " to " + std::to_string(e.x_high) + ", y " +
            std::to_string(e.y_low) + " to " + std::to_string(e.y_high);
  } else {
    place = "no cell entered";
  }
  return place + " \u00b7 " + shortened_to_width(displayable(walk.name), text_size, name_width);
}

using Group = std::vector<LegendEntry>;

// What the legend keys, in groups that stay on one line where they fit:
// only what the picture shows.
std::vector<Group> legend_groups(const Scene& scene, const Plot& plot,
                                 const std::array<int, mark_classes>& sides) {
  std::vector<Group> groups;
  using Mark = LegendEntry::Mark;
  if (scene.detailed) {
    Group cells;
    if (scene.cells_here != 0) cells.push_back({Mark::shade, shade_classes - 1, "entered"});
    if (scene.crossings_here != 0) cells.push_back({Mark::crossing, 0, "crossing (deducted once)"});
    if (!cells.empty()) groups.push_back(std::move(cells));
  } else {
    const std::string per_dot = compact_number(scene.frame.per_dot);
    Group shades{{Mark::none, 0,
                  "one dot is " + per_dot + " \u00d7 " + per_dot +
                      " cells; cells entered in it, in lines of " + per_dot + ":"}};
    for (std::size_t k = 0; k < shade_classes; ++k) {
      if (scene.shade_used[k]) shades.push_back({Mark::shade, k, std::string(shade_labels[k])});
    }
    if (shades.size() == 1)
      shades.front().text = "one dot is " + per_dot + " \u00d7 " + per_dot + " cells";
    groups.push_back(std::move(shades));
    if (plot.crossings_unmarked) {
      groups.push_back(
          {{Mark::none, 0,
            "crossings not marked: a dot of " + std::to_string(std::lround(plot.square_px)) +
                " px cannot show a mark beside its shade (try --region)"}});
    } else if (!scene.crossing_dots.empty()) {
      Group marks{{Mark::none, 0, "crossings' share of a dot's entered cells:"}};
      // Classes of one side keyed as one, by the last of them.
      for (std::size_t first = 0; first < mark_classes;) {
        std::size_t last = first;
        bool used = scene.mark_used[first];
        while (last + 1 < mark_classes && sides[last + 1] == sides[first]) {
          ++last;
          used = used || scene.mark_used[last];
        }
        if (used) marks.push_back({Mark::mark, last, mark_label(first, last)});
        first = last + 1;
      }
      if (scene.rings) marks.push_back({Mark::ring, 0, "each such dot ringed"});
      groups.push_back(std::move(marks));
    }
  }
  Group walk;
  switch (plot.path) {
    case PathShown::drawn:
      walk.push_back({Mark::path, 0, plot.arrows.empty() ? "path" : "path, arrows along it"});
      break;
    case PathShown::too_many_turns:
      walk.push_back({Mark::none, 0,
                      "path not drawn: it turns more than " + std::to_string(path_budget) +
                          " times at this scale (try --region)"});
      break;
    case PathShown::too_dense:
      walk.push_back({Mark::none, 0,
                      "path not drawn: it would hide over a third of the entered cells (try "
                      "--region)"});
      break;
    case PathShown::none:
      break;
  }
  if (scene.start_shown) walk.push_back({Mark::start, 0, "start (0, 0)"});
  if (scene.end_shown) walk.push_back({Mark::end, 0, "end, pointing along the final heading"});
  if (!walk.empty()) groups.push_back(std::move(walk));
  return groups;
}

// The labels of `ticks` in one format: as they are where all lie below a
// million in magnitude; far from the origin (where they would need five
// digits or more beyond the step's), as offsets from the first; else as
// mantissas and powers of ten. `offsets` makes them offsets wherever they
// are.
Axis labelled(Ticks ticks, bool offsets = false) {
  Axis axis;
  axis.ticks = std::move(ticks);
  const std::int64_t step = axis.ticks.step;
  std::uint64_t largest = 0;
  for (const std::int64_t v : axis.ticks.values) {
    largest = std::max(largest,
                       v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
  }
  if (offsets || (largest >= 1'000'000 && largest / static_cast<std::uint64_t>(step) >= 10'000)) {
    axis.base = axis.ticks.values.front();
  }
  const std::int64_t base = axis.base.value_or(0);
  std::uint64_t shown_largest = 0;
  for (const std::int64_t v : axis.ticks.values) {
    shown_largest = std::max(shown_largest, static_cast<std::uint64_t>(std::abs(v - base)));
  }
  for (const std::int64_t v : axis.ticks.values) {
    const std::int64_t shown = v - base;
    std::string label =
        shown_largest < 1'000'000 ? std::to_string(shown) : scientific_number(shown, step);
    if (axis.base) label.insert(label.begin(), '+');
    axis.widest = std::max(axis.widest, text_width(label, text_size));
    axis.labels.push_back(std::move(label));
  }
  return axis;
}

// The most ticks (at most 8, at least 2) over cells low .. high whose
// labels keep `room(widest label)` pixels apart, `pixels_per_cell` apart
// per cell; where not even two do, one tick, on a round value where the
// cells hold one, labelled as the offset from the value the picture states,
// so that every axis tells where it lies.
template <class Room>
Axis axis_over(Coordinate low, Coordinate high, double pixels_per_cell, Room room) {
  for (int count = 8; count >= 2; --count) {
    Axis axis = labelled(ticks_between(low, high, count));
    if (axis.ticks.values.size() >= 2 &&
        static_cast<double>(axis.ticks.step) * pixels_per_cell >= room(axis.widest)) {
      return axis;
    }
  }
  Ticks one = ticks_between(low, high, 1);
  if (one.values.empty()) one.values.push_back(low);
  return labelled(std::move(one), true);
}

// How far the marks at the walk's ends reach past each edge of the plot:
// left, right, top, bottom, in pixels (0 where they stay inside).
std::array<double, 4> marks_overhang(const Scene& scene, const Plot& plot) {
  std::array<double, 4> overhang{};
  const auto reach = [&](double x, double y, double extent) {
    overhang[0] = std::max(overhang[0], extent - x);
    overhang[1] = std::max(overhang[1], x + extent - plot.plot_width());
    overhang[2] = std::max(overhang[2], extent - y);
    overhang[3] = std::max(overhang[3], y + extent - plot.plot_height());
  };
  if (scene.start_shown) reach(plot.centre_x(0), plot.centre_y(0), start_radius + 2.25);
  if (scene.end_shown) {
    reach(plot.end_at.x, plot.end_at.y, end_half_side + end_casing / 2);
  }
  return overhang;
}

}  // namespace

double Plot::centre_x(Coordinate x) const {
  return left + (static_cast<double>(x - frame.x_low) + 0.5) / static_cast<double>(frame.per_dot) *
                    square_px;
}

double Plot::centre_y(Coordinate y) const {
  return top + (plot_height() - (static_cast<double>(y - frame.y_low) + 0.5) /
                                    static_cast<double>(frame.per_dot) * square_px);
}

void Plot::move_to(double x, double y, Cell end) {
  assert(left == 0 && top == 0);
  left = x;
  top = y;
  for (Arrow& a : arrows) {
    a.x += left;
    a.y += top;
  }
  end_at.x += left;
  end_at.y += top;
  if (end_beside) {
    const double cx = centre_x(end.x);
    const double cy = centre_y(end.y);
    end_leader = {cx + end_at.dx * leader_from, cy + end_at.dy * leader_from,
                  cx + end_at.dx * leader_to, cy + end_at.dy * leader_to};
  }
}

double LegendEntry::mark_width() const {
  switch (mark) {
    case Mark::none:
      return 0;
    case Mark::path:
      return path_key;
    default:
      return key_box;
  }
}

double LegendEntry::width() const {
  return mark_width() + (mark == Mark::none ? 0 : key_text_gap) + text_width(text, text_size);
}

Layout lay_out(const WalkView& walk, const Scene& scene) {
  Layout layout;
  layout.title = "count " + std::to_string(walk.count) + ": " +
                 plural(walk.moves.size(), "move", "moves") + ", " +
                 plural(walk.turn_count, "turn", "turns") + ", " +
                 plural(walk.crossings, "crossing", "crossings") + " deducted";
  layout.place = place_text(walk, scene);
  layout.plot = place_plot(scene);
  const Plot& plot = layout.plot;
  if (!scene.detailed) {
    layout.mark_sides = mark_sides_at(plot.square_px);
    layout.mark_outlines = mark_outlines_at(plot.square_px, layout.mark_sides);
  }
  const std::vector<Group> groups = legend_groups(scene, plot, layout.mark_sides);

  const DotFrame& frame = scene.frame;
  const double cell_px = plot.square_px / static_cast<double>(frame.per_dot);
  layout.x_axis = axis_over(frame.x_low, frame.x_low + frame.columns * frame.per_dot - 1, cell_px,
                            [](double widest) { return widest + 10; });
  layout.y_axis = axis_over(frame.y_low, frame.y_low + frame.rows * frame.per_dot - 1, cell_px,
                            [](double) { return 16.0; });
  if (layout.x_axis.base || layout.y_axis.base) {
    std::string from;
    if (layout.x_axis.base) from = "x = " + std::to_string(*layout.x_axis.base);
    if (layout.y_axis.base) {
      from += (from.empty() ? "y = " : " and y = ") + std::to_string(*layout.y_axis.base);
    }
    layout.axis_note = "tick labels count from " + from;
  }
  // The scale bar: a round number of cells, at least min_bar_px long, and
  // the longest such within a quarter of the plot's width.
  layout.bar_cells = nice_ceil(
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(min_bar_px / cell_px))));
  while (static_cast<double>(nice_ceil(layout.bar_cells + 1)) * cell_px <= plot.plot_width() / 4) {
    layout.bar_cells = nice_ceil(layout.bar_cells + 1);
  }
  layout.bar_text = compact_number(layout.bar_cells) + (layout.bar_cells == 1 ? " cell" : " cells");

  const auto [left_over, right_over, top_over, bottom_over] = marks_overhang(scene, layout.plot);
  layout.y_labels_gap = std::max(7.0, left_over + 3);
  layout.x_labels_gap = 18 + std::max(0.0, bottom_over - 6);
  const double plot_left = margin + std::max({layout.y_axis.widest + layout.y_labels_gap + 3,
                                              layout.x_axis.widest / 2, left_over});
  layout.bar_px = static_cast<double>(layout.bar_cells) * cell_px;
  constexpr double bar_gap = 24;      // between the note and the bar
  constexpr double bar_text_gap = 6;  // between the bar and its text
  const double bar_from = text_width(axes_note, text_size) + bar_gap;
  const double footer_width =
      bar_from + layout.bar_px + bar_text_gap + text_width(layout.bar_text, text_size);
  double legend_width = 0;
  for (const Group& group : groups) {
    for (const LegendEntry& e : group) legend_width = std::max(legend_width, e.width());
  }
  const double header_width =
      std::max(text_width(layout.title, title_size), text_width(layout.place, text_size));
  layout.width = std::ceil(std::max(
      {plot_left + plot.plot_width() + std::max(layout.x_axis.widest / 2, right_over) + margin,
       margin + header_width + margin, margin + legend_width + margin,
       plot_left + footer_width + margin,
       plot_left + text_width(layout.axis_note, text_size) + margin, 360.0}));

  // Legend lines: entries left to right; a group starts a new line unless
  // it fits whole on the current one, and any entry does where the next
  // would pass the canvas.
  layout.title_baseline = 22;
  layout.place_baseline = layout.title_baseline + 18;
  double x = margin;
  double baseline = layout.place_baseline + 18;
  constexpr double entry_gap = 14;
  for (const Group& group : groups) {
    double group_width = 0;
    for (const LegendEntry& e : group) group_width += e.width() + entry_gap;
    if (x > margin && x + group_width - entry_gap > layout.width - margin) {
      x = margin;
      baseline += legend_line;
    }
    for (const LegendEntry& e : group) {
      if (x > margin && x + e.width() > layout.width - margin) {
        x = margin;
        baseline += legend_line;
      }
      layout.legend.push_back(e);
      layout.legend_at.push_back(
          legend_place(e, x, baseline, layout.mark_sides, layout.mark_outlines));
      x += e.width() + entry_gap;
    }
    x += 8;  // groups a little further apart than their entries
  }
  layout.plot.move_to(plot_left, baseline + 18 + std::max(0.0, top_over - 6), scene.end);
  const double bottom = plot.top + plot.plot_height();
  for (std::size_t i = 0; i < layout.x_axis.ticks.values.size(); ++i) {
    layout.x_axis.at.push_back(plot.centre_x(layout.x_axis.ticks.values[i]));
    layout.x_axis.label_at.emplace_back(layout.x_axis.at.back(), bottom + layout.x_labels_gap);
  }
  for (std::size_t i = 0; i < layout.y_axis.ticks.values.size(); ++i) {
    layout.y_axis.at.push_back(plot.centre_y(layout.y_axis.ticks.values[i]));
    layout.y_axis.label_at.emplace_back(plot.left - layout.y_labels_gap,
                                        layout.y_axis.at.back() + y_label_drop);
  }
  layout.footer_top = bottom + layout.x_labels_gap + 21;
  layout.bar_x = plot.left + bar_from;
  layout.bar_y = layout.footer_top - 4;  // the bar's line, through the note's middle
  layout.bar_ends_top = layout.bar_y - bar_end_px / 2;
  layout.bar_text_x = layout.bar_x + layout.bar_px + bar_text_gap;
  layout.axis_note_baseline = layout.footer_top + legend_line;
  layout.height = std::ceil(layout.footer_top + 10 + (layout.axis_note.empty() ? 0 : legend_line));
  return layout;
}

}  // namespace zufra
