#pragma once
// What a dot of a picture drawn to scale says, by fixed classes that mean
// the same in every picture: the share of its cells entered (its shade),
// and the share of those that are crossings (the size of its mark).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runs/run.hpp"

namespace zufra {

// Shade classes by the share of a dot's cells entered, `entered` of the
// `width` x `height` cells of the dot that lie in the picture (0 < entered
// <= width x height): steps of two decades of share, wide enough for a
// line of cells through a dot of 5e9 x 5e9 cells (2e-10) to have a class
// of its own, and the last for every cell entered.
//   0: below 1e-8   1: 1e-8 to 1e-6   2: 1e-6 to 1e-4   3: 1e-4 to 0.01
//   4: 0.01 to 1 (each from its lower bound, below its upper)   5: all
// Exact: the products are compared in 128 bits.
inline constexpr std::size_t shade_classes = 6;
std::size_t shade_class(CellCount entered, std::uint64_t width, std::uint64_t height);

// The fill of each shade class, lightest first: the last is the colour of
// an entered cell in a picture drawn cell by cell.
inline constexpr std::array<std::string_view, shade_classes> shade_fills = {
    "#c2dded", "#a3cce3", "#80b8d8", "#59a3cd", "#2e8bc0", "#0072B2"};
// Each shade class as the legend names it, from its lower bound (included)
// to its upper.
inline constexpr std::array<std::string_view, shade_classes> shade_labels = {
    "below 1e-8", "1e-8 to 1e-6", "1e-6 to 1e-4", "1e-4 to 0.01", "0.01 to 1", "all"};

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

// Marks are at least min_mark_px a side, and those of classes told apart
// at least mark_step_px apart, so that each keyed class shows as a size no
// other has.
inline constexpr double min_mark_px = 1.5;
inline constexpr double mark_step_px = 1;

// The side of each mark class's square, in hundredths of a dot of `dot_px`
// pixels (at least 1): as designed, but at least min_mark_px; a class whose
// side would not be mark_step_px below the next larger class's takes that
// side and is keyed with it.
std::array<int, mark_classes> mark_sides_at(double dot_px);

// The legend's name of classes first .. last keyed as one.
std::string mark_label(std::size_t first, std::size_t last);

}  // namespace zufra
