// zufra-draw, the built executable: the picture of small walks against
// their cell sets, the size of walks at capacity, options and failures.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "draw/detail/dot_grid.hpp"
#include "draw/detail/shades.hpp"
#include "draw/detail/text_width.hpp"
#include "draw/draw_tool.hpp"
#include "draw/picture.hpp"
#include "files/utf8.hpp"
#include "fixtures.hpp"
#include "process.hpp"
#include "shapes/walk_shapes.hpp"
#include "walk_oracle.hpp"

namespace zufra {
namespace {

namespace fs = std::filesystem;
using testing::CellSet;
using testing::Command;
using testing::Launch;
using testing::Outcome;
using testing::read_file;
using testing::write_file;

Outcome run_draw(const fs::path& folder, Launch launch = {}) {
  return testing::run_program(
      testing::chosen_executable("ZUFRA_TEST_DRAW_EXECUTABLE", ZUFRA_DRAW_EXECUTABLE), folder,
      launch);
}

// The value of attribute `name` in the tag that starts at `tag`.
std::int64_t attribute(const std::string& svg, std::size_t tag, const std::string& name) {
  const std::size_t at = svg.find(" " + name + "=\"", tag);
  EXPECT_LT(at, svg.find('>', tag)) << name << " missing in " << svg.substr(tag, 80);
  return std::stoll(svg.substr(at + name.size() + 3));
}

// The value of attribute `name` in the tag that starts at `tag`, as a
// number with a fraction.
double decimal_attribute(const std::string& svg, std::size_t tag, const std::string& name) {
  const std::size_t at = svg.find(" " + name + "=\"", tag);
  EXPECT_LT(at, svg.find('>', tag)) << name << " missing in " << svg.substr(tag, 80);
  return std::stod(svg.substr(at + name.size() + 3));
}

// The cells of the rects in <g id="`group`" ...>: each rect's x and y are
// cells from the lowest one the enclosing group names, width and height
// cells.
CellSet drawn_cells(const std::string& svg, const std::string& group) {
  CellSet cells;
  const std::size_t begin = svg.find("<g id=\"" + group + "\"");
  if (begin == std::string::npos) return cells;
  const std::size_t frame = svg.rfind("<g ", svg.rfind(" data-x-low=", begin));
  const std::int64_t x_low = attribute(svg, frame, "data-x-low");
  const std::int64_t y_low = attribute(svg, frame, "data-y-low");
  const std::size_t end = svg.find("</g>", begin);
  for (std::size_t tag = svg.find("<rect ", begin); tag < end; tag = svg.find("<rect ", tag + 1)) {
    const std::int64_t x = x_low + attribute(svg, tag, "x");
    const std::int64_t y = y_low + attribute(svg, tag, "y");
    const std::int64_t width = attribute(svg, tag, "width");
    const std::int64_t height = attribute(svg, tag, "height");
    for (std::int64_t dx = 0; dx < width; ++dx) {
      for (std::int64_t dy = 0; dy < height; ++dy) cells.emplace(x + dx, y + dy);
    }
  }
  return cells;
}

// The count the picture's title gives.
std::string title_count(const std::string& svg) {
  const std::string mark = "<title>count ";
  const std::size_t at = svg.find(mark);
  if (at == std::string::npos) return "none";
  const std::size_t digits = at + mark.size();
  return svg.substr(digits, svg.find(':', digits) - digits);
}

// The crossings deducted that the picture's title gives.
std::uint64_t title_crossings(const std::string& svg) {
  const std::size_t title = svg.find("<title>");
  const std::size_t at = svg.rfind(", ", svg.find(" deducted", title));
  return std::stoull(svg.substr(at + 2));
}

// The canvas's size, from the root element.
std::pair<double, double> canvas_size(const std::string& svg) {
  const std::size_t root = svg.find("<svg ");
  return {static_cast<double>(attribute(svg, root, "width")),
          static_cast<double>(attribute(svg, root, "height"))};
}

// Text as the picture lays it out: its box from its position, anchor, size
// and the width estimate the layout uses.
struct TextBox {
  std::string text;
  double left, right, top, bottom;
};

std::string unescaped(std::string text) {
  for (const auto& [entity, character] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, std::string_view(entity).size(), character);
    }
  }
  return text;
}

std::vector<TextBox> text_boxes(const std::string& svg) {
  std::vector<TextBox> boxes;
  for (std::size_t tag = svg.find("<text "); tag != std::string::npos;
       tag = svg.find("<text ", tag + 1)) {
    const std::size_t close = svg.find('>', tag);
    const std::string head = svg.substr(tag, close - tag);
    const auto number = [&](const std::string& name, double otherwise) {
      const std::size_t at = head.find(" " + name + "=\"");
      return at == std::string::npos ? otherwise : std::stod(head.substr(at + name.size() + 3));
    };
    const double size = number("font-size", 11);
    const std::string text =
        unescaped(svg.substr(close + 1, svg.find("</text>", close) - close - 1));
    const double width = text_width(text, size);
    const double x = number("x", 0);
    const double y = number("y", 0);
    const double left = head.find("\"middle\"") != std::string::npos ? x - width / 2
                        : head.find("\"end\"") != std::string::npos  ? x - width
                                                                     : x;
    boxes.push_back({text, left, left + width, y - size, y + 0.25 * size});
  }
  return boxes;
}

// Every axis labelled: at least two labels, or one and the value the
// picture says its labels count from.
void expect_axes_labelled(const std::string& svg) {
  const std::size_t frame = svg.find("<rect id=\"frame\"");
  ASSERT_NE(frame, std::string::npos);
  std::size_t x_labels = 0;
  std::size_t y_labels = 0;
  for (std::size_t tag = svg.find("<text ", frame); tag != std::string::npos;
       tag = svg.find("<text ", tag + 1)) {
    const std::string head = svg.substr(tag, svg.find('>', tag) - tag);
    x_labels += head.find("text-anchor=\"middle\"") != std::string::npos ? 1 : 0;
    y_labels += head.find("text-anchor=\"end\"") != std::string::npos ? 1 : 0;
  }
  const std::size_t note = svg.find(">tick labels count from ");
  const std::string stated =
      note == std::string::npos ? "" : svg.substr(note, svg.find('<', note) - note);
  EXPECT_TRUE(x_labels >= 2 || (x_labels == 1 && stated.find("x = ") != std::string::npos))
      << x_labels << " x labels; " << stated;
  EXPECT_TRUE(y_labels >= 2 || (y_labels == 1 && stated.find("y = ") != std::string::npos))
      << y_labels << " y labels; " << stated;
}

// The scale bar: a round number of cells (1, 2 or 5 x 10^k), at least 20
// pixels long, and the longest such within a quarter of the plot's width
// (or the shortest of at least 20 pixels, where that passes the quarter).
void expect_scale_bar(const std::string& svg) {
  const std::size_t ticks = svg.find("<path id=\"ticks\"");
  ASSERT_NE(ticks, std::string::npos);
  const std::size_t d = svg.find(" d=\"", ticks) + 4;
  const std::string path = svg.substr(d, svg.find('"', d) - d);
  std::size_t h = path.find('h');
  while (h != std::string::npos && path[h + 1] == '-') h = path.find('h', h + 1);
  ASSERT_NE(h, std::string::npos);
  const double length = std::stod(path.substr(h + 1));
  // The last text to end in "cell" or "cells" (the legend may name cells too).
  const std::size_t one = svg.rfind(" cell</text>");
  const std::size_t many = svg.rfind(" cells</text>");
  ASSERT_TRUE(one != std::string::npos || many != std::string::npos);
  const std::size_t text = one == std::string::npos    ? many
                           : many == std::string::npos ? one
                                                       : std::max(one, many);
  const std::size_t start = svg.rfind('>', text) + 1;
  const std::string cells_text = svg.substr(start, text - start);
  // The number as written: digits, or a mantissa of one digit and a power.
  const std::size_t e = cells_text.find('e');
  const std::string mantissa = cells_text.substr(0, e);
  EXPECT_TRUE(
      mantissa == "1" || mantissa == "2" || mantissa == "5" ||
      (e == std::string::npos &&
       (mantissa.starts_with("1") || mantissa.starts_with("2") || mantissa.starts_with("5")) &&
       mantissa.find_first_not_of('0', 1) == std::string::npos))
      << cells_text;
  double cells = std::stod(mantissa);
  if (e != std::string::npos) cells *= std::pow(10.0, std::stod(cells_text.substr(e + 1)));
  const double cell_px = length / cells;
  const std::size_t frame = svg.find("<rect id=\"frame\"");
  const double quarter = decimal_attribute(svg, frame, "width") / 4;
  const double leading = mantissa[0] - '0';
  const double next = cells / leading * (leading == 1 ? 2 : leading == 2 ? 5 : 10);
  // No round number below one cell.
  const double previous = cells == 1 ? 0
                                     : cells / leading *
                                           (leading == 1   ? 0.5
                                            : leading == 2 ? 1
                                                           : 2);
  EXPECT_GE(length, 20 - 1e-9) << cells_text;
  EXPECT_TRUE(length <= quarter + 1e-9 || previous * cell_px < 20) << cells_text;
  EXPECT_GT(next * cell_px, quarter) << cells_text << " could be longer";
}

// Every text inside the canvas with a margin (at least 8 pixels from either
// side, 4 from the top and the bottom), no two texts on top of each other,
// every axis labelled, and the scale bar by its rule.
void expect_laid_out(const std::string& svg) {
  expect_axes_labelled(svg);
  expect_scale_bar(svg);
  // No text under the start's ring or the end's square, with their casings.
  std::vector<std::pair<std::string, std::array<double, 4>>> marks;  // left, right, top, bottom
  if (const std::size_t start = svg.find("<circle id=\"start-casing\"");
      start != std::string::npos) {
    const double reach =
        decimal_attribute(svg, start, "r") + decimal_attribute(svg, start, "stroke-width") / 2;
    const double x = decimal_attribute(svg, start, "cx");
    const double y = decimal_attribute(svg, start, "cy");
    marks.push_back({"the start", {x - reach, x + reach, y - reach, y + reach}});
  }
  if (const std::size_t end = svg.find("<g id=\"end\""); end != std::string::npos) {
    const std::size_t rect = svg.find("<rect ", end);
    const double casing = decimal_attribute(svg, rect, "stroke-width") / 2;
    const double x = decimal_attribute(svg, rect, "x") - casing;
    const double y = decimal_attribute(svg, rect, "y") - casing;
    const double side = decimal_attribute(svg, rect, "width") + 2 * casing;
    marks.push_back({"the end", {x, x + side, y, y + side}});
  }
  for (const TextBox& t : text_boxes(svg)) {
    for (const auto& [what, box] : marks) {
      const bool apart =
          t.right <= box[0] || box[1] <= t.left || t.bottom <= box[2] || box[3] <= t.top;
      EXPECT_TRUE(apart) << "'" << t.text << "' under " << what;
    }
  }
  const auto [width, height] = canvas_size(svg);
  const std::vector<TextBox> boxes = text_boxes(svg);
  ASSERT_FALSE(boxes.empty());
  for (const TextBox& a : boxes) {
    EXPECT_GE(a.left, 8) << a.text;
    EXPECT_LE(a.right, width - 8) << a.text;
    EXPECT_GE(a.top, 4) << a.text;
    EXPECT_LE(a.bottom, height - 4) << a.text;
    for (const TextBox& b : boxes) {
      if (&a == &b) continue;
      const bool apart =
          a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      EXPECT_TRUE(apart) << "'" << a.text << "' on '" << b.text << "'";
    }
  }
}

