#include "draw/picture.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <vector>

#include "count/crossings.hpp"
#include "draw/dot_grid.hpp"
#include "draw/layout.hpp"
#include "draw/path_outline.hpp"
#include "draw/svg_writer.hpp"
#include "draw/ticks.hpp"

namespace zufra {
namespace {

using std::int64_t;
using std::uint64_t;

// Colour-blind-safe blue and vermillion, each at least 3:1 against white;
// near-black for the path, marks and text.
constexpr std::string_view cell_fill = "#0072B2";
constexpr std::string_view crossing_fill = "#D55E00";
constexpr std::string_view ink = "#1f1f1f";
constexpr std::string_view frame_ink = "#767676";
constexpr std::string_view grid_ink = "#c4c4c4";
// The six shades of a dot, by the share of its cells entered: the lightest
// still 3:1 against white.
constexpr std::string_view shades[] = {"#5b93c9", "#3d7fbf", "#2a6aae",
                                       "#1d5696", "#12427c", "#08306b"};
// Crossing marks, by the share of a dot's entered cells that are crossings,
// from 10^-6 or less to all of them in steps of 10^1.2: the side of the
// square, in dots.
constexpr std::int64_t mark_sides[] = {34, 50, 66, 84, 100};  // hundredths of a dot
constexpr double least_marked_share = 1e-6;
constexpr std::size_t ringed_at_most = 64;

constexpr double title_size = 15;
constexpr double text_size = 11;
constexpr double margin = 16;
constexpr double drawing_side = 640;  // the plot's longer side, about

// Where the walk ends: the start when it makes no move.
Cell end_of(const WalkView& walk) {
  return walk.moves.empty() ? Cell{} : end_of(walk.moves.back());
}

// The runs' cells inside `box`, still merged.
struct ClippedRuns {
  std::vector<HorizontalRun> horizontal;
  std::vector<VerticalRun> vertical;
};

ClippedRuns clip(const WalkView& walk, const CellBox& box) {
  ClippedRuns clipped;
  for (const HorizontalRun& h : walk.horizontal) {
    if (h.row < box.y_low || h.row > box.y_high) continue;
    const HorizontalRun part{h.row, std::max(h.first_column, box.x_low),
                             std::min(h.last_column, box.x_high)};
    if (part.first_column <= part.last_column) clipped.horizontal.push_back(part);
  }
  for (const VerticalRun& v : walk.vertical) {
    if (v.column < box.x_low || v.column > box.x_high) continue;
    const VerticalRun part{v.column, std::min(v.last_row, box.y_high),
                           std::max(v.first_row, box.y_low)};
    if (part.first_row <= part.last_row) clipped.vertical.push_back(part);
  }
  return clipped;
}

// The box of every entered cell, the start and the end; `any` when some cell
// was entered.
CellBox walk_box(const WalkView& walk, bool& any, CellBox& entered) {
  any = false;
  const auto take = [&](CellBox& box, Coordinate x, Coordinate y) {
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
  take(box, end_of(walk).x, end_of(walk).y);
  return box;
}

std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// How squares (cells or dots) map to pixels: square (c, r) of the plot, row
// 0 the lowest, is the square_px-wide square at left + c * square_px, top +
// (rows - 1 - r) * square_px.
struct Plot {
  DotFrame frame;  // per_dot 1 when drawn cell by cell
  double square_px = 1;
  double left = 0;
  double top = 0;
  double width() const { return static_cast<double>(frame.columns) * square_px; }
  double height() const { return static_cast<double>(frame.rows) * square_px; }
  // The pixel position of a point in cells (x, y continuous, the cell (x, y)
  // spanning x .. x + 1).
  double x_at(double x_offset_cells) const {
    return left + x_offset_cells / static_cast<double>(frame.per_dot) * square_px;
  }
  double y_at(double y_offset_cells) const {
    return top + height() - y_offset_cells / static_cast<double>(frame.per_dot) * square_px;
  }
  // The centre of cell (x, y), in pixels.
  double centre_x(Coordinate x) const { return x_at(static_cast<double>(x - frame.x_low) + 0.5); }
  double centre_y(Coordinate y) const { return y_at(static_cast<double>(y - frame.y_low) + 0.5); }
  // The centre of square (c, r), in pixels.
  double square_x(int64_t c) const { return left + (static_cast<double>(c) + 0.5) * square_px; }
  double square_y(int64_t r) const {
    return top + (static_cast<double>(frame.rows - 1 - r) + 0.5) * square_px;
  }
};

// One axis's ticks: the values, their labels and the widest label.
struct AxisTicks {
  Ticks ticks;
  std::vector<std::string> labels;
  double widest = 0;
};

// The most ticks (at most 8) over cells low .. high whose labels keep
// `room(label width)` pixels apart, `pixels_per_cell` apart per cell.
template <class Room>
AxisTicks axis_ticks(Coordinate low, Coordinate high, double pixels_per_cell, Room room) {
  AxisTicks axis;
  for (int count = 8; count >= 1; --count) {
    axis.ticks = ticks_between(low, high, count);
    axis.labels.clear();
    axis.widest = 0;
    for (const int64_t v : axis.ticks.values) {
      axis.labels.push_back(compact_number(v, axis.ticks.step));
      axis.widest = std::max(axis.widest, text_width(axis.labels.back(), text_size));
    }
    if (static_cast<double>(axis.ticks.step) * pixels_per_cell >= room(axis.widest)) break;
  }
  return axis;
}

// A legend entry: what its mark is and what it says.
struct LegendEntry {
  enum class Mark { swatch, ramp, crossing, path, start, end } mark;
  std::string text;
  double width() const {
    const double mark_width = mark == Mark::ramp ? 6 * 8.0 : mark == Mark::path ? 26.0 : 12.0;
    return mark_width + 5 + text_width(text, text_size);
  }
};

void draw_legend_mark(SvgWriter& svg, const LegendEntry& entry, double x, double baseline) {
  const double y = baseline - 9;
  switch (entry.mark) {
    case LegendEntry::Mark::swatch:
      svg.element("rect",
                  {{"x", x}, {"y", y}, {"width", 10.0}, {"height", 10.0}, {"fill", cell_fill}});
      break;
    case LegendEntry::Mark::ramp:
      for (std::size_t i = 0; i < std::size(shades); ++i) {
        svg.element("rect", {{"x", x + 8.0 * static_cast<double>(i)},
                             {"y", y},
                             {"width", 8.0},
                             {"height", 10.0},
                             {"fill", shades[i]}});
      }
      break;
    case LegendEntry::Mark::crossing:
      svg.element("rect",
                  {{"x", x}, {"y", y}, {"width", 10.0}, {"height", 10.0}, {"fill", crossing_fill}});
      break;
    case LegendEntry::Mark::path:
      svg.element("line", {{"x1", x},
                           {"y1", y + 5},
                           {"x2", x + 26},
                           {"y2", y + 5},
                           {"stroke", ink},
                           {"stroke-width", 1.5}});
      svg.element("polygon", {{"points", svg_number(x + 17) + "," + svg_number(y + 1) + " " +
                                             svg_number(x + 23) + "," + svg_number(y + 5) + " " +
                                             svg_number(x + 17) + "," + svg_number(y + 9)},
                              {"fill", ink}});
      break;
    case LegendEntry::Mark::start:
      svg.element("circle", {{"cx", x + 6},
                             {"cy", y + 5},
                             {"r", 4.5},
                             {"fill", "none"},
                             {"stroke", ink},
                             {"stroke-width", 2.0}});
      break;
    case LegendEntry::Mark::end:
      svg.element("polygon", {{"points", svg_number(x + 1) + "," + svg_number(y) + " " +
                                             svg_number(x + 11) + "," + svg_number(y + 5) + " " +
                                             svg_number(x + 1) + "," + svg_number(y + 10)},
                              {"fill", ink}});
      break;
  }
}

// A triangle centred on (cx, cy), pointing along (dx, dy) (a unit vector in
// pixels, y down), `size` pixels from centre to tip.
std::string triangle(double cx, double cy, double dx, double dy, double size) {
  const auto point = [](double x, double y) { return svg_number(x) + "," + svg_number(y); };
  const double px = -dy;
  const double py = dx;
  return point(cx + dx * size, cy + dy * size) + " " +
         point(cx - dx * size * 0.7 + px * size * 0.8, cy - dy * size * 0.7 + py * size * 0.8) +
         " " +
         point(cx - dx * size * 0.7 - px * size * 0.8, cy - dy * size * 0.7 - py * size * 0.8);
}

// The class (0 .. classes - 1) of `share` on a logarithmic scale between
// `low` and `high` (0 < low <= high).
std::size_t share_class(double share, double low, double high, std::size_t classes) {
  if (high <= low) return classes - 1;
  const double t = (std::log(share) - std::log(low)) / (std::log(high) - std::log(low));
  return std::min(classes - 1,
                  static_cast<std::size_t>(std::max(0.0, t) * static_cast<double>(classes)));
}

// A share as a short text: "1", or a power of ten with one or two digits.
std::string share_text(double share) {
  if (share >= 0.9995) return "1";
  char text[32];
  const int exponent = static_cast<int>(std::floor(std::log10(share)));
  const double mantissa = share / std::pow(10.0, exponent);
  std::snprintf(text, sizeof text, "%.2ge%d", mantissa, exponent);
  return text;
}

// What the scaled drawing needs from the dot counts, found before the
// canvas is laid out.
struct DotShades {
  std::vector<std::uint8_t> shade;  // per dot: 0 none, else 1 + class
  std::vector<std::uint8_t> mark;   // per dot: 0 none, else 1 + class
  double entered_low = 1, entered_high = 1;
  std::vector<int64_t> crossing_dots;  // indexes
};

DotShades shade_dots(const DotFrame& frame, const DotCounts& counts) {
  DotShades shades_of;
  const auto dots = static_cast<std::size_t>(frame.dots());
  const double cells = static_cast<double>(frame.per_dot) * static_cast<double>(frame.per_dot);
  bool any_entered = false;
  for (std::size_t i = 0; i < dots; ++i) {
    if (const CellCount n = counts.entered[i] + counts.crossings[i]; n != 0) {
      const double share = static_cast<double>(n) / cells;
      shades_of.entered_low = any_entered ? std::min(shades_of.entered_low, share) : share;
      shades_of.entered_high = any_entered ? std::max(shades_of.entered_high, share) : share;
      any_entered = true;
    }
    if (counts.crossings[i] != 0) {
      shades_of.crossing_dots.push_back(static_cast<int64_t>(i));
    }
  }
  shades_of.shade.assign(dots, 0);
  shades_of.mark.assign(dots, 0);
  for (std::size_t i = 0; i < dots; ++i) {
    if (const CellCount n = counts.entered[i] + counts.crossings[i]; n != 0) {
      shades_of.shade[i] = static_cast<std::uint8_t>(
          1 + share_class(static_cast<double>(n) / cells, shades_of.entered_low,
                          shades_of.entered_high, std::size(shades)));
    }
    if (counts.crossings[i] != 0) {
      const double share = static_cast<double>(counts.crossings[i]) /
                           static_cast<double>(counts.entered[i] + counts.crossings[i]);
      shades_of.mark[i] = static_cast<std::uint8_t>(
          1 + share_class(std::max(share, least_marked_share), least_marked_share, 1.0,
                          std::size(mark_sides)));
    }
  }
  return shades_of;
}

// The dots of each shade as spans of a row, and the crossing marks, in dot
// units with row 0 at the top.
void draw_dots(SvgWriter& svg, const Plot& plot, const DotShades& dots) {
  const DotFrame& frame = plot.frame;
  svg.open("g", {{"transform", "translate(" + svg_number(plot.left) + " " + svg_number(plot.top) +
                                   ") scale(" + svg_number(plot.square_px) + ")"},
                 {"shape-rendering", "crispEdges"}});
  for (std::size_t k = 0; k < std::size(shades); ++k) {
    std::string path;
    for (int64_t r = frame.rows - 1; r >= 0; --r) {
      const int64_t screen_row = frame.rows - 1 - r;
      for (int64_t c = 0; c < frame.columns;) {
        if (dots.shade[static_cast<std::size_t>(frame.index(c, r))] != k + 1) {
          ++c;
          continue;
        }
        int64_t end = c + 1;
        while (end < frame.columns &&
               dots.shade[static_cast<std::size_t>(frame.index(end, r))] == k + 1) {
          ++end;
        }
        const std::string length = std::to_string(end - c);
        path += 'M';
        path += std::to_string(c);
        path += ' ';
        path += std::to_string(screen_row);
        path += 'h';
        path += length;
        path += "v1h-";
        path += length;
        path += 'z';
        c = end;
      }
    }
    if (!path.empty()) {
      svg.element("path", {{"id", "dots-" + std::to_string(k)}, {"d", path}, {"fill", shades[k]}});
    }
  }
  svg.close();
  // Marks in hundredths of a dot, so that every number is a short integer.
  svg.open("g", {{"transform", "translate(" + svg_number(plot.left) + " " + svg_number(plot.top) +
                                   ") scale(" + svg_number(plot.square_px / 100) + ")"}});
  for (std::size_t k = 0; k < std::size(mark_sides); ++k) {
    std::string path;
    const int64_t side = mark_sides[k];
    const int64_t inset = (100 - side) / 2;
    const std::string side_text = std::to_string(side);
    for (const int64_t i : dots.crossing_dots) {
      if (dots.mark[static_cast<std::size_t>(i)] != k + 1) continue;
      const int64_t c = i % frame.columns;
      const int64_t r = i / frame.columns;
      path += 'M';
      path += std::to_string(c * 100 + inset);
      path += ' ';
      path += std::to_string((frame.rows - 1 - r) * 100 + inset);
      path += 'h';
      path += side_text;
      path += 'v';
      path += side_text;
      path += "h-";
      path += side_text;
      path += 'z';
    }
    if (!path.empty()) {
      svg.element("path",
                  {{"id", "crossings-" + std::to_string(k)}, {"d", path}, {"fill", crossing_fill}});
    }
  }
  svg.close();
  if (dots.crossing_dots.size() <= ringed_at_most) {
    svg.open("g", {{"id", "crossing-rings"},
                   {"fill", "none"},
                   {"stroke", crossing_fill},
                   {"stroke-width", 1.5}});
    for (const int64_t i : dots.crossing_dots) {
      svg.element("circle", {{"cx", plot.square_x(i % frame.columns)},
                             {"cy", plot.square_y(i / frame.columns)},
                             {"r", std::max(7.0, plot.square_px)}});
    }
    svg.close();
  }
}

// The cells one by one: entered, crossings, and grid lines over them.
void draw_cells(SvgWriter& svg, const Plot& plot, std::span<const HorizontalRun> horizontal,
                std::span<const VerticalRun> vertical) {
  const DotFrame& f = plot.frame;
  const double s = plot.square_px;
  // One user unit a cell, y up, from the frame's lowest cell: cell (x, y) is
  // the unit square at (x - x_low, y - y_low), so that numbers stay short
  // and exact in a renderer's single precision whatever the coordinates.
  const std::string to_cells = "matrix(" + svg_number(s) + " 0 0 " + svg_number(-s) + " " +
                               svg_number(plot.left) + " " +
                               svg_number(plot.top + static_cast<double>(f.rows) * s) + ")";
  svg.open("g", {{"transform", to_cells}, {"data-x-low", f.x_low}, {"data-y-low", f.y_low}});
  svg.open("g", {{"id", "cells"}, {"fill", cell_fill}});
  for (const HorizontalRun& r : horizontal) {
    if (r.first_column > r.last_column) continue;
    svg.element("rect", {{"x", r.first_column - f.x_low},
                         {"y", r.row - f.y_low},
                         {"width", r.last_column - r.first_column + 1},
                         {"height", int64_t{1}}});
  }
  for (const VerticalRun& r : vertical) {
    if (r.first_row > r.last_row) continue;
    svg.element("rect", {{"x", r.column - f.x_low},
                         {"y", r.first_row - f.y_low},
                         {"width", int64_t{1}},
                         {"height", r.last_row - r.first_row + 1}});
  }
  svg.close();
  // Stretches of neighbouring crossing cells on a row, one rect each; a box
  // of at most max_detailed_cells squared bounds them.
  svg.open("g", {{"id", "crossings"}, {"fill", crossing_fill}});
  for_each_crossing_row(horizontal, vertical, [&](const CrossingRow& row) {
    const auto stretch = [&](Coordinate first, Coordinate last) {
      svg.element("rect", {{"x", first - f.x_low},
                           {"y", row.run().row - f.y_low},
                           {"width", last - first + 1},
                           {"height", int64_t{1}}});
    };
    std::optional<Coordinate> first;
    Coordinate last = 0;
    for (auto c = row.next(row.run().first_column); c; c = row.next(*c + 1)) {
      if (first && *c != last + 1) stretch(*first, last);
      if (!first || *c != last + 1) first = *c;
      last = *c;
    }
    if (first) stretch(*first, last);
  });
  svg.close();
  // Over the fills, so that neighbouring cells of one colour stay apart.
  if (s >= 8) {
    svg.open("g", {{"id", "grid"}, {"stroke", grid_ink}, {"stroke-width", 1 / s}});
    for (int64_t x = 0; x <= f.columns; ++x) {
      svg.element("line", {{"x1", x}, {"y1", int64_t{0}}, {"x2", x}, {"y2", f.rows}});
    }
    for (int64_t y = 0; y <= f.rows; ++y) {
      svg.element("line", {{"x1", int64_t{0}}, {"y1", y}, {"x2", f.columns}, {"y2", y}});
    }
    svg.close();
  }
  svg.close();
}

// The path's outline in pixels and arrowheads along its longer segments:
// cell by cell with a light casing, so that it shows on the fills; to scale
// thin and a little transparent, so that the shades show through.
void draw_path(SvgWriter& svg, const Plot& plot, const PathOutline& outline, bool detailed) {
  std::vector<std::string> pieces;
  struct Arrow {
    double x, y, dx, dy;
  };
  std::vector<Arrow> arrows;
  for (const std::vector<GridPoint>& piece : outline.pieces) {
    if (piece.size() < 2) continue;
    std::string points;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const double x = plot.square_x(piece[i].column);
      const double y = plot.square_y(piece[i].row);
      if (i != 0) points += ' ';
      points += svg_number(x) + "," + svg_number(y);
      if (i == 0) continue;
      const double px = plot.square_x(piece[i - 1].column);
      const double py = plot.square_y(piece[i - 1].row);
      const double length = std::hypot(x - px, y - py);
      if (length >= 30)
        arrows.push_back({(x + px) / 2, (y + py) / 2, (x - px) / length, (y - py) / length});
    }
    pieces.push_back(std::move(points));
  }
  svg.open("g", {{"id", "path"},
                 {"fill", "none"},
                 {"stroke-linejoin", "round"},
                 {"stroke-linecap", "round"},
                 {"stroke-opacity", detailed ? 1.0 : 0.8}});
  if (detailed) {
    for (const std::string& points : pieces) {
      svg.element("polyline", {{"points", points}, {"stroke", "white"}, {"stroke-width", 3.5}});
    }
  }
  for (const std::string& points : pieces) {
    svg.element("polyline",
                {{"points", points}, {"stroke", ink}, {"stroke-width", detailed ? 1.5 : 1.0}});
  }
  svg.close();
  // At most 200 arrowheads, spread over the path, none within 16 pixels of
  // one already drawn (the midpoints of a comb's teeth all lie on one line).
  const std::size_t every = arrows.size() / 200 + 1;
  constexpr double apart = 16;
  std::vector<std::pair<double, double>> placed;
  svg.open("g", {{"id", "direction"}, {"fill", ink}, {"stroke", "white"}, {"stroke-width", 0.75}});
  for (std::size_t i = 0; i < arrows.size(); i += every) {
    const Arrow& a = arrows[i];
    if (std::any_of(placed.begin(), placed.end(), [&](const std::pair<double, double>& p) {
          return std::hypot(p.first - a.x, p.second - a.y) < apart;
        })) {
      continue;
    }
    placed.emplace_back(a.x, a.y);
    svg.element("polygon", {{"points", triangle(a.x, a.y, a.dx, a.dy, 5)}});
  }
  svg.close();
}

// What the picture shows of the walk: its box, the runs in it, the plot's
// squares, the dot counts when to scale, and the path at that resolution.
struct Scene {
  CellBox box;
  bool any = false;  // some cell of the walk entered
  CellBox entered;   // their box, when any
  ClippedRuns clipped;
  std::span<const HorizontalRun> horizontal;
  std::span<const VerticalRun> vertical;
  bool detailed = false;
  Plot plot;
  DotCounts counts;
  DotShades dots;
  PathOutline outline;
};

void frame_scene(const WalkView& walk, Scene& scene) {
  scene.box = walk_box(walk, scene.any, scene.entered);
  if (walk.region) {
    scene.box = *walk.region;
    scene.clipped = clip(walk, scene.box);
    scene.horizontal = scene.clipped.horizontal;
    scene.vertical = scene.clipped.vertical;
  } else {
    scene.horizontal = walk.horizontal;
    scene.vertical = walk.vertical;
  }
  const CellBox& box = scene.box;
  // The one rule: what fits at a minimum cell size is drawn cell by cell.
  const int64_t side = std::max(box.x_high - box.x_low, box.y_high - box.y_low) + 1;
  scene.detailed = side <= max_detailed_cells;
  Plot& plot = scene.plot;
  if (scene.detailed) {
    plot.frame = {box.x_low, box.y_low, 1, box.x_high - box.x_low + 1, box.y_high - box.y_low + 1};
    plot.square_px = std::clamp<double>(std::floor(800.0 / static_cast<double>(side)), 5, 40);
  } else {
    plot.frame = frame_for(box.x_low, box.x_high, box.y_low, box.y_high, max_dots);
    plot.square_px = std::max<double>(
        2, std::floor(drawing_side /
                      static_cast<double>(std::max(plot.frame.columns, plot.frame.rows))));
    scene.counts = count_dots(plot.frame, scene.horizontal, scene.vertical);
    scene.dots = shade_dots(plot.frame, scene.counts);
  }
  scene.outline = outline_path(walk.moves, box, plot.frame.per_dot, plot.frame.x_low,
                               plot.frame.y_low, path_budget);
}

// The title, the line under it and the legend.
struct Texts {
  std::string title;
  std::string place;
  std::vector<LegendEntry> legend;
};

// "region ...: N cells entered, M crossings here".
std::string region_text(const Scene& scene) {
  CellCount here = 0;
  for (const HorizontalRun& h : scene.horizontal) here += run_length(h);
  for (const VerticalRun& v : scene.vertical) here += run_length(v);
  CellCount crossings_here = 0;
  if (scene.detailed) {
    for_each_crossing_row(scene.horizontal, scene.vertical, [&](const CrossingRow& row) {
      for (auto c = row.next(row.run().first_column); c; c = row.next(*c + 1)) ++crossings_here;
    });
  } else {
    for (const CellCount n : scene.counts.crossings) crossings_here += n;
  }
  const CellBox& box = scene.box;
  return "region x " + std::to_string(box.x_low) + " to " + std::to_string(box.x_high) + ", y " +
         std::to_string(box.y_low) + " to " + std::to_string(box.y_high) + ": " +
         plural(here - crossings_here, "cell", "cells") + " entered, " +
         plural(crossings_here, "crossing", "crossings") + " here";
}

Texts texts_of(const WalkView& walk, const Scene& scene) {
  Texts texts;
  texts.title = "count " + std::to_string(walk.count) + ": " +
                plural(walk.moves.size(), "move", "moves") + ", " +
                plural(walk.turn_count, "turn", "turns") + ", " +
                plural(walk.crossings, "crossing", "crossings") + " deducted";
  if (walk.region) {
    texts.place = region_text(scene);
  } else if (scene.any) {
    const CellBox& e = scene.entered;
    texts.place = "x " + std::to_string(e.x_low) + " to " + std::to_string(e.x_high) + ", y " +
                  std::to_string(e.y_low) + " to " + std::to_string(e.y_high);
  } else {
    texts.place = "no cell entered";
  }
  texts.place += " \u00b7 " + shortened_in_the_middle(walk.name, 48);

  std::vector<LegendEntry>& legend = texts.legend;
  const DotShades& dots = scene.dots;
  if (scene.detailed) {
    legend.push_back({LegendEntry::Mark::swatch, "entered"});
    legend.push_back({LegendEntry::Mark::crossing, "crossing (deducted once)"});
  } else {
    legend.push_back({LegendEntry::Mark::ramp, "share of a dot's cells entered, " +
                                                   share_text(dots.entered_low) + " to " +
                                                   share_text(dots.entered_high) + " (log)"});
    legend.push_back({LegendEntry::Mark::crossing,
                      dots.crossing_dots.empty()
                          ? std::string("crossings: none here")
                          : std::string("crossings, by their share of a dot's entered cells: "
                                        "smallest 1e-6 or less, full 1") +
                                (dots.crossing_dots.size() <= ringed_at_most ? ", ringed" : "")});
  }
  legend.push_back({LegendEntry::Mark::path, scene.outline.complete
                                                 ? std::string("path, arrows along it")
                                                 : "path not drawn: it turns more than " +
                                                       std::to_string(path_budget) +
                                                       " times at this scale (try --region)"});
  legend.push_back({LegendEntry::Mark::start, "start (0, 0)"});
  legend.push_back({LegendEntry::Mark::end, "end, final heading"});
  return texts;
}

// Where everything goes: the axes, the scale bar, the legend's places and
// the canvas, measured from the text (text_width).
struct Layout {
  AxisTicks x_axis;
  AxisTicks y_axis;
  int64_t bar_cells = 1;
  std::string bar_text;
  std::vector<std::pair<double, double>> legend_at;  // x, baseline
  double width = 0;
  double height = 0;
};

constexpr std::string_view note = "y grows upwards, so K turns counter-clockwise";

// Places the plot in `plot` (left, top) as it lays out the rest.
Layout lay_out(Plot& plot, const Texts& texts) {
  Layout layout;
  const DotFrame& frame = plot.frame;
  const double cell_px = plot.square_px / static_cast<double>(frame.per_dot);
  layout.x_axis = axis_ticks(frame.x_low, frame.x_low + frame.columns * frame.per_dot - 1, cell_px,
                             [](double widest) { return widest + 10; });
  layout.y_axis = axis_ticks(frame.y_low, frame.y_low + frame.rows * frame.per_dot - 1, cell_px,
                             [](double) { return 16.0; });
  // The scale bar: the longest round number of cells within a quarter of
  // the plot's width, at least one cell.
  while (static_cast<double>(nice_ceil(layout.bar_cells + 1)) * cell_px <= plot.width() / 4) {
    layout.bar_cells = nice_ceil(layout.bar_cells + 1);
  }
  layout.bar_text = compact_number(layout.bar_cells) + (layout.bar_cells == 1 ? " cell" : " cells");

  plot.left = margin + std::max(layout.y_axis.widest + 10, layout.x_axis.widest / 2);
  const double header_width =
      std::max(text_width(texts.title, title_size), text_width(texts.place, text_size));
  double legend_width = 0;
  for (const LegendEntry& e : texts.legend) legend_width = std::max(legend_width, e.width());
  const double footer_width = text_width(note, text_size) + 24 +
                              static_cast<double>(layout.bar_cells) * cell_px +
                              text_width(layout.bar_text, text_size) + 8;
  layout.width = std::ceil(std::max({plot.left + plot.width() + layout.x_axis.widest / 2 + margin,
                                     margin + header_width + margin, margin + legend_width + margin,
                                     plot.left + footer_width + margin, 360.0}));
  // Legend lines: entries left to right, a new line where the next would
  // pass the canvas.
  double x = margin;
  double baseline = 58;
  for (const LegendEntry& e : texts.legend) {
    if (x > margin && x + e.width() > layout.width - margin) {
      x = margin;
      baseline += 17;
    }
    layout.legend_at.emplace_back(x, baseline);
    x += e.width() + 18;
  }
  plot.top = baseline + 18;
  layout.height = std::ceil(plot.top + plot.height() + 52);
  return layout;
}

void draw_heading(SvgWriter& svg, const Texts& texts, const Layout& layout) {
  svg.open("g", {{"font-family", "sans-serif"}, {"fill", ink}});
  svg.text_element("text", {{"x", margin}, {"y", 22.0}, {"font-size", title_size}}, texts.title);
  svg.text_element("text", {{"x", margin}, {"y", 40.0}, {"font-size", text_size}}, texts.place);
  for (std::size_t i = 0; i < texts.legend.size(); ++i) {
    const LegendEntry& entry = texts.legend[i];
    const auto [x, baseline] = layout.legend_at[i];
    draw_legend_mark(svg, entry, x, baseline);
    const double mark_width = entry.width() - 5 - text_width(entry.text, text_size);
    svg.text_element("text", {{"x", x + mark_width + 5}, {"y", baseline}, {"font-size", text_size}},
                     entry.text);
  }
  svg.close();
}

// The start and the end at a fixed size, the ring around the triangle
// where they meet; where the box leaves them out, not drawn.
void draw_ends(SvgWriter& svg, const Plot& plot, const CellBox& box, const WalkView& walk) {
  const auto inside = [&](Cell c) {
    return c.x >= box.x_low && c.x <= box.x_high && c.y >= box.y_low && c.y <= box.y_high;
  };
  if (inside({0, 0})) {
    for (const auto& [stroke, stroke_width] :
         {std::pair{std::string_view("white"), 4.5}, std::pair{ink, 2.0}}) {
      svg.element("circle", {{"id", stroke == ink ? "start" : "start-casing"},
                             {"cx", plot.centre_x(0)},
                             {"cy", plot.centre_y(0)},
                             {"r", 8.0},
                             {"fill", "none"},
                             {"stroke", stroke},
                             {"stroke-width", stroke_width}});
    }
  }
  if (const Cell end = end_of(walk); inside(end)) {
    static constexpr double dx[] = {1, 0, -1, 0};
    static constexpr double dy[] = {0, -1, 0, 1};  // y down on the page
    svg.element("polygon", {{"id", "end"},
                            {"points", triangle(plot.centre_x(end.x), plot.centre_y(end.y),
                                                dx[walk.final_heading], dy[walk.final_heading], 6)},
                            {"fill", ink},
                            {"stroke", "white"},
                            {"stroke-width", 1.0}});
  }
}

// The frame, ticks and their labels, the note and the scale bar.
void draw_axes(SvgWriter& svg, const Plot& plot, const Layout& layout) {
  svg.element("rect", {{"id", "frame"},
                       {"x", plot.left},
                       {"y", plot.top},
                       {"width", plot.width()},
                       {"height", plot.height()},
                       {"fill", "none"},
                       {"stroke", frame_ink},
                       {"stroke-width", 1.0}});
  const double bottom = plot.top + plot.height();
  svg.open("g", {{"font-family", "sans-serif"}, {"font-size", text_size}, {"fill", ink}});
  std::string tick_path;
  // A stroke from (x, y) drawn by `then`.
  const auto tick_from = [&](double x, double y, const std::string& then) {
    tick_path += 'M';
    tick_path += svg_number(x);
    tick_path += ' ';
    tick_path += svg_number(y);
    tick_path += then;
  };
  for (std::size_t i = 0; i < layout.x_axis.ticks.values.size(); ++i) {
    const double x = plot.centre_x(layout.x_axis.ticks.values[i]);
    tick_from(x, bottom, "v5");
    svg.text_element("text", {{"x", x}, {"y", bottom + 17}, {"text-anchor", "middle"}},
                     layout.x_axis.labels[i]);
  }
  for (std::size_t i = 0; i < layout.y_axis.ticks.values.size(); ++i) {
    const double y = plot.centre_y(layout.y_axis.ticks.values[i]);
    tick_from(plot.left, y, "h-5");
    svg.text_element("text", {{"x", plot.left - 7}, {"y", y + 4}, {"text-anchor", "end"}},
                     layout.y_axis.labels[i]);
  }
  const double bar_y = bottom + 38;
  const double bar_length = static_cast<double>(layout.bar_cells) * plot.square_px /
                            static_cast<double>(plot.frame.per_dot);
  svg.text_element("text", {{"x", plot.left}, {"y", bar_y + 4}}, note);
  const double bar_x = plot.left + text_width(note, text_size) + 24;
  tick_from(bar_x, bar_y - 4, "v8");
  tick_from(bar_x, bar_y, "h" + svg_number(bar_length));
  tick_from(bar_x + bar_length, bar_y - 4, "v8");
  svg.text_element("text", {{"x", bar_x + bar_length + 6}, {"y", bar_y + 4}}, layout.bar_text);
  svg.close();
  svg.element("path", {{"id", "ticks"},
                       {"d", tick_path},
                       {"stroke", ink},
                       {"stroke-width", 1.0},
                       {"fill", "none"}});
}

}  // namespace

std::string draw_walk(const WalkView& walk) {
  Scene scene;
  frame_scene(walk, scene);
  const Texts texts = texts_of(walk, scene);
  Plot& plot = scene.plot;
  const Layout layout = lay_out(plot, texts);

  std::string out;
  SvgWriter svg(out, static_cast<int64_t>(layout.width), static_cast<int64_t>(layout.height));
  svg.text_element("title", {}, texts.title);
  const int64_t per_dot = plot.frame.per_dot;
  svg.text_element("desc", {},
                   texts.place + ". " +
                       (scene.detailed ? std::string("Drawn cell by cell.")
                                       : "Drawn to scale: one dot is " + compact_number(per_dot) +
                                             " x " + compact_number(per_dot) + " cells."));
  svg.element("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
  draw_heading(svg, texts, layout);
  if (scene.detailed) {
    draw_cells(svg, plot, scene.horizontal, scene.vertical);
  } else {
    draw_dots(svg, plot, scene.dots);
  }
  draw_axes(svg, plot, layout);
  if (scene.outline.complete) draw_path(svg, plot, scene.outline, scene.detailed);
  draw_ends(svg, plot, scene.box, walk);
  svg.finish();
  return out;
}

}  // namespace zufra
