#include "draw/detail/shades.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace zufra {
namespace {

// The 128-bit product of a and b, as (high, low) words, which compare as
// the product does.
std::pair<std::uint64_t, std::uint64_t> product(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_low = a & 0xFFFFFFFFU;
  const std::uint64_t a_high = a >> 32U;
  const std::uint64_t b_low = b & 0xFFFFFFFFU;
  const std::uint64_t b_high = b >> 32U;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t cross = (low_low >> 32U) + (a_high * b_low & 0xFFFFFFFFU) + a_low * b_high;
  const std::uint64_t high = a_high * b_high + (a_high * b_low >> 32U) + (cross >> 32U);
  return {high, (cross << 32U) | (low_low & 0xFFFFFFFFU)};
}

}  // namespace

std::size_t shade_class(CellCount entered, std::uint64_t per_dot, std::uint64_t width,
                        std::uint64_t height) {
  assert(width <= per_dot && height <= per_dot);
  const auto cells = product(width, height);
  assert(entered > 0 && product(entered, 1) <= cells);
  if (product(entered, 1) == cells) return shade_classes - 1;
  // Class k where entered reaches per_dot x 10^(k - 2), from the top.
  if (product(entered, 1) >= product(per_dot, 100)) return 4;
  if (product(entered, 1) >= product(per_dot, 10)) return 3;
  if (product(entered, 1) >= product(per_dot, 1)) return 2;
  if (product(entered, 10) >= product(per_dot, 1)) return 1;
  return 0;
}

std::size_t mark_class(CellCount crossings, CellCount entered) {
  assert(crossings > 0 && crossings <= entered);
  if (crossings == entered) return mark_classes - 1;
  if (product(crossings, 10) >= product(entered, 1)) return 2;   // a share of 0.1 or more
  if (product(crossings, 100) >= product(entered, 1)) return 1;  // 0.01 or more
  return 0;
}

std::array<int, mark_classes> mark_sides_at(double dot_px) {
  assert(dot_px >= 1);
  const auto hundredths = [&](double px) { return static_cast<int>(std::ceil(100 * px / dot_px)); };
  const int least = std::min(100, hundredths(min_mark_px));
  const int step = hundredths(mark_step_px);
  std::array<int, mark_classes> sides = mark_sides;
  sides[0] = std::max(sides[0], least);
  if (sides[0] > sides.back() - step) {
    sides.fill(sides.back());  // too small a dot for two sizes: every mark the whole dot
    return sides;
  }
  for (std::size_t k = 1; k + 1 < mark_classes; ++k) {
    sides[k] = std::max(sides[k], sides[k - 1] + step);
    if (sides[k] > sides.back() - step) sides[k] = sides[k - 1];
  }
  return sides;
}

std::array<int, mark_classes> mark_outlines_at(double dot_px,
                                               const std::array<int, mark_classes>& sides) {
  assert(dot_px >= 1);
  const int wanted = std::max(1, static_cast<int>(std::lround(100 * mark_outline_px / dot_px)));
  std::array<int, mark_classes> outlines{};
  for (std::size_t k = 0; k < mark_classes; ++k) {
    outlines[k] = std::min(wanted, (100 - sides[k]) / 2);  // the mark's inset: inside the dot
  }
  return outlines;
}

std::string mark_label(std::size_t first, std::size_t last) {
  assert(first <= last && last < mark_classes);
  if (first == last) return std::string(mark_labels[first]);
  // The lower bound of each class, and the upper of each but the last.
  constexpr std::array<std::string_view, mark_classes> from = {"", "1%", "10%", "100%"};
  constexpr std::array<std::string_view, mark_classes - 1> to = {"1%", "10%", "100%"};
  if (last == mark_classes - 1) {
    return first == 0 ? "any share" : std::string(from[first]) + " or more";
  }
  if (first == 0) return "below " + std::string(to[last]);
  return std::string(from[first]) + " to " + std::string(to[last]);
}

}  // namespace zufra
