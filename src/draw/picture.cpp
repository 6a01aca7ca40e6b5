#include "draw/picture.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <vector>

#include "draw/detail/layout.hpp"
#include "draw/detail/scene.hpp"
#include "draw/detail/svg_writer.hpp"

namespace zufra {
namespace {

using std::int64_t;

// The only part that knows SVG: it draws the scene where the layout put it.
//
// Colour-blind-safe blue and vermillion; near-black for the path, marks and
// text.
constexpr std::string_view crossing_fill = "#D55E00";
constexpr std::string_view ink = "#1f1f1f";
constexpr std::string_view frame_ink = "#767676";
constexpr std::string_view grid_ink = "#c4c4c4";
// A crossing mark's outline: at least 3:1 in contrast against the crossings'
// fill and against every shade.
constexpr std::string_view mark_outline_ink = ink;

std::string point(double x, double y) { return svg_number(x) + "," + svg_number(y); }

// A triangle centred on (cx, cy), pointing along (dx, dy) (a unit vector in
// pixels, y down), `size` pixels from centre to tip.
std::string triangle(double cx, double cy, double dx, double dy, double size) {
  const double px = -dy;
  const double py = dx;
  return point(cx + dx * size, cy + dy * size) + " " +
         point(cx - dx * size * 0.7 + px * size * 0.8, cy - dy * size * 0.7 + py * size * 0.8) +
         " " +
         point(cx - dx * size * 0.7 - px * size * 0.8, cy - dy * size * 0.7 - py * size * 0.8);
}

// The unit direction of a heading on the page (y down).
constexpr double heading_dx[] = {1, 0, -1, 0};
constexpr double heading_dy[] = {0, -1, 0, 1};

// The end: a square, unlike any arrowhead, with a white triangle in it
// along the final heading.
void end_mark(SvgWriter& svg, double cx, double cy, unsigned heading, double half, bool id) {
  const std::initializer_list<SvgWriter::Attribute> square = {
      {"x", cx - half}, {"y", cy - half},    {"width", 2 * half},         {"height", 2 * half},
      {"fill", ink},    {"stroke", "white"}, {"stroke-width", end_casing}};
  svg.open("g", {{"id", id ? "end" : "end-key"}});
  svg.element("rect", square);
  svg.element("polygon",
              {{"points", triangle(cx, cy, heading_dx[heading], heading_dy[heading], half * 0.62)},
               {"fill", "white"}});
  svg.close();
}

void legend_mark(SvgWriter& svg, const LegendEntry& entry, const LegendPlace& at) {
  using Mark = LegendEntry::Mark;
  switch (entry.mark) {
    case Mark::none:
      break;
    case Mark::shade:
    case Mark::crossing:
      svg.element("rect", {{"x", at.square_left},
                           {"y", at.square_top},
                           {"width", key_side},
                           {"height", key_side},
                           {"fill", entry.mark == Mark::shade ? shade_fills[entry.shade_or_mark]
                                                              : crossing_fill}});
      break;
    case Mark::mark:
      svg.open("g", {{"id", "key-crossings-" + std::to_string(entry.shade_or_mark)}});
      svg.element("rect", {{"x", at.square_left},
                           {"y", at.square_top},
                           {"width", key_side},
                           {"height", key_side},
                           {"fill", "none"},
                           {"stroke", frame_ink},
                           {"stroke-width", 0.75}});
      svg.element("rect", {{"x", at.inner_left},
                           {"y", at.inner_top},
                           {"width", at.inner_side},
                           {"height", at.inner_side},
                           {"fill", crossing_fill},
                           {"stroke", at.inner_outline == 0 ? "none" : mark_outline_ink},
                           {"stroke-width", 2 * at.inner_outline},
                           {"paint-order", "stroke"}});
      svg.close();
      break;
    case Mark::ring:
      svg.element("circle", {{"cx", at.centre_x},
                             {"cy", at.centre_y},
                             {"r", at.reach},
                             {"fill", "none"},
                             {"stroke", crossing_fill},
                             {"stroke-width", 1.5}});
      break;
    case Mark::path:
      svg.element("line", {{"x1", at.square_left},
                           {"y1", at.centre_y},
                           {"x2", at.line_end},
                           {"y2", at.centre_y},
                           {"stroke", ink},
                           {"stroke-width", 1.5}});
      svg.element("polygon",
                  {{"points", triangle(at.arrow_x, at.centre_y, 1, 0, arrow_size)}, {"fill", ink}});
      break;
    case Mark::start:
      svg.element("circle", {{"cx", at.centre_x},
                             {"cy", at.centre_y},
                             {"r", at.reach},
                             {"fill", "none"},
                             {"stroke", ink},
                             {"stroke-width", 2.0}});
      break;
    case Mark::end:
      end_mark(svg, at.centre_x, at.centre_y, 0, at.reach, false);
      break;
  }
}

void draw_heading(SvgWriter& svg, const Layout& layout) {
  svg.open("g", {{"font-family", "sans-serif"}, {"fill", ink}});
  svg.text_element("text", {{"x", margin}, {"y", layout.title_baseline}, {"font-size", title_size}},
                   layout.title);
  svg.text_element("text", {{"x", margin}, {"y", layout.place_baseline}, {"font-size", text_size}},
                   layout.place);
  for (std::size_t i = 0; i < layout.legend.size(); ++i) {
    const LegendEntry& entry = layout.legend[i];
    const LegendPlace& at = layout.legend_at[i];
    legend_mark(svg, entry, at);
    svg.text_element("text", {{"x", at.text_x}, {"y", at.baseline}, {"font-size", text_size}},
                     entry.text);
  }
  svg.close();
}

// The dots of each shade class as spans of a row, and the crossing marks, in
// dot units with row 0 at the top: <path id="dots-K"> for shade class K,
// <path id="crossings-K"> for mark class K.
void draw_dots(SvgWriter& svg, const Scene& scene, const Layout& layout) {
  const Plot& plot = layout.plot;
  const DotFrame& frame = scene.frame;
  svg.open("g", {{"transform", "translate(" + svg_number(plot.left) + " " + svg_number(plot.top) +
                                   ") scale(" + svg_number(plot.square_px) + ")"},
                 {"shape-rendering", "crispEdges"}});
  for (std::size_t k = 0; k < shade_classes; ++k) {
    if (!scene.shade_used[k]) continue;
    std::string path;
    for (int64_t r = frame.rows - 1; r >= 0; --r) {
      const int64_t screen_row = frame.rows - 1 - r;
      for (int64_t c = 0; c < frame.columns;) {
        if (scene.shade[static_cast<std::size_t>(frame.index(c, r))] != k + 1) {
          ++c;
          continue;
        }
        int64_t end = c + 1;
        while (end < frame.columns &&
               scene.shade[static_cast<std::size_t>(frame.index(end, r))] == k + 1) {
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
    svg.element("path",
                {{"id", "dots-" + std::to_string(k)}, {"d", path}, {"fill", shade_fills[k]}});
  }
  svg.close();
}

// One user unit a cell, y up, from the frame's lowest cell: cell (x, y) is
// the unit square at (x - x_low, y - y_low), so that numbers stay short and
// exact in a renderer's single precision whatever the coordinates.
void open_cells(SvgWriter& svg, const Scene& scene, const Layout& layout) {
  const Plot& plot = layout.plot;
  const DotFrame& f = scene.frame;
  const double s = plot.square_px;
  const std::string to_cells = "matrix(" + svg_number(s) + " 0 0 " + svg_number(-s) + " " +
                               svg_number(plot.left) + " " +
                               svg_number(plot.top + static_cast<double>(f.rows) * s) + ")";
  svg.open("g", {{"transform", to_cells}, {"data-x-low", f.x_low}, {"data-y-low", f.y_low}});
}

// The crossing cells, over the path so that none hides under it.
void draw_crossing_cells(SvgWriter& svg, const Scene& scene, const Layout& layout) {
  const DotFrame& f = scene.frame;
  open_cells(svg, scene, layout);
  svg.open("g", {{"id", "crossings"}, {"fill", crossing_fill}});
  for (const CrossingStretch& stretch : scene.crossing_stretches) {
    svg.element("rect", {{"x", stretch.first - f.x_low},
                         {"y", stretch.row - f.y_low},
                         {"width", stretch.last - stretch.first + 1},
                         {"height", int64_t{1}}});
  }
  svg.close();
  svg.close();
}

// The dots' crossing marks, and their rings where they are few, over the
// path so that none hides under it.
void draw_marks(SvgWriter& svg, const Scene& scene, const Layout& layout) {
  const Plot& plot = layout.plot;
  if (plot.crossings_unmarked) return;
  const DotFrame& frame = scene.frame;
  // Marks in hundredths of a dot, so that every number is a short integer.
  svg.open("g", {{"transform", "translate(" + svg_number(plot.left) + " " + svg_number(plot.top) +
                                   ") scale(" + svg_number(plot.square_px / 100) + ")"}});
  for (std::size_t k = 0; k < mark_classes; ++k) {
    if (!scene.mark_used[k]) continue;
    std::string path;
    const int64_t side = layout.mark_sides[k];
    const int64_t inset = (100 - side) / 2;
    const std::string side_text = std::to_string(side);
    for (const int64_t i : scene.crossing_dots) {
      if (scene.mark[static_cast<std::size_t>(i)] != k + 1) continue;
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
    // The outline is stroked under the fill, so that it lies outside the side.
    const int outline = layout.mark_outlines[k];
    if (outline == 0) {
      svg.element("path",
                  {{"id", "crossings-" + std::to_string(k)}, {"d", path}, {"fill", crossing_fill}});
    } else {
      svg.element("path", {{"id", "crossings-" + std::to_string(k)},
                           {"d", path},
                           {"fill", crossing_fill},
                           {"stroke", mark_outline_ink},
                           {"stroke-width", int64_t{2} * outline},
                           {"paint-order", "stroke"}});
    }
  }
  svg.close();
  if (scene.rings) {
    svg.open("g", {{"id", "crossing-rings"},
                   {"fill", "none"},
                   {"stroke", crossing_fill},
                   {"stroke-width", 1.5}});
    for (const int64_t i : scene.crossing_dots) {
      svg.element("circle", {{"cx", plot.square_x(i % frame.columns)},
                             {"cy", plot.square_y(i / frame.columns)},
                             {"r", plot.ring_radius()}});
    }
    svg.close();
  }
}

// The entered cells one by one, and grid lines over them.
void draw_cells(SvgWriter& svg, const Scene& scene, const Layout& layout) {
  const Plot& plot = layout.plot;
  const DotFrame& f = scene.frame;
  const double s = plot.square_px;
  open_cells(svg, scene, layout);
  svg.open("g", {{"id", "cells"}, {"fill", shade_fills.back()}});
  for (const HorizontalRun& r : scene.horizontal) {
    if (r.first_column > r.last_column) continue;
    svg.element("rect", {{"x", r.first_column - f.x_low},
                         {"y", r.row - f.y_low},
                         {"width", r.last_column - r.first_column + 1},
                         {"height", int64_t{1}}});
  }
  for (const VerticalRun& r : scene.vertical) {
    if (r.first_row > r.last_row) continue;
    svg.element("rect", {{"x", r.column - f.x_low},
                         {"y", r.first_row - f.y_low},
                         {"width", int64_t{1}},
                         {"height", r.last_row - r.first_row + 1}});
  }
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

// The path's outline, with a light casing where it is drawn cell by cell so
// that it shows on the fills, and its arrowheads.
void draw_path(SvgWriter& svg, const Scene& scene, const Layout& layout) {
  const Plot& plot = layout.plot;
  std::vector<std::string> pieces;
  for (const std::vector<GridPoint>& piece : scene.outline.pieces) {
    if (piece.size() < 2) continue;
    std::string points;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      if (i != 0) points += ' ';
      points += point(plot.square_x(piece[i].column), plot.square_y(piece[i].row));
    }
    pieces.push_back(std::move(points));
  }
  svg.open("g", {{"id", "path"},
                 {"fill", "none"},
                 {"stroke-linejoin", "round"},
                 {"stroke-linecap", "round"},
                 {"stroke-opacity", scene.detailed ? 1.0 : 0.6}});
  if (plot.casing_width > 0) {
    for (const std::string& points : pieces) {
      svg.element("polyline",
                  {{"points", points}, {"stroke", "white"}, {"stroke-width", plot.casing_width}});
    }
  }
  for (const std::string& points : pieces) {
    svg.element("polyline",
                {{"points", points}, {"stroke", ink}, {"stroke-width", plot.path_width}});
  }
  svg.close();
  if (plot.arrows.empty()) return;
  svg.open("g", {{"id", "direction"}, {"fill", ink}, {"stroke", "white"}, {"stroke-width", 0.75}});
  for (const Arrow& a : plot.arrows) {
    svg.element("polygon", {{"points", triangle(a.x, a.y, a.dx, a.dy, arrow_size)}});
  }
  svg.close();
}

// The start, a ring at a fixed size.
void draw_start(SvgWriter& svg, const Scene& scene, const Layout& layout) {
  const Plot& plot = layout.plot;
  if (scene.start_shown) {
    for (const auto& [stroke, stroke_width] :
         {std::pair{std::string_view("white"), 4.5}, std::pair{ink, 2.0}}) {
      svg.element("circle", {{"id", stroke == ink ? "start" : "start-casing"},
                             {"cx", plot.centre_x(0)},
                             {"cy", plot.centre_y(0)},
                             {"r", start_radius},
                             {"fill", "none"},
                             {"stroke", stroke},
                             {"stroke-width", stroke_width}});
    }
  }
}

// The end, a square at a fixed size, on its cell or beside it.
void draw_end(SvgWriter& svg, const Scene& scene, const Layout& layout) {
  const Plot& plot = layout.plot;
  if (scene.end_shown) {
    if (plot.end_beside) {
      const Segment& leader = plot.end_leader;
      svg.element("line", {{"id", "end-leader"},
                           {"x1", leader.x1},
                           {"y1", leader.y1},
                           {"x2", leader.x2},
                           {"y2", leader.y2},
                           {"stroke", ink},
                           {"stroke-width", 1.5}});
    }
    end_mark(svg, plot.end_at.x, plot.end_at.y, scene.final_heading, end_half_side, true);
  }
}

// The frame, ticks and their labels, the notes and the scale bar.
void draw_axes(SvgWriter& svg, const Layout& layout) {
  const Plot& plot = layout.plot;
  const double left = plot.left;
  const double top = plot.top;
  svg.element("rect", {{"id", "frame"},
                       {"x", left},
                       {"y", top},
                       {"width", plot.plot_width()},
                       {"height", plot.plot_height()},
                       {"fill", "none"},
                       {"stroke", frame_ink},
                       {"stroke-width", 1.0}});
  const double bottom = top + plot.plot_height();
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
  const std::string down = "v" + svg_number(tick_px);
  const std::string leftwards = "h" + svg_number(-tick_px);
  const std::string across = "v" + svg_number(bar_end_px);
  for (std::size_t i = 0; i < layout.x_axis.at.size(); ++i) {
    tick_from(layout.x_axis.at[i], bottom, down);
    const auto [x, y] = layout.x_axis.label_at[i];
    svg.text_element("text", {{"x", x}, {"y", y}, {"text-anchor", "middle"}},
                     layout.x_axis.labels[i]);
  }
  for (std::size_t i = 0; i < layout.y_axis.at.size(); ++i) {
    tick_from(left, layout.y_axis.at[i], leftwards);
    const auto [x, y] = layout.y_axis.label_at[i];
    svg.text_element("text", {{"x", x}, {"y", y}, {"text-anchor", "end"}}, layout.y_axis.labels[i]);
  }
  svg.text_element("text", {{"x", left}, {"y", layout.footer_top}}, axes_note);
  tick_from(layout.bar_x, layout.bar_ends_top, across);
  // Appended rather than "h" + ...: GCC 12 warns falsely (-Wrestrict) on
  // that operator+ in release builds.
  std::string bar = "h";
  bar += svg_number(layout.bar_px);
  tick_from(layout.bar_x, layout.bar_y, bar);
  tick_from(layout.bar_x + layout.bar_px, layout.bar_ends_top, across);
  svg.text_element("text", {{"x", layout.bar_text_x}, {"y", layout.footer_top}}, layout.bar_text);
  if (!layout.axis_note.empty()) {
    svg.text_element("text", {{"x", left}, {"y", layout.axis_note_baseline}}, layout.axis_note);
  }
  svg.close();
  svg.element("path", {{"id", "ticks"},
                       {"d", tick_path},
                       {"stroke", ink},
                       {"stroke-width", 1.0},
                       {"fill", "none"}});
}

}  // namespace

std::string draw_walk(const WalkView& walk) {
  const Scene scene = make_scene(walk);
  const Layout layout = lay_out(walk, scene);

  std::string out;
  SvgWriter svg(out, static_cast<int64_t>(layout.width), static_cast<int64_t>(layout.height));
  svg.text_element("title", {}, layout.title);
  const int64_t per_dot = scene.frame.per_dot;
  svg.text_element("desc", {},
                   layout.place + ". " +
                       (scene.detailed ? std::string("Drawn cell by cell.")
                                       : "Drawn to scale: one dot is " + compact_number(per_dot) +
                                             " x " + compact_number(per_dot) + " cells."));
  svg.element("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
  draw_heading(svg, layout);
  if (scene.detailed) {
    draw_cells(svg, scene, layout);
  } else {
    draw_dots(svg, scene, layout);
  }
  draw_axes(svg, layout);
  // Over the path and the start's ring, so that no crossing hides under
  // them; the arrowheads and the end's square keep off the crossings.
  if (layout.plot.path == PathShown::drawn) draw_path(svg, scene, layout);
  draw_start(svg, scene, layout);
  if (scene.detailed) {
    draw_crossing_cells(svg, scene, layout);
  } else {
    draw_marks(svg, scene, layout);
  }
  draw_end(svg, scene, layout);
  svg.finish();
  return out;
}

}  // namespace zufra
