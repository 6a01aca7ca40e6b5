#pragma once
// Where everything of a picture goes: its texts, the legend's entries, the
// axes' ticks and labels, the scale bar, the plot and the canvas, measured
// with text_width so that every text lies inside the canvas.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "draw/detail/scene.hpp"
#include "draw/detail/ticks.hpp"

namespace zufra {

inline constexpr double title_size = 15;
inline constexpr double text_size = 11;
inline constexpr double margin = 16;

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

// Radii of the marks at the ends of the walk, in pixels, with their casing.
inline constexpr double start_radius = 8;
inline constexpr double end_half_side = 6;
inline constexpr double end_casing = 1.5;
// An arrowhead's reach from its centre, in pixels.
inline constexpr double arrow_size = 5;

// A straight line on the page, in pixels.
struct Segment {
  double x1, y1, x2, y2;
};

// The drawing's pixels on the page (y down): the plot's top left corner,
// the squares' size, the path's widths and whether it is drawn, its
// arrowheads, and the end's square. While it is placed, its corner is
// (0, 0); move_to then puts it, and all placed on it, where it goes.
struct Plot {
  DotFrame frame;  // the scene's
  double left = 0;
  double top = 0;
  double square_px = 1;
  double path_width = 1;    // pixels
  double casing_width = 0;  // pixels, 0 for none
  PathShown path = PathShown::none;
  // To scale, with crossing dots but no rings, on dots below
  // min_marked_dot_px: no crossing mark is drawn, and the legend says why.
  bool crossings_unmarked = false;
  std::vector<Arrow> arrows;
  // The centre of the end's square, and the way from its cell when it
  // stands beside the cell so as not to cover a crossing there.
  Arrow end_at{};
  bool end_beside = false;
  // Beside its cell: the leader from the cell's edge to the square's, and
  // how far from the cell's centre those lie.
  Segment end_leader{};
  double leader_from = 0;
  double leader_to = 0;

  // The pixel centre of cell (x, y) and of square (c, r).
  double centre_x(Coordinate x) const;
  double centre_y(Coordinate y) const;
  double square_x(std::int64_t c) const {
    return left + (static_cast<double>(c) + 0.5) * square_px;
  }
  double square_y(std::int64_t r) const {
    return top + (static_cast<double>(frame.rows - 1 - r) + 0.5) * square_px;
  }
  // Puts the plot's top left corner at (x, y), and what lies on it along.
  void move_to(double x, double y, Cell end);
  double plot_width() const { return static_cast<double>(frame.columns) * square_px; }
  double plot_height() const { return static_cast<double>(frame.rows) * square_px; }
  // How far crossing rings reach beyond a dot's centre.
  double ring_radius() const { return std::max(7.0, square_px); }
};

// The key marks of the legend, in pixels: each in a box key_box wide, a
// square key_side a side at its left, a round mark or the end's square
// centred in it, the path's key a line path_key long.
inline constexpr double key_box = 12;
inline constexpr double key_side = 10;
inline constexpr double path_key = 26;

// A legend entry: its mark (none for a text alone), and what it says.
struct LegendEntry {
  enum class Mark : std::uint8_t { none, shade, crossing, mark, ring, path, start, end } mark;
  std::size_t shade_or_mark = 0;  // the class, for shade and mark
  std::string text;
  // The mark's width in pixels, and the entry's with its text.
  double mark_width() const;
  double width() const;
};

// Where a legend entry goes, in pixels: its text's start and baseline,
// and its key: the square (shades, crossings, a mark class's dot), the
// class's square in it with its outline's width, the centre and reach (radius or half side) of a
// ring, the start's ring or the end's square, and the path's line to
// line_end with its arrowhead's centre at arrow_x.
struct LegendPlace {
  double text_x = 0;
  double baseline = 0;
  double square_left = 0;
  double square_top = 0;
  double inner_left = 0;
  double inner_top = 0;
  double inner_side = 0;
  double inner_outline = 0;
  double centre_x = 0;
  double centre_y = 0;
  double reach = 0;
  double line_end = 0;
  double arrow_x = 0;
};

// One axis: the ticks, their labels in one format, and the value the
// labels count from where they are offsets (far from the origin); once
// laid out, each tick's place along the axis and each label's anchor and
// baseline, in pixels.
struct Axis {
  Ticks ticks;
  std::vector<std::string> labels;
  std::optional<std::int64_t> base;
  double widest = 0;  // the widest label, in pixels
  std::vector<double> at;
  std::vector<std::pair<double, double>> label_at;
};

// A tick's length out of the frame, and of the scale bar's end strokes
// (centred on the bar), in pixels.
inline constexpr double tick_px = 5;
inline constexpr double bar_end_px = 8;

struct Layout {
  Plot plot;
  std::string title;
  std::string place;  // the line under the title
  std::vector<LegendEntry> legend;
  std::vector<LegendPlace> legend_at;
  Axis x_axis;
  Axis y_axis;
  // To scale: the side of each mark class's square, in hundredths of a dot.
  std::array<int, mark_classes> mark_sides = zufra::mark_sides;
  // and the width of its outline, in hundredths of a dot.
  std::array<int, mark_classes> mark_outlines{};
  std::string axis_note;  // where the labels are offsets: from what
  std::int64_t bar_cells = 1;
  std::string bar_text;
  // How far the labels stand off the plot, so that the start's ring or the
  // end's square never covers one.
  double y_labels_gap = 7;
  double x_labels_gap = 18;
  // The baselines of the title and of the line under it.
  double title_baseline = 0;
  double place_baseline = 0;
  // Under the plot: the note's baseline, the scale bar's left end, line
  // height and length, the top of its end strokes, where its text starts,
  // and the offsets note's baseline.
  double footer_top = 0;
  double bar_x = 0;
  double bar_y = 0;
  double bar_px = 0;
  double bar_ends_top = 0;
  double bar_text_x = 0;
  double axis_note_baseline = 0;
  double width = 0;
  double height = 0;
};

// The text that says what the picture covers, its legend, its axes and
// where it all goes.
Layout lay_out(const WalkView& walk, const Scene& scene);

// The texts of the footer's note, and of the path not drawn.
inline constexpr std::string_view axes_note = "y grows upwards, so K turns counter-clockwise";

}  // namespace zufra
