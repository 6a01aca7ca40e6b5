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

#include "draw/scene.hpp"
#include "draw/ticks.hpp"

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

// The drawing's pixels, from the plot's top left corner (y down): the
// squares' size, the path's widths and whether it is drawn, its
// arrowheads, and the end's square.
struct Plot {
  DotFrame frame;  // the scene's
  double square_px = 1;
  double path_width = 1;    // pixels
  double casing_width = 0;  // pixels, 0 for none
  PathShown path = PathShown::none;
  std::vector<Arrow> arrows;
  // The centre of the end's square, and the way from its cell when it
  // stands beside the cell so as not to cover a crossing there.
  Arrow end_at{};
  bool end_beside = false;

  // The pixel centre of cell (x, y) and of square (c, r).
  double centre_x(Coordinate x) const;
  double centre_y(Coordinate y) const;
  double square_x(std::int64_t c) const { return (static_cast<double>(c) + 0.5) * square_px; }
  double square_y(std::int64_t r) const {
    return (static_cast<double>(frame.rows - 1 - r) + 0.5) * square_px;
  }
  double plot_width() const { return static_cast<double>(frame.columns) * square_px; }
  double plot_height() const { return static_cast<double>(frame.rows) * square_px; }
  // How far crossing rings reach beyond a dot's centre.
  double ring_radius() const { return std::max(7.0, square_px); }
};

// A legend entry: its mark (none for a text alone), and what it says.
struct LegendEntry {
  enum class Mark : std::uint8_t { none, shade, crossing, mark, ring, path, start, end } mark;
  std::size_t shade_or_mark = 0;  // the class, for shade and mark
  std::string text;
  // The mark's width in pixels, and the entry's with its text.
  double mark_width() const;
  double width() const;
};

// One axis: the ticks, their labels in one format, and the value the
// labels count from where they are offsets (far from the origin).
struct Axis {
  Ticks ticks;
  std::vector<std::string> labels;
  std::optional<std::int64_t> base;
  double widest = 0;  // the widest label, in pixels
};

struct Layout {
  Plot plot;
  std::string title;
  std::string place;  // the line under the title
  std::vector<LegendEntry> legend;
  std::vector<std::pair<double, double>> legend_at;  // each entry's x and baseline
  Axis x_axis;
  Axis y_axis;
  // To scale: the side of each mark class's square, in hundredths of a dot.
  std::array<int, mark_classes> mark_sides = zufra::mark_sides;
  std::string axis_note;  // where the labels are offsets: from what
  std::int64_t bar_cells = 1;
  std::string bar_text;
  double plot_left = 0;
  double plot_top = 0;
  // How far the labels stand off the plot, so that the start's ring or the
  // end's square never covers one.
  double y_labels_gap = 7;
  double x_labels_gap = 18;
  // The baselines of the title and of the line under it.
  double title_baseline = 0;
  double place_baseline = 0;
  // Under the plot: the note's baseline, the scale bar's left end, line
  // height and length, where its text starts, and the offsets note's
  // baseline.
  double footer_top = 0;
  double bar_x = 0;
  double bar_y = 0;
  double bar_px = 0;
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
