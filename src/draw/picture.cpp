#include "draw/picture.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <vector>

#include "count/crossings.hpp"
#include "draw/svg_writer.hpp"

namespace zufra {
namespace {

using std::int64_t;
using std::uint64_t;

constexpr std::string_view cell_fill = "#a6cee3";      // light blue
constexpr std::string_view crossing_fill = "#e66101";  // orange: apart from blue for every eye
constexpr std::string_view ink = "#1f1f1f";
constexpr std::string_view grid_ink = "#d9d9d9";
constexpr int64_t left = 64;
constexpr int64_t right = 24;
constexpr int64_t top = 76;
constexpr int64_t min_width = 520;
constexpr int64_t bottom = 40;

struct Cell {
  Coordinate x = 0;
  Coordinate y = 0;
};

// Where a move ends.
Cell end_of(const Move& m) {
  static constexpr Coordinate step_x[] = {1, 0, -1, 0};
  static constexpr Coordinate step_y[] = {0, 1, 0, -1};
  const auto d = static_cast<Coordinate>(m.distance);
  return {m.x + step_x[m.heading] * d, m.y + step_y[m.heading] * d};
}

// Where the walk ends: the start when it makes no move.
Cell end_of(const WalkView& walk) {
  return walk.moves.empty() ? Cell{} : end_of(walk.moves.back());
}

// The cells the picture must hold: every entered cell, the start and the end.
struct Bounds {
  Coordinate min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  void take(Coordinate x, Coordinate y) {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
};

// Min and max x and y of the entered cells; false when none was entered.
bool entered_extent(const WalkView& walk, Bounds& extent) {
  bool any = false;
  const auto take = [&](Coordinate x, Coordinate y) {
    if (!any) extent = {x, x, y, y};
    any = true;
    extent.take(x, y);
  };
  for (const HorizontalRun& h : walk.horizontal) {
    if (h.first_column > h.last_column) continue;
    take(h.first_column, h.row);
    take(h.last_column, h.row);
  }
  for (const VerticalRun& v : walk.vertical) {
    if (v.first_row > v.last_row) continue;
    take(v.column, v.first_row);
    take(v.column, v.last_row);
  }
  return any;
}

// The title: the count and what the walk did, then where it lies.
struct Title {
  std::string counts;
  std::string place;
};

Title title_of(const WalkView& walk, const Bounds& extent, bool any) {
  const auto plural = [](std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  Title title;
  title.counts = "count " + std::to_string(walk.count) + ": " +
                 plural(walk.moves.size(), "move", "moves") + ", " +
                 plural(walk.turn_count, "turn", "turns") + ", " +
                 plural(walk.crossings, "crossing", "crossings") + " deducted";
  title.place = any ? "x " + std::to_string(extent.min_x) + " to " + std::to_string(extent.max_x) +
                          ", y " + std::to_string(extent.min_y) + " to " +
                          std::to_string(extent.max_y)
                    : std::string("no cell entered");
  title.place += "  (" + std::string(walk.name) + ")";
  return title;
}

// The title lines and a legend under them; `scale` says what a dot is, if
// the picture is drawn to scale.
void write_heading(SvgWriter& svg, const Title& title, const std::string& scale) {
  svg.text_element("title", {}, title.counts + "; " + title.place);
  svg.open("g", {{"font-family", "sans-serif"}, {"fill", ink}});
  svg.text_element("text", {{"x", left}, {"y", int64_t{22}}, {"font-size", int64_t{15}}},
                   title.counts);
  svg.text_element("text", {{"x", left}, {"y", int64_t{40}}, {"font-size", int64_t{11}}},
                   title.place);
  int64_t x = left;
  const auto swatch = [&](std::string_view fill, std::string_view label) {
    svg.element("rect", {{"x", x},
                         {"y", int64_t{49}},
                         {"width", int64_t{11}},
                         {"height", int64_t{11}},
                         {"fill", fill}});
    svg.text_element("text", {{"x", x + 15}, {"y", int64_t{59}}, {"font-size", int64_t{11}}},
                     label);
    x += 15 + 6 * static_cast<int64_t>(label.size()) + 14;
  };
  swatch(cell_fill, "entered");
  swatch(crossing_fill, "crossing (deducted once)");
  if (!scale.empty()) {
    svg.text_element("text", {{"x", x}, {"y", int64_t{59}}, {"font-size", int64_t{11}}}, scale);
  }
  svg.close();
}

// A triangle on (cx, cy) pointing along `heading`, in a frame whose y grows
// upwards when `up` is 1 and downwards when it is -1.
std::string arrow_points(double cx, double cy, unsigned heading, double size, double up) {
  static constexpr double dx[] = {1, 0, -1, 0};
  static constexpr double dy[] = {0, 1, 0, -1};
  const double fx = dx[heading];
  const double fy = dy[heading] * up;
  const double px = -fy;
  const double py = fx;
  const auto point = [](double x, double y) { return svg_number(x) + "," + svg_number(y) + " "; };
  return point(cx + fx * size, cy + fy * size) +
         point(cx - fx * size * 0.7 + px * size * 0.75, cy - fy * size * 0.7 + py * size * 0.75) +
         point(cx - fx * size * 0.7 - px * size * 0.75, cy - fy * size * 0.7 - py * size * 0.75);
}

// Pixels per cell of a walk drawn cell by cell.
int64_t cell_pixels(const Bounds& b) {
  return std::clamp<int64_t>(800 / std::max(b.max_x - b.min_x + 1, b.max_y - b.min_y + 1), 8, 40);
}

void draw_detailed(std::string& out, const WalkView& walk, const Bounds& b, const Title& title) {
  const int64_t w = b.max_x - b.min_x + 1;
  const int64_t h = b.max_y - b.min_y + 1;
  const int64_t s = cell_pixels(b);
  SvgWriter svg(out, std::max<int64_t>(left + w * s + right, min_width), top + h * s + bottom);
  svg.element("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
  write_heading(svg, title, "");
  // One user unit a cell, y up: cell (x, y) is the unit square at (x, y).
  const std::string to_cells = "matrix(" + svg_number(s) + " 0 0 " + svg_number(-s) + " " +
                               svg_number(left - b.min_x * s) + " " +
                               svg_number(top + (b.max_y + 1) * s) + ")";
  svg.open("g", {{"transform", to_cells}});
  svg.open("g", {{"id", "grid"}, {"stroke", grid_ink}, {"stroke-width", 0.04}});
  for (int64_t x = b.min_x; x <= b.max_x + 1; ++x) {
    svg.element("line", {{"x1", x}, {"y1", b.min_y}, {"x2", x}, {"y2", b.max_y + 1}});
  }
  for (int64_t y = b.min_y; y <= b.max_y + 1; ++y) {
    svg.element("line", {{"x1", b.min_x}, {"y1", y}, {"x2", b.max_x + 1}, {"y2", y}});
  }
  svg.close();
  svg.open("g", {{"id", "cells"}, {"fill", cell_fill}});
  for (const HorizontalRun& r : walk.horizontal) {
    if (r.first_column > r.last_column) continue;
    svg.element("rect", {{"x", r.first_column},
                         {"y", r.row},
                         {"width", r.last_column - r.first_column + 1},
                         {"height", int64_t{1}}});
  }
  for (const VerticalRun& r : walk.vertical) {
    if (r.first_row > r.last_row) continue;
    svg.element("rect", {{"x", r.column},
                         {"y", r.first_row},
                         {"width", int64_t{1}},
                         {"height", r.last_row - r.first_row + 1}});
  }
  svg.close();
  svg.open("g", {{"id", "crossings"}, {"fill", crossing_fill}});
  for_each_crossing_row(walk.horizontal, walk.vertical, [&](const CrossingRow& row) {
    for (auto c = row.next(row.run().first_column); c; c = row.next(*c + 1)) {
      svg.element("rect",
                  {{"x", *c}, {"y", row.run().row}, {"width", int64_t{1}}, {"height", int64_t{1}}});
    }
  });
  svg.close();
  // The start cell outlined and dotted; the path through cell centres.
  svg.element("rect", {{"id", "start"},
                       {"x", int64_t{0}},
                       {"y", int64_t{0}},
                       {"width", int64_t{1}},
                       {"height", int64_t{1}},
                       {"fill", "none"},
                       {"stroke", ink},
                       {"stroke-width", 0.12}});
  if (!walk.moves.empty()) {
    std::string points = "0.5,0.5";
    for (const Move& m : walk.moves) {
      const Cell to = end_of(m);
      points += ' ';
      points += svg_number(static_cast<double>(to.x) + 0.5);
      points += ',';
      points += svg_number(static_cast<double>(to.y) + 0.5);
    }
    svg.element("polyline", {{"id", "path"},
                             {"points", points},
                             {"fill", "none"},
                             {"stroke", ink},
                             {"stroke-width", 0.08},
                             {"stroke-linejoin", "round"},
                             {"stroke-linecap", "round"}});
  }
  svg.element("circle", {{"cx", 0.5}, {"cy", 0.5}, {"r", 0.16}, {"fill", ink}});
  svg.element("polygon", {{"id", "end"},
                          {"points", arrow_points(static_cast<double>(end_of(walk).x) + 0.5,
                                                  static_cast<double>(end_of(walk).y) + 0.5,
                                                  walk.final_heading, 0.4, 1)},
                          {"fill", ink}});
  svg.close();

  // Coordinates every k cells, k chosen so labels stay apart.
  int64_t k = 1;
  for (const int64_t step : {1, 2, 5, 10, 20, 50, 100}) {
    k = step;
    if (step * s >= 28) break;
  }
  svg.open("g", {{"font-family", "sans-serif"}, {"font-size", int64_t{11}}, {"fill", ink}});
  for (int64_t x = b.min_x; x <= b.max_x; ++x) {
    if (x % k != 0) continue;
    svg.text_element("text",
                     {{"x", static_cast<double>(left) +
                                (static_cast<double>(x - b.min_x) + 0.5) * static_cast<double>(s)},
                      {"y", top + h * s + 16},
                      {"text-anchor", "middle"}},
                     std::to_string(x));
  }
  for (int64_t y = b.min_y; y <= b.max_y; ++y) {
    if (y % k != 0) continue;
    svg.text_element(
        "text",
        {{"x", left - 6},
         {"y", static_cast<double>(top) +
                   (static_cast<double>(b.max_y - y) + 0.5) * static_cast<double>(s) + 4},
         {"text-anchor", "end"}},
        std::to_string(y));
  }
  svg.text_element("text", {{"x", left + w * s}, {"y", top + h * s + 32}, {"text-anchor", "end"}},
                   "x grows to the right, y upwards");
  svg.finish();
}

// A bitmap of dots, row-major, and the operations the scaled picture needs.
class Dots {
 public:
  Dots(int64_t width, int64_t height)
      : width_(width),
        words_((width + 63) / 64),
        bits_(static_cast<std::size_t>(words_ * height)) {}

  // Sets dots a .. b (inclusive) of row r.
  void set(int64_t r, int64_t a, int64_t b) {
    assert(0 <= a && a <= b && b < width_);
    uint64_t* row = &bits_[static_cast<std::size_t>(r * words_)];
    for (int64_t i = a / 64; i <= b / 64; ++i) {
      uint64_t mask = ~uint64_t{0};
      if (i == a / 64) mask &= ~uint64_t{0} << (a % 64);
      if (i == b / 64 && b % 64 != 63) mask &= (uint64_t{1} << (b % 64 + 1)) - 1;
      row[i] |= mask;
    }
  }
  bool test(int64_t r, int64_t c) const {
    return (bits_[static_cast<std::size_t>(r * words_ + c / 64)] >> (c % 64) & 1U) != 0;
  }
  // The first dot of row r at or after c that is not set; width when none.
  int64_t next_clear(int64_t r, int64_t c) const {
    const uint64_t* row = &bits_[static_cast<std::size_t>(r * words_)];
    for (int64_t i = c / 64; i < words_; ++i) {
      uint64_t clear = ~row[i];
      if (i == c / 64) clear &= ~uint64_t{0} << (c % 64);
      if (clear != 0) return std::min(width_, i * 64 + std::countr_zero(clear));
    }
    return width_;
  }
  // Every run of set dots in row r, as "M a r h len v 1 h -len z".
  void append_spans(int64_t r, std::string& path) const {
    for (int64_t c = 0; c < width_;) {
      if (!test(r, c)) {
        ++c;
        continue;
      }
      const int64_t end = next_clear(r, c);
      const std::string length = std::to_string(end - c);
      path += 'M';
      path += std::to_string(c);
      path += ' ';
      path += std::to_string(r);
      path += 'h';
      path += length;
      path += "v1h-";
      path += length;
      path += 'z';
      c = end;
    }
  }

 private:
  int64_t width_;
  int64_t words_;
  std::vector<uint64_t> bits_;
};

void draw_scaled(std::string& out, const WalkView& walk, const Bounds& b, const Title& title) {
  // Widths fit 64 bits: coordinates stay below 2^51 in magnitude.
  const auto wx = static_cast<uint64_t>(b.max_x - b.min_x) + 1;
  const auto wy = static_cast<uint64_t>(b.max_y - b.min_y) + 1;
  const uint64_t side = std::max(wx, wy);
  const uint64_t per_dot = std::max<uint64_t>(1, (side + scaled_side - 1) / scaled_side);
  const auto dots_x = static_cast<int64_t>((wx + per_dot - 1) / per_dot);
  const auto dots_y = static_cast<int64_t>((wy + per_dot - 1) / per_dot);
  const int64_t p = std::max<int64_t>(1, scaled_side / std::max(dots_x, dots_y));
  // The y labels stand right of the dots, so the margin there fits them.
  const std::string y_high = "y " + std::to_string(b.max_y);
  const std::string y_low = "y " + std::to_string(b.min_y);
  const auto label_room = static_cast<int64_t>(7 * std::max(y_high.size(), y_low.size()) + 8);
  SvgWriter svg(out, std::max<int64_t>(left + dots_x * p + std::max(right, label_room), min_width),
                top + dots_y * p + bottom);
  svg.element("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
  const auto dot_x = [&](Coordinate x) {
    return static_cast<int64_t>(static_cast<uint64_t>(x - b.min_x) / per_dot);
  };
  const auto dot_y = [&](Coordinate y) {  // row 0 at the top
    return static_cast<int64_t>(static_cast<uint64_t>(b.max_y - y) / per_dot);
  };

  Dots covered(dots_x, dots_y);
  for (const HorizontalRun& r : walk.horizontal) {
    if (r.first_column <= r.last_column) {
      covered.set(dot_y(r.row), dot_x(r.first_column), dot_x(r.last_column));
    }
  }
  // Vertical runs into a column-major bitmap (ranges there are cheap), then
  // into the rows.
  Dots columns(dots_y, dots_x);
  for (const VerticalRun& r : walk.vertical) {
    if (r.first_row <= r.last_row) {
      columns.set(dot_x(r.column), dot_y(r.last_row), dot_y(r.first_row));
    }
  }
  for (int64_t c = 0; c < dots_x; ++c) {
    for (int64_t r = 0; r < dots_y;) {
      if (!columns.test(c, r)) {
        ++r;
        continue;
      }
      const int64_t end = columns.next_clear(c, r);
      for (; r < end; ++r) covered.set(r, c, c);
    }
  }
  // A dot is a crossing dot when a crossing cell lies in it. On each row,
  // search only from dots not yet marked: every search marks a dot or ends
  // the row, so the work is bounded by the dots, not by the crossings.
  Dots crossing(dots_x, dots_y);
  for_each_crossing_row(walk.horizontal, walk.vertical, [&](const CrossingRow& row) {
    const int64_t r = dot_y(row.run().row);
    const int64_t last = dot_x(row.run().last_column);
    Coordinate x = row.run().first_column;
    for (;;) {
      const int64_t d = crossing.next_clear(r, dot_x(x));
      if (d > last) break;
      x = std::max(x, b.min_x + static_cast<Coordinate>(static_cast<uint64_t>(d) * per_dot));
      const auto c = row.next(x);
      if (!c) break;
      const int64_t found = dot_x(*c);
      crossing.set(r, found, found);
      x = *c + 1;
    }
  });

  std::string scale = "one dot: " + std::to_string(per_dot) + " x " + std::to_string(per_dot) +
                      (per_dot == 1 ? " cell" : " cells");
  write_heading(svg, title, scale);
  const std::string to_dots =
      "translate(" + svg_number(left) + " " + svg_number(top) + ") scale(" + svg_number(p) + ")";
  svg.open("g", {{"transform", to_dots}, {"shape-rendering", "crispEdges"}});
  std::string path;
  for (int64_t r = 0; r < dots_y; ++r) covered.append_spans(r, path);
  svg.element("path", {{"id", "cells"}, {"d", path}, {"fill", cell_fill}});
  path.clear();
  for (int64_t r = 0; r < dots_y; ++r) crossing.append_spans(r, path);
  svg.element("path", {{"id", "crossings"}, {"d", path}, {"fill", crossing_fill}});
  svg.close();

  const auto centre_x = [&](Coordinate x) {
    return static_cast<double>(left) +
           (static_cast<double>(dot_x(x)) + 0.5) * static_cast<double>(p);
  };
  const auto centre_y = [&](Coordinate y) {
    return static_cast<double>(top) +
           (static_cast<double>(dot_y(y)) + 0.5) * static_cast<double>(p);
  };
  svg.element("circle", {{"id", "start"},
                         {"cx", centre_x(0)},
                         {"cy", centre_y(0)},
                         {"r", 6.0},
                         {"fill", "none"},
                         {"stroke", ink},
                         {"stroke-width", 2.0}});
  svg.element("polygon",
              {{"id", "end"},
               {"points", arrow_points(centre_x(end_of(walk).x), centre_y(end_of(walk).y),
                                       walk.final_heading, 8, -1)},
               {"fill", ink}});
  const int64_t width = dots_x * p;
  const int64_t height = dots_y * p;
  svg.open("g", {{"font-family", "sans-serif"}, {"font-size", int64_t{11}}, {"fill", ink}});
  svg.text_element("text", {{"x", left}, {"y", top + height + 16}}, "x " + std::to_string(b.min_x));
  svg.text_element("text", {{"x", left + width}, {"y", top + height + 16}, {"text-anchor", "end"}},
                   "x " + std::to_string(b.max_x));
  svg.text_element("text", {{"x", left + width + 4}, {"y", top + 10}}, y_high);
  svg.text_element("text", {{"x", left + width + 4}, {"y", top + height}}, y_low);
  svg.text_element("text", {{"x", left + width}, {"y", top + height + 32}, {"text-anchor", "end"}},
                   "to scale; x grows to the right, y upwards");
  svg.finish();
}

}  // namespace

std::string draw_walk(const WalkView& walk) {
  Bounds extent;
  const bool any = entered_extent(walk, extent);
  Bounds b = any ? extent : Bounds{};
  b.take(0, 0);
  b.take(end_of(walk).x, end_of(walk).y);
  const Title title = title_of(walk, extent, any);
  const bool detailed = b.max_x - b.min_x < max_detailed_cells &&
                        b.max_y - b.min_y < max_detailed_cells &&
                        walk.moves.size() <= max_detailed_moves;
  std::string out;
  if (detailed) {
    draw_detailed(out, walk, b, title);
  } else {
    draw_scaled(out, walk, b, title);
  }
  return out;
}

}  // namespace zufra