// The legend's entries as drawn: each key's left edge (or its text's start
// where it has none), its text's right end and baseline, and whether it
// begins a group (the cells or dots, the crossings' marks, the walk).
struct LegendBox {
  std::string text;
  double left, right, baseline;
  bool starts_group;
};

std::vector<LegendBox> legend_boxes(const std::string& svg) {
  std::vector<LegendBox> entries;
  const std::size_t heading = svg.find("<g font-family=");
  const std::size_t end =
      std::min(svg.find("<g transform=", heading), svg.find("<rect id=\"frame\""));
  constexpr double no_key = std::numeric_limits<double>::infinity();
  double key_left = no_key;
  std::size_t texts = 0;
  const auto walk_entry = [](const std::string& text) {
    return text.starts_with("path") || text == "start (0, 0)" || text.starts_with("end, ");
  };
  for (std::size_t tag = svg.find('<', heading + 1); tag < end; tag = svg.find('<', tag + 1)) {
    const std::string name = svg.substr(tag + 1, svg.find_first_of(" >", tag) - tag - 1);
    if (name == "rect") key_left = std::min(key_left, decimal_attribute(svg, tag, "x"));
    if (name == "line") key_left = std::min(key_left, decimal_attribute(svg, tag, "x1"));
    if (name == "circle") {
      key_left =
          std::min(key_left, decimal_attribute(svg, tag, "cx") - decimal_attribute(svg, tag, "r"));
    }
    if (name != "text" || ++texts <= 2) continue;  // the title and the line under it
    const std::size_t close = svg.find('>', tag);
    const std::string text = unescaped(svg.substr(close + 1, svg.find('<', close) - close - 1));
    const double x = decimal_attribute(svg, tag, "x");
    const bool starts_group =
        entries.empty() || text.starts_with("one dot is ") ||
        text.starts_with("crossings' share") || text == "entered" ||
        (text == "crossing (deducted once)" && entries.back().text != "entered") ||
        (walk_entry(text) && !walk_entry(entries.back().text));
    entries.push_back({text, key_left == no_key ? x : key_left,
                       x + text_width(text, decimal_attribute(svg, tag, "font-size")),
                       decimal_attribute(svg, tag, "y"), starts_group});
    key_left = no_key;
  }
  return entries;
}

// The legend as zufra-draw(1) states it: entries left to right from the
// margin, 14 pixels apart and groups 22; a group goes on the line so far
// only where it fits there whole, and a line breaks within a group only
// where its next entry would pass the canvas's margin; no two entries on
// each other. A round key, or the end's, lies within its box up to
// key_inset pixels from its left edge.
void expect_legend_laid_out(const std::string& svg) {
  constexpr double margin = 16;
  constexpr double entry_gap = 14;
  constexpr double group_gap = 22;
  constexpr double rounding = 0.02;  // the picture writes hundredths of a pixel
  constexpr double key_inset = 1.5;
  const double width = canvas_size(svg).first;
  const std::vector<LegendBox> entries = legend_boxes(svg);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LegendBox& e = entries[i];
    SCOPED_TRACE(e.text);
    EXPECT_LE(e.right, width - margin + rounding);
    if (i == 0) {
      EXPECT_GE(e.left, margin - rounding);
      EXPECT_LE(e.left, margin + key_inset + rounding);
      continue;
    }
    const LegendBox& before = entries[i - 1];
    const double gap = e.starts_group ? group_gap : entry_gap;
    if (e.baseline == before.baseline) {
      EXPECT_GE(e.left - before.right, gap - rounding) << "after '" << before.text << "'";
      EXPECT_LE(e.left - before.right, gap + key_inset + rounding)
          << "after '" << before.text << "'";
      continue;
    }
    EXPECT_GT(e.baseline, before.baseline);
    EXPECT_GE(e.left, margin - rounding) << "a line begun elsewhere than at the margin";
    EXPECT_LE(e.left, margin + key_inset + rounding) << "a line begun elsewhere than at the margin";
    // Why the line broke: the group, or the entry, would not fit after
    // the one before.
    double needed = e.right - e.left + key_inset;
    if (e.starts_group) {
      for (std::size_t j = i + 1; j < entries.size() && !entries[j].starts_group; ++j) {
        needed += entry_gap + entries[j].right - entries[j].left + key_inset;
      }
    }
    EXPECT_GT(before.right + gap + needed, width - margin - rounding)
        << "a new line though it fit after '" << before.text << "'";
  }
  // A group on more than one line begins one.
  for (std::size_t first = 0; first < entries.size();) {
    std::size_t past = first + 1;
    while (past < entries.size() && !entries[past].starts_group) ++past;
    if (entries[past - 1].baseline != entries[first].baseline) {
      EXPECT_LE(entries[first].left, margin + key_inset + rounding)
          << "the group of '" << entries[first].text << "' split, begun after another";
    }
    first = past;
  }
  for (const LegendBox& a : entries) {
    for (const LegendBox& b : entries) {
      if (&a != &b && a.baseline == b.baseline) {
        EXPECT_TRUE(a.right <= b.left || b.right <= a.left) << a.text << " on " << b.text;
      }
    }
  }
}

// A square on the page, in pixels (y down).
struct PageSquare {
  double left, top, side;
  bool contains(double x, double y) const {
    return x >= left && x <= left + side && y >= top && y <= top + side;
  }
};

// An arrowhead as drawn: its corners, the tip first.
struct PageTriangle {
  std::array<std::pair<double, double>, 3> corners;
  bool contains(double x, double y) const {
    const auto side = [&](std::size_t i) {
      const auto [ax, ay] = corners[i];
      const auto [bx, by] = corners[(i + 1) % 3];
      return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    };
    const double a = side(0);
    const double b = side(1);
    const double c = side(2);
    return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
  }
  // The centre (from tip to the middle of the back, as far as the tip
  // reaches) is not needed: where it points, as a unit vector.
  std::pair<double, double> direction() const {
    const double bx = (corners[1].first + corners[2].first) / 2;
    const double by = (corners[1].second + corners[2].second) / 2;
    const double length = std::hypot(corners[0].first - bx, corners[0].second - by);
    return {(corners[0].first - bx) / length, (corners[0].second - by) / length};
  }
};

// What a picture draws that can hide a keyed mark, and the marks, in
// pixels: the crossing squares (cells, or dots' marks), the arrowheads, the
// end's square with its casing, and where each comes in the document.
struct PageMarks {
  std::vector<PageSquare> crossings;
  std::size_t crossings_at = std::string::npos;
  std::vector<PageTriangle> arrows;
  std::size_t arrows_at = std::string::npos;
  std::optional<PageSquare> end;
  std::size_t end_at = std::string::npos;
  std::size_t path_at = std::string::npos;
  // Cell by cell: pixels per cell, and where cell (x_low, y_low) has its
  // bottom left corner.
  double cell_px = 0;
  double left = 0;
  double bottom = 0;
  std::int64_t x_low = 0;
  std::int64_t y_low = 0;
};

PageMarks page_marks(const std::string& svg) {
  PageMarks marks;
  marks.path_at = svg.find("<g id=\"path\"");
  marks.crossings_at = svg.find("<g id=\"crossings\"");
  if (const std::size_t frame = svg.find("<g transform=\"matrix("); frame != std::string::npos) {
    const std::string matrix = "matrix(";
    const std::size_t m = svg.find(matrix, frame) + matrix.size();
    std::istringstream numbers(svg.substr(m, svg.find(')', m) - m));
    double unused = 0;
    numbers >> marks.cell_px >> unused >> unused >> unused >> marks.left >> marks.bottom;
    marks.x_low = attribute(svg, frame, "data-x-low");
    marks.y_low = attribute(svg, frame, "data-y-low");
  }
  if (marks.crossings_at != std::string::npos) {
    for (const auto& [x, y] : drawn_cells(svg, "crossings")) {
      marks.crossings.push_back(
          {marks.left + static_cast<double>(x - marks.x_low) * marks.cell_px,
           marks.bottom - static_cast<double>(y - marks.y_low + 1) * marks.cell_px, marks.cell_px});
    }
  }
  // To scale: <path id="crossings-K"> in hundredths of a dot under a
  // translate and scale to pixels.
  for (std::size_t tag = svg.find("<path id=\"crossings-"); tag != std::string::npos;
       tag = svg.find("<path id=\"crossings-", tag + 1)) {
    marks.crossings_at = std::min(marks.crossings_at, tag);
    const std::size_t group = svg.rfind("<g transform=\"translate(", tag);
    std::istringstream place(svg.substr(group + 24, svg.find('"', group + 24) - group - 24));
    double left = 0;
    double top = 0;
    double scale = 0;
    place >> left >> top;
    place.ignore(8, '(');  // ") scale("
    place >> scale;
    const std::size_t d = svg.find(" d=\"", tag) + 4;
    std::string path = svg.substr(d, svg.find('"', d) - d);
    for (char& c : path) c = std::isalpha(static_cast<unsigned char>(c)) ? ' ' : c;
    std::istringstream numbers(path);
    for (double x, y, w, h, back; numbers >> x >> y >> w >> h >> back;) {
      marks.crossings.push_back({left + x * scale, top + y * scale, w * scale});
    }
  }
  marks.arrows_at = svg.find("<g id=\"direction\"");
  if (marks.arrows_at != std::string::npos) {
    const std::size_t end = svg.find("</g>", marks.arrows_at);
    for (std::size_t tag = svg.find("<polygon ", marks.arrows_at); tag < end;
         tag = svg.find("<polygon ", tag + 1)) {
      const std::size_t p = svg.find("points=\"", tag) + 8;
      std::string points = svg.substr(p, svg.find('"', p) - p);
      for (char& c : points) c = c == ',' ? ' ' : c;
      std::istringstream numbers(points);
      PageTriangle t{};
      for (auto& [x, y] : t.corners) numbers >> x >> y;
      marks.arrows.push_back(t);
    }
  }
  marks.end_at = svg.find("<g id=\"end\"");
  if (marks.end_at != std::string::npos) {
    const std::size_t rect = svg.find("<rect ", marks.end_at);
    const double casing = decimal_attribute(svg, rect, "stroke-width") / 2;
    marks.end = PageSquare{decimal_attribute(svg, rect, "x") - casing,
                           decimal_attribute(svg, rect, "y") - casing,
                           decimal_attribute(svg, rect, "width") + 2 * casing};
  }
  return marks;
}

