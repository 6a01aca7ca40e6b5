#pragma once
// What a dot of a picture drawn to scale says, by fixed classes that mean
// the same in every picture: how many lines of the dot's side its entered
// cells make (its shade), and the share of them that are crossings (the
// size of its mark).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runs/run.hpp"

namespace zufra {

// Shade classes by how many lines of the dot's side its entered cells
// would make, `entered` cells in a dot of `per_dot` x `per_dot` cells of
// which `width` x `height` lie in the picture (0 < entered <= width x
// height, width and height at most per_dot): entered / per_dot in decades,
// so that a line of cells across a dot is one line's worth at any scale and
// wherever the dot lies, a region's edge dots included; the last for every
// cell in the picture entered.
//   0: below 0.1   1: 0.1 to 1   2: 1 to 10   3: 10 to 100   4: 100 or more
//   (each from its lower bound, below its upper)   5: all
// Exact: the products are compared in 128 bits.
inline constexpr std::size_t shade_classes = 6;
std::size_t shade_class(CellCount entered, std::uint64_t per_dot, std::uint64_t width,
                        std::uint64_t height);

// The fill of each shade class, lightest first, in even steps of CIELAB
// from L* 88 to the last, the colour of an entered cell in a picture drawn
// cell by cell (L* 46).
inline constexpr std::array<std::string_view, shade_classes> shade_fills = {
    "#bce2f7", "#a0cbe9", "#84b4db", "#659dcd", "#4387c0", "#0072B2"};
// Each shade class as the legend names it, from its lower bound (included)
// to its upper.
inline constexpr std::array<std::string_view, shade_classes> shade_labels = {
    "below 0.1", "0.1 to 1", "1 to 10", "10 to 100", "100 or more", "all"};

// Mark classes by the share of a dot's entered cells that are crossings,
// `crossings` of `entered` (0 < crossings <= entered):
//   0: below 0.01   1: 0.01 to 0.1   2: 0.1 to 1   3: all
inline constexpr std::size_t mark_classes = 4;
std::size_t mark_class(CellCount crossings, CellCount entered);

// The side of each mark class's square, in hundredths of a dot, as
// designed: the whole dot only when every entered cell is a crossing, and
// each smaller class no larger than the square root of its upper bound,
// but for the least, kept visible.
inline constexpr std::array<int, mark_classes> mark_sides = {18, 30, 60, 100};
// Each mark class as the legend names it.
inline constexpr std::array<std::string_view, mark_classes> mark_labels = {"below 1%", "1% to 10%",
                                                                           "10% to 100%", "all"};

// Marks are at least min_mark_px a side, so that the least shows at 1:1
// over a dot's shade and the path, and those of classes told apart at least
// mark_step_px apart, so that each keyed class shows as a size no other has.
inline constexpr double min_mark_px = 3;
inline constexpr double mark_step_px = 1;
// A mark smaller than its dot is outlined, outside its side, about
// mark_outline_px wide in a colour that stands out from the mark's fill and
// from every shade, so that it shows on light and dark dots alike.
inline constexpr double mark_outline_px = 0.5;
// Without rings, crossings are marked only on dots of at least this many
// pixels a side: a mark of min_mark_px, its outline, and at least a pixel of
// shade on each side; on smaller dots marks would cover the shades.
inline constexpr double min_marked_dot_px = 6;

// The side of each mark class's square, in hundredths of a dot of `dot_px`
// pixels (at least 1), from the least up: as designed, but at least
// min_mark_px and mark_step_px above the class below; a class that would
// then not be mark_step_px below the whole dot takes the side of the class
// below and is keyed with it. The whole dot is the last class's alone, but
// where even the least would not be a step below it: then every class's.
std::array<int, mark_classes> mark_sides_at(double dot_px);

// The width of each mark class's outline, in hundredths of a dot of
// `dot_px` pixels, for marks of `sides` (as mark_sides_at gives them): about
// mark_outline_px, but within the dot, so none covers a neighbour; none for
// the whole dot.
std::array<int, mark_classes> mark_outlines_at(double dot_px,
                                               const std::array<int, mark_classes>& sides);

// The legend's name of classes first .. last keyed as one.
std::string mark_label(std::size_t first, std::size_t last);

}  // namespace zufra
