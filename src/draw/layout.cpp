#include "draw/layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "draw/text_width.hpp"

namespace zufra {
namespace {

constexpr double name_width = 320;  // at most, in the line under the title
constexpr double legend_line = 17;  // baseline to baseline
constexpr double min_bar_px = 20;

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
std::vector<Group> legend_groups(const Scene& scene, const std::array<int, mark_classes>& sides) {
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
    if (!scene.crossing_dots.empty()) {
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
  switch (scene.path) {
    case PathShown::drawn:
      walk.push_back({Mark::path, 0, scene.arrows.empty() ? "path" : "path, arrows along it"});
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
std::array<double, 4> marks_overhang(const Scene& scene) {
  std::array<double, 4> overhang{};
  const auto reach = [&](double x, double y, double extent) {
    overhang[0] = std::max(overhang[0], extent - x);
    overhang[1] = std::max(overhang[1], x + extent - scene.plot_width());
    overhang[2] = std::max(overhang[2], extent - y);
    overhang[3] = std::max(overhang[3], y + extent - scene.plot_height());
  };
  if (scene.start_shown) reach(scene.centre_x(0), scene.centre_y(0), start_radius + 2.25);
  if (scene.end_shown) {
    reach(scene.end_at.x, scene.end_at.y, end_half_side + end_casing / 2);
  }
  return overhang;
}

}  // namespace

double LegendEntry::mark_width() const {
  switch (mark) {
    case Mark::none:
      return 0;
    case Mark::path:
      return 26;
    default:
      return 12;
  }
}

double LegendEntry::width() const {
  return mark_width() + (mark == Mark::none ? 0 : 5) + text_width(text, text_size);
}

Layout lay_out(const WalkView& walk, const Scene& scene) {
  Layout layout;
  layout.title = "count " + std::to_string(walk.count) + ": " +
                 plural(walk.moves.size(), "move", "moves") + ", " +
                 plural(walk.turn_count, "turn", "turns") + ", " +
                 plural(walk.crossings, "crossing", "crossings") + " deducted";
  layout.place = place_text(walk, scene);
  if (!scene.detailed) layout.mark_sides = mark_sides_at(scene.square_px);
  const std::vector<Group> groups = legend_groups(scene, layout.mark_sides);

  const DotFrame& frame = scene.frame;
  const double cell_px = scene.square_px / static_cast<double>(frame.per_dot);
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
  while (static_cast<double>(nice_ceil(layout.bar_cells + 1)) * cell_px <= scene.plot_width() / 4) {
    layout.bar_cells = nice_ceil(layout.bar_cells + 1);
  }
  layout.bar_text = compact_number(layout.bar_cells) + (layout.bar_cells == 1 ? " cell" : " cells");

  const auto [left_over, right_over, top_over, bottom_over] = marks_overhang(scene);
  layout.y_labels_gap = std::max(7.0, left_over + 3);
  layout.x_labels_gap = 18 + std::max(0.0, bottom_over - 6);
  layout.plot_left = margin + std::max({layout.y_axis.widest + layout.y_labels_gap + 3,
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
  layout.width = std::ceil(
      std::max({layout.plot_left + scene.plot_width() +
                    std::max(layout.x_axis.widest / 2, right_over) + margin,
                margin + header_width + margin, margin + legend_width + margin,
                layout.plot_left + footer_width + margin,
                layout.plot_left + text_width(layout.axis_note, text_size) + margin, 360.0}));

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
      layout.legend_at.emplace_back(x, baseline);
      x += e.width() + entry_gap;
    }
    x += 8;  // groups a little further apart than their entries
  }
  layout.plot_top = baseline + 18 + std::max(0.0, top_over - 6);
  const double bottom = layout.plot_top + scene.plot_height();
  layout.footer_top = bottom + layout.x_labels_gap + 21;
  layout.bar_x = layout.plot_left + bar_from;
  layout.bar_y = layout.footer_top - 4;  // the bar's line, through the note's middle
  layout.bar_text_x = layout.bar_x + layout.bar_px + bar_text_gap;
  layout.axis_note_baseline = layout.footer_top + legend_line;
  layout.height = std::ceil(layout.footer_top + 10 + (layout.axis_note.empty() ? 0 : legend_line));
  return layout;
}

}  // namespace zufra