// The share of `square` that `covers` covers, from a grid of points in it.
template <class Covers>
double covered_share(const PageSquare& square, Covers covers) {
  constexpr int grid = 12;
  int covered = 0;
  for (int i = 0; i < grid; ++i) {
    for (int j = 0; j < grid; ++j) {
      covered += covers(square.left + (i + 0.5) * square.side / grid,
                        square.top + (j + 0.5) * square.side / grid)
                     ? 1
                     : 0;
    }
  }
  return static_cast<double>(covered) / (grid * grid);
}

// Every keyed crossing mark visible: drawn over the path, under nothing that
// covers more than half of it (the end's square being the one mark drawn
// later), and no arrowhead on it at all.
void expect_crossings_visible(const std::string& svg) {
  const PageMarks marks = page_marks(svg);
  if (marks.crossings.empty()) return;
  if (marks.path_at != std::string::npos) {
    EXPECT_GT(marks.crossings_at, marks.path_at);
  }
  if (marks.arrows_at != std::string::npos) {
    EXPECT_GT(marks.crossings_at, marks.arrows_at);
  }
  if (marks.end) {
    EXPECT_GT(marks.end_at, marks.crossings_at);
  }
  for (const PageSquare& c : marks.crossings) {
    if (marks.end) {
      EXPECT_LE(covered_share(c, [&](double x, double y) { return marks.end->contains(x, y); }),
                0.5)
          << "a crossing at " << c.left << ", " << c.top << " under the end's square";
    }
    for (const PageTriangle& a : marks.arrows) {
      EXPECT_EQ(covered_share(c, [&](double x, double y) { return a.contains(x, y); }), 0)
          << "an arrowhead on the crossing at " << c.left << ", " << c.top;
    }
  }
}

// The ways the walk runs each step between neighbouring cells' centres: by
// the lower cell and the axis (0 along x), bit 0 towards higher
// coordinates, bit 1 towards lower.
std::map<std::tuple<std::int64_t, std::int64_t, int>, unsigned> ways_of(
    const std::vector<Command>& walk) {
  std::map<std::tuple<std::int64_t, std::int64_t, int>, unsigned> ways;
  testing::follow_walk(walk, [&](std::int64_t x, std::int64_t y, int heading, std::uint32_t d) {
    for (std::uint32_t i = 0; i < d; ++i) {
      const std::int64_t nx = x + testing::step_x[heading];
      const std::int64_t ny = y + testing::step_y[heading];
      ways[{std::min(x, nx), std::min(y, ny), heading % 2}] |= heading < 2 ? 1U : 2U;
      x = nx;
      y = ny;
    }
  });
  return ways;
}

// A path drawn cell by cell covers at most about a third (0.35) of the
// area of the `entered` cells: its polylines' length times the widest
// stroke drawn along them.
void expect_path_cover(const std::string& svg, std::size_t entered) {
  const std::size_t group = svg.find("<g id=\"path\"");
  if (group == std::string::npos) return;
  const PageMarks marks = page_marks(svg);
  ASSERT_GT(marks.cell_px, 0);
  const std::size_t end = svg.find("</g>", group);
  double length = 0;
  double width = 0;
  for (std::size_t tag = svg.find("<polyline ", group); tag < end;
       tag = svg.find("<polyline ", tag + 1)) {
    width = std::max(width, decimal_attribute(svg, tag, "stroke-width"));
    if (svg.find("stroke=\"white\"", tag) < svg.find('>', tag)) continue;  // the casing's twin
    const std::size_t p = svg.find("points=\"", tag) + 8;
    std::string points = svg.substr(p, svg.find('"', p) - p);
    for (char& c : points) c = c == ',' ? ' ' : c;
    std::istringstream numbers(points);
    double x0 = 0;
    double y0 = 0;
    numbers >> x0 >> y0;
    for (double x, y; numbers >> x >> y; x0 = x, y0 = y) length += std::hypot(x - x0, y - y0);
  }
  EXPECT_LE(length * width,
            0.35 * static_cast<double>(entered) * marks.cell_px * marks.cell_px + 1e-6)
      << "a path of " << length << " pixels, " << width << " wide";
}

class Draw : public testing::TemporaryFolderTest {
 protected:
  Draw() : TemporaryFolderTest("zufra-draw-") {}

  // The picture of `walk`, from walk.dat to standard output; empty where
  // zufra-draw fails.
  std::string picture_of(const std::vector<Command>& walk) {
    write_file(folder_ / "walk.dat", testing::to_text(walk, true));
    const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome.status == 0 ? outcome.out : std::string();
  }
};

// Every cell the picture draws is an entered one and the other way round;
// the crossing cells are exactly those entered by both a horizontal and a
// vertical move; the title's count is the walk's.
TEST_F(Draw, SmallWalksShowExactlyTheirCellsAndCrossings) {
  std::mt19937_64 random(41);
  std::vector<std::vector<Command>> walks = {
      {},
      {{'T', 5}, {'K'}, {'T', 2}},
      {{'T', 3}, {'K'}, {'T', 2}, {'K'}, {'T', 1}, {'K'}, {'T', 4}},
      {{'K'}, {'K'}, {'T', 2}, {'L'}, {'T', 1}, {'K'}, {'K'}, {'T', 1}},
      {{'T', 0}, {'K'}, {'T', 0}},
      {{'T', 0}},
      {{'T', 2}, {'K'}, {'T', 1}, {'K'}, {'T', 1}, {'K'}, {'T', 2}},  // 1 crossing
  };
  for (int round = 0; round < 150; ++round) {
    std::vector<Command> walk;
    for (auto i = static_cast<std::size_t>(1 + random() % 40); i > 0; --i) {
      if (random() % 3 != 0) walk.push_back({random() % 2 == 0 ? 'K' : 'L'});
      walk.push_back({'T', static_cast<std::uint32_t>(random() % (round % 2 == 0 ? 4 : 12))});
    }
    walks.push_back(walk);
  }
  for (const std::vector<Command>& walk : walks) {
    SCOPED_TRACE(testing::to_text(walk, true));
    const std::string svg = picture_of(walk);
    ASSERT_FALSE(svg.empty());
    const auto [horizontal, vertical] = testing::cells_by_orientation(walk);
    CellSet entered = horizontal;
    entered.insert(vertical.begin(), vertical.end());
    CellSet both;
    for (const auto& cell : horizontal) {
      if (vertical.count(cell) != 0) both.insert(cell);
    }
    EXPECT_EQ(drawn_cells(svg, "cells"), entered);
    EXPECT_EQ(drawn_cells(svg, "crossings"), both);
    EXPECT_EQ(title_count(svg), std::to_string(entered.size()));
    EXPECT_EQ(title_crossings(svg), both.size());
    expect_path_cover(svg, entered.size());
    EXPECT_EQ(svg.find("no cell entered") != std::string::npos, entered.empty());
  }
}

