#pragma once
// The picture of a traced and counted walk, as an SVG document.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "count/memory.hpp"
#include "draw/detail/geometry.hpp"
#include "runs/run.hpp"

namespace zufra {

struct PreparedSweep;

// Everything the picture shows. The runs are merged (as count_walk leaves
// them); `moves` are all the walk's moves, in walk order.
struct WalkView {
  std::string_view name;  // the command file, for the title
  std::span<const HorizontalRun> horizontal;
  std::span<const VerticalRun> vertical;
  std::span<const Move> moves;
  std::uint64_t turn_count = 0;
  unsigned final_heading = 0;
  CellCount count = 0;            // what zufra writes
  CellCount crossings = 0;        // cells deducted as both horizontal and vertical
  std::optional<CellBox> region;  // draw only these cells
  // The working memory the picture's counts sweep in (not null).
  CountMemory* memory = nullptr;
  // The count's sweep over `horizontal` and `vertical` in `memory`, which
  // the picture's counts take where no region clips the walk; or null, for
  // them to prepare their own.
  const PreparedSweep* prepared = nullptr;
};

// A box of at most this many cells each way (start and end included, or the
// region) is drawn cell by cell, at 5 to 40 pixels a cell; a larger one to
// scale, in dots of 1, 2 or 5 x 10^k cells, at most max_dots per side.
inline constexpr std::int64_t max_detailed_cells = 150;
inline constexpr std::int64_t max_dots = 200;
// At most this many vertices of the path are drawn; a path that needs more
// at the picture's resolution, or that would hide too much of the cells
// (see scene.hpp), is named in the legend, not drawn.
inline constexpr std::size_t path_budget = 8000;

// The SVG document of `walk`: a title and a legend of what it shows, the
// drawing in a frame with round ticks on both axes (y upwards, one cell as
// wide as high; one label format per axis), a scale bar of at least 20
// pixels, the path with arrowheads where it runs one way, the start (a
// ring) and the end (a square with an arrow along the final heading, on
// its cell or, where that would cover a crossing, beside it with a leader)
// at a fixed size; the crossings over the path and the start, so that only
// the end's square, which keeps off them, could cover one. The canvas is
// sized from its text (text_width), so that every text lies in it with a
// margin; each legend mark of a crossing class lies in <g
// id="key-crossings-K">, K the last class it keys.
//
// Cell by cell: every entered cell a square, the crossing cells in a second
// colour, grid lines where cells are 8 pixels or more. The squares lie in
// groups within a group whose transform maps the user unit to one cell with
// y growing upwards and whose data-x-low and data-y-low give its lowest
// cell, so a rect's x and y are cells counted from that one, and its width
// and height are cells: <g id="cells"> the entered ones (merged runs, one
// rect each), <g id="crossings"> the crossing ones (a rect for each stretch
// of neighbouring ones on a row).
//
// To scale: each dot shaded by the lines of its side that its entered cells
// make, and each dot that holds crossing cells marked by a square
// for the crossings' share of its entered cells, both by the fixed classes
// of shades.hpp; where few dots hold crossings, each is also ringed. The
// dots of shade class K lie in <path id="dots-K"> in dot units, the marks of
// mark class K in <path id="crossings-K"> in hundredths of a dot (classes
// keyed as one of one side), with row 0 at the top, under a transform to
// pixels.
//
// The document's size is bounded by the picture, not the walk: at most
// max_dots^2 = 40,000 spans of at most 20 bytes ("M199 199h200v1h-200z")
// and as many marks of at most 26 ("M19900 19900h100v100h-100z"), 1.84 MB in
// all; the path at most path_budget vertices of at most 14 bytes, twice
// cell by cell (0.23 MB). Cell by cell, the merged runs of a line of 150
// cells are at most 75 (a gap parts each two), so each store has at most
// 11,250 and the crossing stretches are as many: at most 33,750 rects of
// at most 46 bytes (1.55 MB). The text, ticks, legend, at most 64 rings
// and at most 400 arrowheads of at most 60 bytes take about 30 kilobytes.
std::string draw_walk(const WalkView& walk);

}  // namespace zufra