// A region shows exactly the walk's cells and crossings inside it, cell by
// cell where it fits.
TEST_F(Draw, RegionShowsExactlyTheCellsInside) {
  std::mt19937_64 random(8);
  for (int round = 0; round < 60; ++round) {
    std::vector<Command> walk;
    for (int i = 0; i < 30; ++i) {
      if (random() % 3 != 0) walk.push_back({random() % 2 == 0 ? 'K' : 'L'});
      walk.push_back({'T', static_cast<std::uint32_t>(random() % 9)});
    }
    const std::int64_t x0 = static_cast<std::int64_t>(random() % 11) - 8;
    const std::int64_t y0 = static_cast<std::int64_t>(random() % 11) - 8;
    const std::int64_t x1 = x0 + static_cast<std::int64_t>(random() % 10);
    const std::int64_t y1 = y0 + static_cast<std::int64_t>(random() % 10);
    const std::string region = std::to_string(x0) + ":" + std::to_string(x1) + "," +
                               std::to_string(y0) + ":" + std::to_string(y1);
    const std::string text = testing::to_text(walk, true);
    SCOPED_TRACE(text + " in " + region);
    write_file(folder_ / "walk.dat", text);
    const Outcome outcome =
        run_draw(folder_, {.arguments = {"walk.dat", "--region", region, "-o", "-"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto [horizontal, vertical] = testing::cells_by_orientation(walk);
    const auto inside = [&](const std::pair<std::int64_t, std::int64_t>& c) {
      return c.first >= x0 && c.first <= x1 && c.second >= y0 && c.second <= y1;
    };
    CellSet entered;
    CellSet both;
    for (const auto& c : horizontal) {
      if (inside(c)) entered.insert(c);
    }
    for (const auto& c : vertical) {
      if (!inside(c)) continue;
      entered.insert(c);
      if (horizontal.count(c) != 0) both.insert(c);
    }
    EXPECT_EQ(drawn_cells(outcome.out, "cells"), entered);
    EXPECT_EQ(drawn_cells(outcome.out, "crossings"), both);
    EXPECT_EQ(title_count(outcome.out), std::to_string(testing::count_by_cell_set(walk)));
  }
}

// At capacity, of every shape (the lattice's 30 million crossings among
// them), the picture stays within 2 MB and its title gives zufra's count.
RunStores stores;

TEST_F(Draw, WalksAtCapacityStayWithinTheSizeBound) {
  for (const auto& [shape, summary] : walk_shapes) {
    SCOPED_TRACE(std::string(shape));
    const std::string text =
        make_walk(shape, shape == "turns" ? 5'000'000 : 2 * store_capacity, 1, WalkLayout::lines);
    write_file(folder_ / "zufra.dat", text);
    const Outcome outcome = run_draw(folder_);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string svg = read_file(folder_ / "zufra.svg");
    EXPECT_LT(svg.size(), 2'000'000U);
    EXPECT_EQ(title_count(svg), std::to_string(testing::count_text(stores, text)));
  }
}

TEST_F(Draw, ReadsStandardInputAndWritesTheDefaultPicture) {
  write_file(folder_ / "walk.dat", "3 T 5 K T 2");
  Outcome outcome = run_draw(folder_, {.arguments = {"-"}, .standard_input = folder_ / "walk.dat"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(title_count(read_file(folder_ / "zufra.svg")), "7");
  EXPECT_TRUE(outcome.out.empty());

  outcome = run_draw(folder_, {.arguments = {"--output=other.svg", "walk.dat"}});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(title_count(read_file(folder_ / "other.svg")), "7");
}

TEST_F(Draw, HelpAndVersion) {
  for (const char* help : {"--help", "-h"}) {
    const Outcome outcome = run_draw(folder_, {.arguments = {help}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("usage: zufra-draw", 0), 0U) << outcome.out;
    for (const char* form : {"-oPICTURE", "--output=PICTURE", "--output PICTURE", "  --  "}) {
      EXPECT_NE(outcome.out.find(form), std::string::npos) << form;
    }
  }
  Outcome outcome = run_draw(folder_, {.arguments = {"--version"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "zufra-draw " ZUFRA_VERSION "\n");
  // Standard output that takes nothing: one line, status 2.
  for (const char* option : {"--help", "--version"}) {
    outcome = run_draw(folder_, {.arguments = {option}, .standard_output = "/dev/full"});
    EXPECT_EQ(outcome.status, 2) << option;
    EXPECT_EQ(outcome.err, "zufra-draw: <stdout>: write failed: No space left on device\n");
  }
}

// A file name that is not UTF-8 makes a well-formed picture; names with
// controls reach standard error escaped, on one line.
TEST_F(Draw, NamesOfAnyBytesMakeWellFormedPicturesAndMessages) {
  write_file(folder_ / "caf\xe9.dat", "1 T 3");
  Outcome outcome = run_draw(folder_, {.arguments = {"caf\xe9.dat", "-o", "-"}});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  for (std::string_view rest = outcome.out; !rest.empty();) {
    const std::size_t length = utf8_length(rest);
    ASSERT_NE(length, 0U) << "not UTF-8 at byte " << outcome.out.size() - rest.size();
    rest.remove_prefix(length);
  }
  EXPECT_NE(outcome.out.find("caf\xef\xbf\xbd.dat"), std::string::npos);

  outcome = run_draw(folder_, {.arguments = {"a\nzufra-draw: forged\x1b[31m.dat"}});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "zufra-draw: a\\x0azufra-draw: forged\\x1b[31m.dat: cannot open: No such file or "
            "directory\n");
  outcome = run_draw(folder_, {.arguments = {"-\x1b"}});
  EXPECT_EQ(outcome.err, "zufra-draw: unknown option '-\\x1b' (try --help)\n");
}

// Each failure: its status, one line in zufra-draw's form, and no picture
// written, an earlier one kept.
TEST_F(Draw, FailuresWriteNoPicture) {
  using std::string_literals::operator""s;
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {"bad letter", {"bad.dat"}, 1, "zufra-draw: bad.dat:1:3: FAIL: unknown command 'x'"},
      {"too short", {"short.dat"}, 1, "zufra-draw: short.dat: unexpected end of file"},
      {"missing file", {"absent.dat"}, 2, "zufra-draw: absent.dat: cannot open: "},
      {"a directory", {"."}, 2, "zufra-draw: .: cannot read: Is a directory"},
      {"unknown option", {"-x", "good.dat"}, 2, "zufra-draw: unknown option '-x'"},
      {"two files", {"good.dat", "bad.dat"}, 2, "zufra-draw: more than one command file"},
      {"output name missing", {"good.dat", "-o"}, 2, "zufra-draw: option -o needs a file name"},
      {"region backwards",
       {"good.dat", "--region", "1:0,0:0"},
       2,
       "zufra-draw: bad region '1:0,0:0'"},
      {"region cut", {"good.dat", "--region=0:1,2"}, 2, "zufra-draw: bad region '0:1,2'"},
      {"region missing", {"good.dat", "--region"}, 2, "zufra-draw: option --region needs"},
  };
  write_file(folder_ / "bad.dat", "2 x T 1");
  write_file(folder_ / "short.dat", "3 T 1");
  write_file(folder_ / "good.dat", "1 T 1");
  for (const auto& c : cases) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (earlier ? ", earlier picture" : ", no picture"));
      fs::remove(folder_ / "zufra.svg");
      if (earlier) write_file(folder_ / "zufra.svg", "<svg/>\n");
      const Outcome outcome = run_draw(folder_, {.arguments = c.arguments});
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_EQ(outcome.err.rfind(c.message, 0), 0U) << outcome.err;
      EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
      EXPECT_EQ(fs::exists(folder_ / "zufra.svg"), earlier);
      if (earlier) {
        EXPECT_EQ(read_file(folder_ / "zufra.svg"), "<svg/>\n");
      }
    }
  }
}

// Walks from empty to capacity, at the format's limits and with long names:
// every text inside the canvas, none on another.
TEST_F(Draw, TextStaysOnTheCanvasAndApart) {
  const std::string far = std::to_string(4294967295U);
  std::string huge = "600";
  for (int i = 0; i < 150; ++i) huge += " T " + far + " K T " + far + " L";
  const struct {
    const char* name;
    std::string walk;
    std::vector<std::string> arguments;
  } cases[] = {
      {"no command", "0", {}},
      {"one move of 0", "1 T 0", {}},
      {"3001 moves of 0",
       "3001" +
           [] {
             std::string moves;
             for (int i = 0; i < 3001; ++i) moves += " T 0";
             return moves;
           }(),
       {}},
      {"one row", "1 T 5000", {}},
      {"one column", "2 K T 5000", {}},
      {"a 150 x 2 strip", "3 T 150 K T 1", {}},
      {"huge coordinates", huge, {}},
      {"a small region of them", huge, {"--region", "-5:5,0:8589934590"}},
      {"a long name", "3 T 5 K T 2", {}},
      {"a long name of wide letters", "3 T 5 K T 2", {}},
      {"a long name of stray bytes", "3 T 5 K T 2", {}},
      {"far from the origin", "2 K T 4294967295", {"--region=-3:300,4294967000:4294967295"}},
      {"a narrow column far out", "3 T 5 K T 150", {"--region=1000000000001:1000000000008,0:150"}},
      {"a narrow row far out", "1 T 150", {"--region=0:150,1000000000001:1000000000003"}},
      {"one cell far out", "1 T 1", {"--region=5000000000000:5000000000000,7:7"}},
      {"a name read right to left", "3 T 5 K T 2", {}},
      {"a name of stacked accents", "3 T 5 K T 2", {}},
      {"5,000,000 turns", make_walk("turns", 5'000'000, 1, WalkLayout::lines), {}},
      {"random at capacity", make_walk("random", 2 * store_capacity, 1, WalkLayout::lines), {}},
  };
  const std::string long_name(200, 'n');
  std::vector<std::pair<std::string, std::string>> small;  // 400 random small walks
  std::mt19937_64 random(400);
  for (int w = 0; w < 400; ++w) {
    std::vector<Command> walk;
    for (auto i = static_cast<std::size_t>(1 + random() % 12); i > 0; --i) {
      if (random() % 3 != 0) walk.push_back({random() % 2 == 0 ? 'K' : 'L'});
      walk.push_back({'T', static_cast<std::uint32_t>(random() % (w % 2 == 0 ? 6 : 300))});
    }
    write_file(folder_ / "walk.dat", testing::to_text(walk, true));
    const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    SCOPED_TRACE(testing::to_text(walk, true));
    expect_laid_out(outcome.out);
    expect_legend_laid_out(outcome.out);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view name = c.name;
    const fs::path file =
        folder_ / (name == "a long name"                   ? long_name
                   : name == "a long name of wide letters" ? std::string(240, 'W')
                   : name == "a long name of stray bytes"  ? std::string(250, '\x80')
                   : name == "a name read right to left"   ? std::string("\u202Etad.klaw")
                   : name == "a name of stacked accents"   ? "a" +
                                                               [] {
                                                                 std::string accents;
                                                                 for (int i = 0; i < 120; ++i)
                                                                   accents += "\u0301";
                                                                 return accents;
                                                               }()
                                                         : std::string("walk.dat"));
    write_file(file, c.walk);
    std::vector<std::string> arguments = {file.filename().string(), "-o", "-"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = run_draw(folder_, {.arguments = arguments});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    expect_laid_out(outcome.out);
    expect_legend_laid_out(outcome.out);
    fs::remove(file);
    if (name.starts_with("a long name")) {
      // Shortened in the middle, both ends kept, so that the canvas does
      // not grow with the name.
      const std::string shown = displayable(file.filename().string());
      const std::size_t from = outcome.out.find(" \u00b7 ", outcome.out.find("<text ")) + 4;
      const std::size_t ellipsis = outcome.out.find("\u2026", from);
      ASSERT_NE(ellipsis, std::string::npos);
      const std::size_t to = outcome.out.find("</text>", ellipsis);
      EXPECT_TRUE(shown.starts_with(outcome.out.substr(from, ellipsis - from)));
      EXPECT_TRUE(shown.ends_with(outcome.out.substr(ellipsis + 3, to - ellipsis - 3)));
      EXPECT_GT(ellipsis, from);
      EXPECT_GT(to, ellipsis + 3);
      EXPECT_LE(canvas_size(outcome.out).first, 640) << "the canvas grew with the name";
    }
  }
}

// The start and the end are drawn wherever they lie inside the region, its
// edges included, and the legend keys them only then.
TEST_F(Draw, EndsOnTheRegionsEdgesAreDrawnAndKeyed) {
  write_file(folder_ / "walk.dat", "3 T 5 K T 2");  // from (0, 0) to (5, 2)
  const struct {
    const char* region;
    bool start;
    bool end;
  } cases[] = {
      {"0:5,-1:0", true, false}, {"-1:0,0:0", true, false}, {"5:6,2:3", false, true},
      {"4:5,1:2", false, true},  {"1:4,1:1", false, false}, {"0:5,0:2", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    const Outcome outcome =
        run_draw(folder_, {.arguments = {"walk.dat", "--region", c.region, "-o", "-"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("id=\"start\"") != std::string::npos, c.start);
    EXPECT_EQ(outcome.out.find("id=\"end\"") != std::string::npos, c.end);
    EXPECT_EQ(outcome.out.find(">start (0, 0)<") != std::string::npos, c.start);
    EXPECT_EQ(outcome.out.find(">end, pointing") != std::string::npos, c.end);
  }
}

// A walk that stays on one cell is a one-cell picture, however many moves.
TEST_F(Draw, OneRuleForCellByCell) {
  std::string walk = "3001";
  for (int i = 0; i < 3001; ++i) walk += " T 0";
  write_file(folder_ / "walk.dat", walk);
  Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
  ASSERT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.out.find("Drawn cell by cell"), std::string::npos);
  EXPECT_EQ(outcome.out.find("<rect x=\"0\" y=\"0\""), std::string::npos);  // nothing entered
  // 150 cells across are drawn cell by cell, 151 to scale.
  write_file(folder_ / "walk.dat", "1 T 149");
  outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
  EXPECT_NE(outcome.out.find("Drawn cell by cell"), std::string::npos);
  write_file(folder_ / "walk.dat", "1 T 150");
  outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
  EXPECT_NE(outcome.out.find("Drawn to scale"), std::string::npos);
}

// The dots of a picture to scale, read back: for (column, row from the top)
// of each span of <path id="dots-K">, or of each mark of <path
// id="crossings-K"> (in hundredths of a dot), the class K.
std::map<std::pair<std::int64_t, std::int64_t>, int> drawn_classes(const std::string& svg,
                                                                   const std::string& prefix) {
  std::map<std::pair<std::int64_t, std::int64_t>, int> dots;
  for (std::size_t tag = svg.find("<path id=\"" + prefix + "-"); tag != std::string::npos;
       tag = svg.find("<path id=\"" + prefix + "-", tag + 1)) {
    const int k = std::stoi(svg.substr(tag + 10 + prefix.size() + 1));
    const std::size_t d = svg.find(" d=\"", tag) + 4;
    const std::string path = svg.substr(d, svg.find('"', d) - d);
    for (std::size_t m = path.find('M'); m != std::string::npos; m = path.find('M', m + 1)) {
      std::size_t used = 0;
      const double x = std::stod(path.substr(m + 1), &used);
      const double y = std::stod(path.substr(m + 1 + used + 1));
      const std::size_t h = path.find('h', m);
      const auto length = prefix == "dots" ? std::stoll(path.substr(h + 1)) : 1;
      const double unit = prefix == "dots" ? 1 : 100;  // marks are in hundredths of a dot
      for (std::int64_t i = 0; i < length; ++i) {
        const auto dot = std::pair{static_cast<std::int64_t>(std::floor(x / unit)) + i,
                                   static_cast<std::int64_t>(std::floor(y / unit))};
        EXPECT_EQ(dots.count(dot), 0U) << "dot drawn twice";
        dots[dot] = k;
      }
    }
  }
  return dots;
}

// What a picture to scale must show, by its documented rule, from every cell
// of the walk: the dots (of the size the picture names, on its multiples)
// holding a cell entered inside the box, each shaded by the lines of its
// side that its entered cells make (in decades from 0.1 to 100, every cell
// inside the box entered apart), and those holding a crossing marked by the crossings' share of
// its entered cells (below 1%, to 10%, to 100%, all).
struct ExpectedDots {
  std::map<std::pair<std::int64_t, std::int64_t>, int> shades;
  std::map<std::pair<std::int64_t, std::int64_t>, int> marks;
  std::uint64_t entered = 0;
  std::uint64_t crossings = 0;
};

ExpectedDots expected_dots(const CellSet& horizontal, const CellSet& vertical, const CellBox& box,
                           std::int64_t per_dot) {
  const auto floor_to = [&](std::int64_t v) {
    return v / per_dot * per_dot - (v % per_dot < 0 ? per_dot : 0);
  };
  const std::int64_t x_low = floor_to(box.x_low);
  const std::int64_t y_low = floor_to(box.y_low);
  const std::int64_t rows = (box.y_high - y_low) / per_dot + 1;
  const auto inside = [&](const std::pair<std::int64_t, std::int64_t>& c) {
    return c.first >= box.x_low && c.first <= box.x_high && c.second >= box.y_low &&
           c.second <= box.y_high;
  };
  std::map<std::pair<std::int64_t, std::int64_t>, std::pair<std::uint64_t, std::uint64_t>> per;
  ExpectedDots expected;
  CellSet all = horizontal;
  all.insert(vertical.begin(), vertical.end());
  for (const auto& cell : all) {
    if (!inside(cell)) continue;
    const auto dot =
        std::pair{(cell.first - x_low) / per_dot, rows - 1 - (cell.second - y_low) / per_dot};
    const bool crossing = horizontal.count(cell) != 0 && vertical.count(cell) != 0;
    per[dot].first += 1;
    per[dot].second += crossing ? 1 : 0;
    expected.entered += 1;
    expected.crossings += crossing ? 1 : 0;
  }
  for (const auto& [dot, n] : per) {
    const auto [entered, crossings] = n;
    // The dot's cells inside the box, one axis at a time.
    const auto cells_along = [&](std::int64_t first, std::int64_t low, std::int64_t high) {
      std::uint64_t count = 0;
      for (std::int64_t v = first; v < first + per_dot; ++v) count += v >= low && v <= high;
      return count;
    };
    const std::uint64_t cells =
        cells_along(x_low + dot.first * per_dot, box.x_low, box.x_high) *
        cells_along(y_low + (rows - 1 - dot.second) * per_dot, box.y_low, box.y_high);
    // Lines of the dot's side that its entered cells make, in decades.
    const std::uint64_t side = static_cast<std::uint64_t>(per_dot);
    int shade = 0;
    if (entered == cells) {
      shade = 5;
    } else if (entered >= 100 * side) {
      shade = 4;
    } else if (entered >= 10 * side) {
      shade = 3;
    } else if (entered >= side) {
      shade = 2;
    } else if (10 * entered >= side) {
      shade = 1;
    }
    expected.shades[dot] = shade;
    if (crossings == 0) continue;
    expected.marks[dot] = crossings == entered         ? 3
                          : crossings * 10 >= entered  ? 2
                          : crossings * 100 >= entered ? 1
                                                       : 0;
  }
  return expected;
}

// The side in pixels of a picture to scale's dots, as its shades are drawn.
double dot_px(const std::string& svg) {
  const std::size_t dots = svg.find("<path id=\"dots-");
  return std::stod(svg.substr(svg.rfind(") scale(", dots) + 8));
}

// Whether a picture to scale with `crossing_dots` dots holding crossings
// marks them, by the documented rule: where they are ringed (at most 64) or
// its dots are at least 6 pixels a side; else the legend says they are not.
bool crossings_marked(const std::string& svg, std::size_t crossing_dots) {
  return crossing_dots <= 64 || dot_px(svg) >= 6;
}
void expect_unmarked_note(const std::string& svg, std::size_t crossing_dots) {
  const std::string note = "crossings not marked: a dot of " +
                           std::to_string(std::lround(dot_px(svg))) +
                           " px cannot show a mark beside its shade (try --region)";
  EXPECT_EQ(svg.find(note) != std::string::npos, !crossings_marked(svg, crossing_dots)) << note;
  if (!crossings_marked(svg, crossing_dots)) {
    EXPECT_EQ(svg.find("crossings' share of a dot"), std::string::npos);
    EXPECT_EQ(svg.find("id=\"key-crossings-"), std::string::npos);
  }
}

// The cells per dot side that a picture to scale names in its description.
std::int64_t named_per_dot(const std::string& svg) {
  const std::string mark = "one dot is ";
  const std::size_t at = svg.find(mark);
  // Digits, or a mantissa and a power of ten ("5e9"): exact in a double.
  return at == std::string::npos
             ? 0
             : static_cast<std::int64_t>(std::stod(svg.substr(at + mark.size())));
}

// "N cells entered, M crossings here", as a region's picture says.
std::pair<std::uint64_t, std::uint64_t> region_counts(const std::string& svg) {
  const std::size_t colon = svg.find(": ", svg.find("region x "));
  const std::uint64_t cells = std::stoull(svg.substr(colon + 2));
  const std::size_t comma = svg.find("entered, ", colon);
  return {cells, std::stoull(svg.substr(comma + 9))};
}

// The relative luminance of an sRGB colour "#rrggbb", and the contrast
// ratio of two, as WCAG 2 defines them.
double luminance(const std::string& colour) {
  double sum = 0;
  const std::array<double, 3> weights = {0.2126, 0.7152, 0.0722};
  for (std::size_t i = 0; i < 3; ++i) {
    const double c = std::stoi(colour.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}
double contrast(const std::string& a, const std::string& b) {
  const double first = luminance(a);
  const double second = luminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The text of attribute `name` in the tag that starts at `tag`, or "".
std::string text_attribute(const std::string& svg, std::size_t tag, const std::string& name) {
  const std::size_t end = svg.find('>', tag);
  const std::size_t at = svg.find(" " + name + "=\"", tag);
  if (at == std::string::npos || at > end) return "";
  const std::size_t from = at + name.size() + 3;
  return svg.substr(from, svg.find('"', from) - from);
}

// The marks of a picture to scale told apart as the legend keys them: each
// at least 3 pixels a side or the whole dot, those of different sizes at least a pixel
// apart, and as many sizes as the legend has keys for marks; each smaller
// than its dot outlined about half a pixel wide within the dot, under its
// fill, the outline at least 3:1 against the fill and every shade.
void expect_marks_told_apart(const std::string& svg) {
  std::set<double> sides;
  for (std::size_t tag = svg.find("<path id=\"crossings-"); tag != std::string::npos;
       tag = svg.find("<path id=\"crossings-", tag + 1)) {
    const std::size_t group = svg.rfind(") scale(", tag);
    const double scale = std::stod(svg.substr(group + 8));  // pixels per hundredth of a dot
    const std::size_t d = svg.find(" d=\"", tag) + 4;
    const std::size_t h = svg.find('h', d);
    const double side = std::stod(svg.substr(h + 1));
    sides.insert(side * scale);
    if (side >= 100) continue;  // the whole dot
    SCOPED_TRACE("marks of " + std::to_string(side * scale) + " pixels");
    const std::string stroke = text_attribute(svg, tag, "stroke");
    ASSERT_FALSE(stroke.empty()) << "a mark smaller than its dot without an outline";
    EXPECT_EQ(text_attribute(svg, tag, "paint-order"), "stroke") << "the fill over the outline";
    const std::string fill = text_attribute(svg, tag, "fill");
    EXPECT_GE(contrast(stroke, fill), 3) << stroke << " on " << fill;
    for (const std::string_view shade : shade_fills) {
      EXPECT_GE(contrast(stroke, std::string(shade)), 3) << stroke << " on " << shade;
    }
    const double outline = decimal_attribute(svg, tag, "stroke-width") / 2;  // outside the side
    EXPECT_GE(outline * scale, 0.3);
    EXPECT_LE(outline * scale, 0.7);
    // Within the dot on every side: the square's inset from its dot's corner.
    const double left = std::fmod(std::stod(svg.substr(d + 1)), 100);
    EXPECT_LE(outline, left);
    EXPECT_LE(outline, 100 - left - side);
  }
  std::size_t keys = 0;
  for (std::size_t at = svg.find("id=\"key-crossings-"); at != std::string::npos;
       at = svg.find("id=\"key-crossings-", at + 1)) {
    ++keys;
    // The key's mark in its dot's outline, outlined as in the picture where smaller.
    const std::size_t dot = svg.find("<rect", at);
    const std::size_t mark = svg.find("<rect", dot + 1);
    if (decimal_attribute(svg, mark, "width") >= decimal_attribute(svg, dot, "width")) continue;
    const std::string stroke = text_attribute(svg, mark, "stroke");
    ASSERT_EQ(stroke.size(), 7U) << "a key's mark without an outline: " << svg.substr(mark, 200);
    EXPECT_GE(contrast(stroke, text_attribute(svg, mark, "fill")), 3);
    EXPECT_EQ(text_attribute(svg, mark, "paint-order"), "stroke");
    EXPECT_GT(decimal_attribute(svg, mark, "stroke-width"), 0);
  }
  EXPECT_EQ(sides.size(), keys);
  if (sides.empty()) return;
  const std::size_t first = svg.find("<path id=\"crossings-");
  const double dot_px = 100 * std::stod(svg.substr(svg.rfind(") scale(", first) + 8));
  double last = 0;
  for (const double side : sides) {
    EXPECT_GE(side, std::min(3.0, dot_px) - 1e-9);
    EXPECT_GE(side - last, 1 - 1e-9) << "marks of " << last << " and " << side << " pixels";
    last = side;
  }
}

// Seeded random walks too wide to draw cell by cell, from a few moves to
// tens of thousands of runs per store, whole and in regions that cut dots
// at any of their edges: every dot's shade and mark as the rule gives them
// from every cell mapped to its dot, and the region's counts.
TEST_F(Draw, ScaledPicturesShadeAndMarkEveryDotByItsCells) {
  std::mt19937_64 random(2025);
  const struct {
    int walks;
    std::size_t moves;
    std::uint32_t longest;
  } sizes[] = {{40, 30, 80}, {10, 3000, 60}, {2, 60'000, 40}};
  std::vector<std::vector<Command>> walks = {
      // Every dot but those with crossings fully entered: one shade for all.
      {{'T', 150}, {'K'}, {'T', 1}, {'K'}, {'T', 75}, {'K'}, {'T', 2}},
  };
  for (const auto& size : sizes) {
    for (int w = 0; w < size.walks; ++w) {
      std::vector<Command> walk;
      for (std::size_t i = 0; i < size.moves; ++i) {
        if (random() % 4 != 0) walk.push_back({random() % 2 == 0 ? 'K' : 'L'});
        walk.push_back({'T', static_cast<std::uint32_t>(random() % (size.longest + 1))});
      }
      walk.push_back({'T', 400});  // wide enough to draw to scale
      walks.push_back(std::move(walk));
    }
  }
  int shown_marked = 0;  // pictures with crossings, on either side of the rule for marks
  int shown_unmarked = 0;
  for (const std::vector<Command>& walk : walks) {
    const std::string text = testing::to_text(walk, true);
    write_file(folder_ / "walk.dat", text);
    const auto [horizontal, vertical] = testing::cells_by_orientation(walk);
    CellBox box;  // the start and the end too
    std::int64_t x = 0;
    std::int64_t y = 0;
    testing::follow_walk(walk, [&](std::int64_t mx, std::int64_t my, int heading, std::uint32_t d) {
      x = mx + testing::step_x[heading] * d;
      y = my + testing::step_y[heading] * d;
    });
    const auto take = [&](std::int64_t cx, std::int64_t cy) {
      box.x_low = std::min(box.x_low, cx);
      box.x_high = std::max(box.x_high, cx);
      box.y_low = std::min(box.y_low, cy);
      box.y_high = std::max(box.y_high, cy);
    };
    take(x, y);
    for (const auto& cell : horizontal) take(cell.first, cell.second);
    for (const auto& cell : vertical) take(cell.first, cell.second);
    // The whole walk, then regions of it wider than 150 cells.
    std::vector<std::optional<CellBox>> boxes = {std::nullopt};
    for (int r = 0; r < 3 && box.x_high - box.x_low > 200; ++r) {
      const auto within = [&](std::int64_t low, std::int64_t high) {
        return low +
               static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(high - low + 1));
      };
      const std::int64_t x0 = within(box.x_low - 3, box.x_low + 40);
      const std::int64_t y0 = within(box.y_low - 3, box.y_high);
      boxes.push_back(
          CellBox{x0, within(x0 + 151, box.x_high + 3), y0, within(y0, box.y_high + 3)});
    }
    for (const std::optional<CellBox>& region : boxes) {
      std::vector<std::string> arguments = {"walk.dat", "-o", "-"};
      if (region) {
        arguments.push_back("--region=" + std::to_string(region->x_low) + ":" +
                            std::to_string(region->x_high) + "," + std::to_string(region->y_low) +
                            ":" + std::to_string(region->y_high));
      }
      SCOPED_TRACE((walk.size() <= 70 ? text : std::to_string(walk.size()) + " commands") +
                   (region ? " " + arguments.back() : std::string()));
      const Outcome outcome = run_draw(folder_, {.arguments = arguments});
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      ASSERT_NE(outcome.out.find("Drawn to scale"), std::string::npos);
      const ExpectedDots expected =
          expected_dots(horizontal, vertical, region.value_or(box), named_per_dot(outcome.out));
      EXPECT_EQ(drawn_classes(outcome.out, "dots"), expected.shades);
      const bool marked = crossings_marked(outcome.out, expected.marks.size());
      (marked ? shown_marked : shown_unmarked) += expected.marks.empty() ? 0 : 1;
      EXPECT_EQ(drawn_classes(outcome.out, "crossings"),
                marked ? expected.marks : decltype(expected.marks){});
      expect_unmarked_note(outcome.out, expected.marks.size());
      expect_marks_told_apart(outcome.out);
      expect_crossings_visible(outcome.out);
      expect_axes_labelled(outcome.out);
      if (region) {
        EXPECT_EQ(region_counts(outcome.out), std::pair(expected.entered, expected.crossings));
      }
    }
  }
  EXPECT_GT(shown_marked, 0);
  EXPECT_GT(shown_unmarked, 0);
}

// Cell-by-cell pictures of walks that run stretches both ways, once and
// over themselves: every arrowhead lies wholly on steps the walk runs one
// way only, pointing that way, off the crossings; every long one-way
// stretch clear of crossings, start and end has one; every crossing shows.
TEST_F(Draw, ArrowsOnlyWhereThePathRunsOneWayAndCrossingsShow) {
  std::mt19937_64 random(42);
  std::vector<std::vector<Command>> walks = {
      {{'T', 10}, {'K'}, {'K'}, {'T', 5}},
      {{'T', 27},
       {'K'},
       {'T', 20},
       {'L'},
       {'T', 16},
       {'K'},
       {'T', 49},
       {'K'},
       {'T', 36},
       {'K'},
       {'T', 139}},
      {{'T', 40}, {'K'}, {'T', 3}, {'K'}, {'T', 20}, {'K'}, {'T', 6}},
      {{'T', 20}, {'K'}, {'K'}, {'T', 40}, {'K'}, {'K'}, {'T', 30}},
  };
  for (int round = 0; round < 120; ++round) {
    std::vector<Command> walk;
    for (auto i = static_cast<std::size_t>(1 + random() % 30); i > 0; --i) {
      const auto turn = random() % 4;
      if (turn != 0) walk.push_back({turn == 1 ? 'K' : 'L'});
      if (turn == 3) walk.push_back({'L'});  // back the way it came, now and then
      walk.push_back({'T', static_cast<std::uint32_t>(random() % (round % 2 == 0 ? 8 : 30))});
    }
    walks.push_back(walk);
  }
  for (const std::vector<Command>& walk : walks) {
    SCOPED_TRACE(testing::to_text(walk, true));
    const std::string svg = picture_of(walk);
    ASSERT_FALSE(svg.empty());
    expect_crossings_visible(svg);
    if (svg.find("Drawn cell by cell") == std::string::npos) continue;
    const PageMarks marks = page_marks(svg);
    ASSERT_GT(marks.cell_px, 0);
    const auto ways = ways_of(walk);
    const double s = marks.cell_px;
    // Page pixels to cell coordinates (cell centres on integers).
    const auto cell_x = [&](double px) {
      return static_cast<double>(marks.x_low) + (px - marks.left) / s - 0.5;
    };
    const auto cell_y = [&](double py) {
      return static_cast<double>(marks.y_low) + (marks.bottom - py) / s - 0.5;
    };
    for (const PageTriangle& a : marks.arrows) {
      const auto [dx, dy] = a.direction();
      ASSERT_LT(std::min(std::abs(dx), std::abs(dy)), 1e-6) << "not along an axis";
      const int axis = std::abs(dx) > std::abs(dy) ? 0 : 1;
      const unsigned way = (axis == 0 ? dx > 0 : dy < 0) ? 1U : 2U;
      double low = 1e18;
      double high = -1e18;
      double across = 0;
      for (const auto& [px, py] : a.corners) {
        const double along = axis == 0 ? cell_x(px) : cell_y(py);
        low = std::min(low, along);
        high = std::max(high, along);
        across += (axis == 0 ? cell_y(py) : cell_x(px)) / 3;
      }
      const auto line = static_cast<std::int64_t>(std::llround(across));
      for (auto step = static_cast<std::int64_t>(std::floor(low)); static_cast<double>(step) < high;
           ++step) {
        const auto key = axis == 0 ? std::tuple{step, line, 0} : std::tuple{line, step, 1};
        const auto found = ways.find(key);
        EXPECT_TRUE(found != ways.end() && found->second == way)
            << "an arrowhead at " << (axis == 0 ? step : line) << ", " << (axis == 0 ? line : step)
            << " on a step the walk runs " << (found == ways.end() ? 0 : found->second);
      }
    }
    // Each one-way stretch of at least 100 pixels that keeps 30 pixels from
    // the start, the end and every crossing: an arrowhead on it its way.
    std::int64_t end_x = 0;
    std::int64_t end_y = 0;
    testing::follow_walk(walk, [&](std::int64_t x, std::int64_t y, int heading, std::uint32_t d) {
      end_x = x + testing::step_x[heading] * d;
      end_y = y + testing::step_y[heading] * d;
    });
    const auto [horizontal, vertical] = testing::cells_by_orientation(walk);
    std::vector<std::pair<double, double>> avoid = {{0, 0}, {end_x, end_y}};
    for (const auto& cell : horizontal) {
      if (vertical.count(cell) != 0) avoid.emplace_back(cell.first, cell.second);
    }
    for (auto it = ways.begin(); it != ways.end(); ++it) {
      // Named apart, not bound, since Clang 14 lets no lambda capture a binding.
      const auto x = std::get<0>(it->first);
      const auto y = std::get<1>(it->first);
      const auto axis = std::get<2>(it->first);
      if (it->second == 3U) continue;
      const auto before = axis == 0 ? std::tuple{x - 1, y, 0} : std::tuple{x, y - 1, 1};
      const auto previous = ways.find(before);
      if (previous != ways.end() && previous->second == it->second) continue;  // not its first
      std::int64_t length = 0;
      for (auto next = it; next != ways.end() && next->second == it->second;
           next =
               ways.find(axis == 0 ? std::tuple{x + length, y, 0} : std::tuple{x, y + length, 1})) {
        ++length;
      }
      if (static_cast<double>(length) * s < 100) continue;
      // The stretch from (x, y), `length` steps along its axis.
      const auto clear = [&](const std::pair<double, double>& c) {
        const double along =
            axis == 0 ? c.first - static_cast<double>(x) : c.second - static_cast<double>(y);
        const double across =
            axis == 0 ? c.second - static_cast<double>(y) : c.first - static_cast<double>(x);
        const double nearest = std::clamp(along, 0.0, static_cast<double>(length));
        return std::hypot(along - nearest, across) * s >= 30;
      };
      if (!std::all_of(avoid.begin(), avoid.end(), clear)) continue;
      const bool shown =
          std::any_of(marks.arrows.begin(), marks.arrows.end(), [&](const PageTriangle& a) {
            const auto [dx, dy] = a.direction();
            const bool forward = axis == 0 ? dx > 0.5 : dy < -0.5;
            const bool backward = axis == 0 ? dx < -0.5 : dy > 0.5;
            if (!(it->second == 1U ? forward : backward)) return false;
            const double cx = cell_x(a.corners[0].first);
            const double cy = cell_y(a.corners[0].second);
            const double along =
                axis == 0 ? cx - static_cast<double>(x) : cy - static_cast<double>(y);
            const double across =
                axis == 0 ? cy - static_cast<double>(y) : cx - static_cast<double>(x);
            return std::abs(across) < 1e-6 && along >= 0 && along <= static_cast<double>(length);
          });
      EXPECT_TRUE(shown) << "no arrowhead on the stretch of " << length << " steps from " << x
                         << ", " << y << (axis == 0 ? " along x" : " along y");
    }
  }
}

// Dense walks in a small box, drawn cell by cell: the path where it covers
// at most about a third of the entered cells, left out and named where it
// would cover more.
TEST_F(Draw, PathWhereItHidesAtMostAThird) {
  bool drawn = false;
  bool left_out = false;
  for (const std::size_t moves : {2U, 5U, 10U, 20U, 40U, 80U, 160U, 400U, 2000U}) {
    SCOPED_TRACE(moves);
    const std::string walk = make_walk("box", moves, 1, WalkLayout::lines);
    write_file(folder_ / "walk.dat", walk);
    const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ASSERT_NE(outcome.out.find("Drawn cell by cell"), std::string::npos);
    const std::size_t entered = drawn_cells(outcome.out, "cells").size();
    expect_path_cover(outcome.out, entered);
    const bool is_drawn = outcome.out.find("<g id=\"path\"") != std::string::npos;
    EXPECT_EQ(outcome.out.find("would hide over a third") != std::string::npos, !is_drawn);
    drawn = drawn || is_drawn;
    left_out = left_out || !is_drawn;
  }
  EXPECT_TRUE(drawn && left_out);
}

// A long one-way stretch with nothing on it: one arrowhead for each 160
// pixels begun, all pointing its way.
TEST_F(Draw, ArrowsAlongALongStretch) {
  for (const char* walk : {"1 T 149", "2 K T 120", "1 T 40", "1 T 70"}) {
    SCOPED_TRACE(walk);
    write_file(folder_ / "walk.dat", walk);
    const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const PageMarks marks = page_marks(outcome.out);
    ASSERT_GT(marks.cell_px, 0);
    const double length = std::stod(std::string(walk).substr(std::string(walk).rfind(' ') + 1));
    EXPECT_EQ(marks.arrows.size(),
              static_cast<std::size_t>(std::ceil(length * marks.cell_px / 160)));
  }
}

// The stretch of `4 T 10 K K T 5` walked once shows its way, the stretch
// walked both ways none.
TEST_F(Draw, ArrowOnTheStretchWalkedOnce) {
  write_file(folder_ / "walk.dat", "4 T 10 K K T 5");
  const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::size_t frame = outcome.out.find("<g transform=\"matrix(");
  std::istringstream numbers(outcome.out.substr(frame + 21));
  double s = 0;
  double unused = 0;
  double left = 0;
  numbers >> s >> unused >> unused >> unused >> left;
  const PageMarks marks = page_marks(outcome.out);
  ASSERT_FALSE(marks.arrows.empty());
  for (const PageTriangle& a : marks.arrows) {
    EXPECT_NEAR(a.direction().first, 1, 1e-9);
    for (const auto& [x, y] : a.corners) {
      EXPECT_LE((x - left) / s - 0.5, 5) << "on the stretch walked both ways";
    }
  }
}

// The end's square points along the final heading, whichever it is.
TEST_F(Draw, EndPointsAlongTheFinalHeading) {
  const struct {
    const char* walk;
    double dx, dy;  // on the page, y down
  } cases[] = {
      {"1 T 3", 1, 0},   {"2 K T 3", 0, -1},   {"3 K K T 3", -1, 0},
      {"2 L T 3", 0, 1}, {"3 T 3 K K", -1, 0},  // turns after the last move count too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.walk);
    write_file(folder_ / "walk.dat", c.walk);
    const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::size_t end = outcome.out.find("<g id=\"end\"");
    ASSERT_NE(end, std::string::npos);
    const std::size_t rect = outcome.out.find("<rect ", end);
    const double cx = decimal_attribute(outcome.out, rect, "x") +
                      decimal_attribute(outcome.out, rect, "width") / 2;
    const double cy = decimal_attribute(outcome.out, rect, "y") +
                      decimal_attribute(outcome.out, rect, "height") / 2;
    const std::size_t p = outcome.out.find("points=\"", rect) + 8;
    std::istringstream tip(outcome.out.substr(p, outcome.out.find(' ', p) - p));
    double x = 0;
    double y = 0;
    char comma = 0;
    tip >> x >> comma >> y;
    const double length = std::hypot(x - cx, y - cy);
    EXPECT_NEAR((x - cx) / length, c.dx, 1e-6);
    EXPECT_NEAR((y - cy) / length, c.dy, 1e-6);
  }
}

// The pixels a mark of class `k` covers across its dot: its side and its
// outline on both sides.
double mark_cover_px(const std::string& svg, int k) {
  const std::size_t tag = svg.find("<path id=\"crossings-" + std::to_string(k) + "\"");
  const double scale = std::stod(svg.substr(svg.rfind(") scale(", tag) + 8));
  const std::size_t d = svg.find(" d=\"", tag) + 4;
  const double side = std::stod(svg.substr(svg.find('h', d) + 1));
  const std::string stroke = text_attribute(svg, tag, "stroke-width");
  return (side + (stroke.empty() ? 0 : std::stod(stroke))) * scale;
}

// The random walk at capacity, on dots too small for a mark beside a shade:
// its density shows, in four shade classes or more on dots that no mark
// covers (none, or one leaving a pixel of shade on each side), and the
// legend says that the crossings are not marked, while the title counts them.
TEST_F(Draw, RandomWalkAtCapacityShowsItsShades) {
  const std::string text = make_walk("random", 2 * store_capacity, 1, WalkLayout::lines);
  write_file(folder_ / "zufra.dat", text);
  const Outcome outcome = run_draw(folder_);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string svg = read_file(folder_ / "zufra.svg");
  const double dot = dot_px(svg);
  const auto marks = drawn_classes(svg, "crossings");
  std::set<int> shown;
  for (const auto& [at, shade] : drawn_classes(svg, "dots")) {
    const auto mark = marks.find(at);
    if (mark == marks.end() || dot - mark_cover_px(svg, mark->second) >= 2) shown.insert(shade);
  }
  EXPECT_GE(shown.size(), 4U);
  EXPECT_LT(dot, 6);
  EXPECT_NE(svg.find("crossings not marked: a dot of " + std::to_string(std::lround(dot)) + " px"),
            std::string::npos);
  EXPECT_EQ(title_count(svg), std::to_string(testing::count_text(stores, text)));
}

// Crossing dots are ringed where there are at most 64 of them: 64 crosses
// far enough apart to lie in dots of their own are, 65 are not.
TEST_F(Draw, RingsWhereAtMost64DotsHoldCrossings) {
  for (const int crosses : {8, 63, 64, 65, 80}) {
    SCOPED_TRACE(crosses);
    std::vector<Command> walk;
    for (int i = 0; i < crosses; ++i) {
      // East 20, then a stroke north and south through the row and back.
      for (const Command c : {Command{'T', 20},
                              {'K'},
                              {'T', 3},
                              {'K'},
                              {'K'},
                              {'T', 6},
                              {'K'},
                              {'K'},
                              {'T', 3},
                              {'L'}}) {
        walk.push_back(c);
      }
    }
    write_file(folder_ / "walk.dat", testing::to_text(walk, true));
    const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ASSERT_NE(outcome.out.find("Drawn to scale"), std::string::npos);
    const auto marks = drawn_classes(outcome.out, "crossings");
    const auto dots = static_cast<std::size_t>(crosses);
    ASSERT_EQ(marks.size(), crossings_marked(outcome.out, dots) ? dots : 0U);
    expect_unmarked_note(outcome.out, dots);
    std::size_t rings = 0;
    for (std::size_t at = outcome.out.find("<circle ", outcome.out.find("id=\"crossing-rings\""));
         at != std::string::npos &&
         outcome.out.find("id=\"crossing-rings\"") != std::string::npos &&
         at < outcome.out.find("</g>", outcome.out.find("id=\"crossing-rings\""));
         at = outcome.out.find("<circle ", at + 1)) {
      ++rings;
    }
    EXPECT_EQ(rings, crosses <= 64 ? dots : 0U);
    EXPECT_EQ(outcome.out.find("each such dot ringed") != std::string::npos, crosses <= 64);
  }
}

// Far from the origin, where a double no longer holds every cell, each run
// lies in the dot column and row its cells do: a move along x of 12 x
// (2^32 - 1) cells, then one north, drawn in a region from 0.
TEST_F(Draw, RunsFarOutLieInTheirOwnDots) {
  std::vector<Command> walk;
  for (int i = 0; i < 12; ++i) walk.push_back({'T', 4294967295U});
  walk.push_back({'K'});
  walk.push_back({'T', 50});
  const std::int64_t far = 12 * std::int64_t{4294967295};
  write_file(folder_ / "walk.dat", testing::to_text(walk, true));
  for (const char* region : {"--region=0:9999999999999,-100:100", "--region=1:999999999999,0:50"}) {
    SCOPED_TRACE(region);
    const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-", region}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::int64_t per_dot = named_per_dot(outcome.out);
    ASSERT_GT(per_dot, 0);
    const std::string text = region;
    const std::int64_t x0 = std::stoll(text.substr(text.find('=') + 1));
    const std::int64_t y0 = std::stoll(text.substr(text.find(',') + 1));
    const std::int64_t y1 = std::stoll(text.substr(text.rfind(':') + 1));
    const auto floor_to = [&](std::int64_t v) {
      return v / per_dot * per_dot - (v % per_dot < 0 ? per_dot : 0);
    };
    const std::int64_t x_low = floor_to(x0);
    const std::int64_t y_low = floor_to(y0);
    const std::int64_t rows = (y1 - y_low) / per_dot + 1;
    // The dots entered, by (column, row from the top): the row y = 0 from
    // x = 1 to `far`, and the column x = far from y = 1 to 50.
    std::set<std::pair<std::int64_t, std::int64_t>> expected;
    const std::int64_t row0 = rows - 1 - (0 - y_low) / per_dot;
    for (std::int64_t c = (std::max<std::int64_t>(1, x0) - x_low) / per_dot;
         c <= (far - x_low) / per_dot; ++c) {
      expected.emplace(c, row0);
    }
    for (std::int64_t y = 1; y <= std::min<std::int64_t>(50, y1); ++y) {
      expected.emplace((far - x_low) / per_dot, rows - 1 - (y - y_low) / per_dot);
    }
    std::set<std::pair<std::int64_t, std::int64_t>> drawn;
    for (const auto& [dot, shade] : drawn_classes(outcome.out, "dots")) drawn.insert(dot);
    EXPECT_EQ(drawn, expected);
  }
}

// Grid lines over the cells where they are 8 pixels or more, none below.
TEST_F(Draw, GridWhereCellsAreEightPixelsOrMore) {
  for (const std::uint32_t length : {5U, 60U, 95U, 99U, 100U, 101U, 140U}) {
    SCOPED_TRACE(length);
    write_file(folder_ / "walk.dat", "1 T " + std::to_string(length));
    const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const PageMarks marks = page_marks(outcome.out);
    ASSERT_GT(marks.cell_px, 0);
    EXPECT_EQ(outcome.out.find("<g id=\"grid\"") != std::string::npos, marks.cell_px >= 8)
        << marks.cell_px << " pixels a cell";
  }
}

// Labels as they are near the origin, "0" among them, in one format.
TEST_F(Draw, ZeroIsLabelledZero) {
  for (const char* walk : {"1 T 4000000", "2 L T 30000000", "1 T 80"}) {
    SCOPED_TRACE(walk);
    write_file(folder_ / "walk.dat", walk);
    const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find(">0</text>"), std::string::npos);
    EXPECT_EQ(outcome.out.find(">0e0</text>"), std::string::npos);
  }
}

// A picture that would land on the command file, under its own name,
// through a link or on standard output, is refused and nothing is written.
TEST_F(Draw, RefusesToWriteOverItsCommandFile) {
  const std::string walk = "1 T 1";
  const fs::path dat = folder_ / "walk.dat";
  write_file(dat, walk);
  fs::create_symlink("walk.dat", folder_ / "link.svg");
  const struct {
    Launch launch;
    const char* named;
  } cases[] = {
      {{.arguments = {"-o", "walk.dat", "walk.dat"}}, "walk.dat"},
      {{.arguments = {"-o", "link.svg", "walk.dat"}}, "link.svg"},
      {{.arguments = {"-o", "walk.dat", "-"}, .standard_input = dat}, "walk.dat"},
      {{.arguments = {"-o", "-", "walk.dat"}, .standard_output = dat}, "<stdout>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const Outcome outcome = run_draw(folder_, c.launch);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "zufra-draw: " + std::string(c.named) +
                               ": the picture would replace the command file\n");
    EXPECT_EQ(read_file(dat), walk);
  }
}

// A file is the command file only where both its device and its inode
// number are the command file's: the same inode number on another device
// is another file, and no file is the command file read from a pipe.
TEST_F(Draw, CommandFileIsKnownByDeviceAndInodeTogether) {
  write_file(folder_ / "walk.dat", "1 T 1");
  struct stat file {};
  ASSERT_EQ(::stat((folder_ / "walk.dat").c_str(), &file), 0);
  const LoadedFile command{true, file.st_dev, file.st_ino};
  const struct {
    const char* what;
    LoadedFile command;
    dev_t device;
    ino_t inode;
    bool same;
  } cases[] = {
      {"itself", command, file.st_dev, file.st_ino, true},
      {"its inode number on another device", command, file.st_dev + 1, file.st_ino, false},
      {"another inode on its device", command, file.st_dev, file.st_ino + 1, false},
      {"a command read from a pipe",
       {false, file.st_dev, file.st_ino},
       file.st_dev,
       file.st_ino,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_command_file(c.command, c.device, c.inode), c.same) << c.what;
  }
}

// A tick label's number: digits, or a mantissa and a power of ten
// ("-5.35312280339e11"), after a "+" where it is an offset.
std::int64_t label_number(std::string label) {
  if (label.starts_with("+")) label.erase(0, 1);
  const bool negative = label.starts_with("-");
  if (negative) label.erase(0, 1);
  const std::size_t e = label.find('e');
  std::string mantissa = label.substr(0, e);
  int power = e == std::string::npos ? 0 : std::stoi(label.substr(e + 1));
  if (const std::size_t point = mantissa.find('.'); point != std::string::npos) {
    power -= static_cast<int>(mantissa.size() - point - 1);
    mantissa.erase(point, 1);
  }
  EXPECT_GE(power, 0) << label;
  std::int64_t value = 0;
  for (const char digit : mantissa) value = value * 10 + (digit - '0');
  for (int i = 0; i < power; ++i) value *= 10;
  return negative ? -value : value;
}

// The labels of a picture's axes, each with its place along the axis, and
// the value each axis's labels count from, where the picture states one.
struct AxisLabels {
  std::vector<std::pair<double, std::string>> x, y;
  std::optional<std::int64_t> x_base, y_base;
};

AxisLabels axis_labels(const std::string& svg) {
  AxisLabels axes;
  const std::size_t frame = svg.find("<rect id=\"frame\"");
  for (std::size_t tag = svg.find("<text ", frame); tag != std::string::npos;
       tag = svg.find("<text ", tag + 1)) {
    const std::size_t close = svg.find('>', tag);
    const std::string head = svg.substr(tag, close - tag);
    const std::string text = svg.substr(close + 1, svg.find('<', close) - close - 1);
    if (head.find("\"middle\"") != std::string::npos) {
      axes.x.emplace_back(decimal_attribute(svg, tag, "x"), text);
    } else if (head.find("\"end\"") != std::string::npos) {
      axes.y.emplace_back(decimal_attribute(svg, tag, "y"), text);
    } else if (text.starts_with("tick labels count from ")) {
      for (const auto& [axis, base] : {std::pair{"x = ", &axes.x_base}, {"y = ", &axes.y_base}}) {
        const std::size_t at = text.find(axis);
        if (at == std::string::npos) continue;
        const std::size_t from = at + 4;
        *base = label_number(text.substr(from, text.find(' ', from) - from));
      }
    }
  }
  return axes;
}

// The tick labels are the ticks' values as they are, and count from a value
// the picture states only far from the origin: where a label would be a
// million or more and need five digits beyond its step's, or where only one
// tick fits. Cell by cell, each label names the cell its tick marks.
TEST_F(Draw, TickLabelsCountFromAStatedValueOnlyFarOut) {
  write_file(folder_ / "walk.dat", "3 T 5 K T 150");
  const std::int64_t centres[] = {0,         999,           -500'000,       999'990,
                                  1'000'000, 3'000'000,     -1'000'000'000, 1'000'000'000'000,
                                  999'999,   9'999'000'000, (1LL << 60) - 7};
  const std::int64_t widths[] = {2, 40, 149, 5'000, 1'000'000, 1'000'000'000};
  std::size_t far = 0;
  std::size_t near = 0;
  for (const std::int64_t centre : centres) {
    for (const std::int64_t width : widths) {
      const std::string region = std::to_string(centre) + ":" + std::to_string(centre + width) +
                                 "," + std::to_string(-centre - width) + ":" +
                                 std::to_string(-centre);
      SCOPED_TRACE(region);
      const Outcome outcome =
          run_draw(folder_, {.arguments = {"walk.dat", "--region=" + region, "-o", "-"}});
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      const AxisLabels axes = axis_labels(outcome.out);
      const PageMarks page = page_marks(outcome.out);
      for (const auto& [labels, base, name] :
           {std::tuple{&axes.x, axes.x_base, "x"}, std::tuple{&axes.y, axes.y_base, "y"}}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(labels->empty());
        std::vector<std::int64_t> values;
        std::int64_t largest = 0;
        for (const auto& [at, label] : *labels) {
          EXPECT_EQ(label.starts_with("+"), base.has_value()) << label;
          values.push_back(base.value_or(0) + label_number(label));
          largest = std::max(largest, values.back() < 0 ? -values.back() : values.back());
        }
        const std::int64_t step = values.size() < 2 ? 1 : values[1] - values[0];
        for (std::size_t i = 1; i < values.size(); ++i) {
          EXPECT_TRUE(values[i] - values[i - 1] == step) << "ticks a step apart";
          // Places in proportion to the values, to the hundredth of a
          // pixel the picture writes.
          const double per_value = (labels->back().first - labels->front().first) /
                                   static_cast<double>(values.back() - values.front());
          EXPECT_NEAR(
              (*labels)[i].first,
              labels->front().first + per_value * static_cast<double>(values[i] - values.front()),
              0.02);
        }
        const bool offsets =
            labels->size() == 1 || (largest >= 1'000'000 && largest / step >= 10'000);
        EXPECT_EQ(base.has_value(), offsets)
            << static_cast<double>(largest) << " in steps of " << static_cast<double>(step);
        (offsets ? far : near) += 1;
        if (page.cell_px > 0 && name == std::string_view("x")) {
          // Cell by cell, the x labels' ticks at the cells' centres.
          for (std::size_t i = 0; i < values.size(); ++i) {
            const double cell = ((*labels)[i].first - page.left) / page.cell_px - 0.5;
            EXPECT_TRUE(values[i] - page.x_low == std::llround(cell)) << (*labels)[i].second;
            EXPECT_NEAR(cell, std::round(cell), 0.011 / page.cell_px);
          }
        }
      }
    }
  }
  EXPECT_GT(far, 10U);
  EXPECT_GT(near, 10U);
}

}  // namespace
}  // namespace zufra
