/*
 * Picks round, evenly spaced tick values for a range and turns integers into short text. A step
 * found by ticks_between can be passed to compact_number, which then keeps just enough digits to
 * tell neighbouring ticks apart. Large values go on to scientific_number, which works in integers
 * throughout, so no floating-point error enters.
 */
#include "draw/detail/ticks.hpp"

#include <cassert>
#include <cstdlib>

namespace zufra {
namespace {

// floor(log10(n)) for n >= 1.
int decimal_exponent(std::uint64_t n) {
  int exponent = 0;
  for (; n >= 10; n /= 10) ++exponent;
  return exponent;
}

// The first multiple of `step` at or above `value` (step > 0).
std::int64_t multiple_at_or_above(std::int64_t value, std::int64_t step) {
  const std::int64_t remainder = value % step;
  if (remainder == 0) return value;
  // The remainder takes the sign of value: with step 5, 7 leaves 2 and gives 10, while -7 leaves
  // -2 and gives -5.
  return remainder > 0 ? value - remainder + step : value - remainder;
}

}  // namespace

Ticks ticks_between(std::int64_t low, std::int64_t high, int max_count, std::int64_t min_step) {
  assert(low <= high && max_count >= 1 && min_step >= 1);
  const auto span = static_cast<std::uint64_t>(high - low);
  Ticks ticks;
  ticks.step = nice_ceil(min_step);
  // Multiples of s in a span of w cells: at most w / s + 1.
  while (span / static_cast<std::uint64_t>(ticks.step) + 1 >
         static_cast<std::uint64_t>(max_count)) {
    // Adding one moves on to the next round step. For 3 .. 47 and at most 5 ticks, steps 1, 2 and
    // 5 allow 45, 23 and 9; step 10 allows 5 and yields 10, 20, 30, 40.
    ticks.step = nice_ceil(ticks.step + 1);
  }
  for (std::int64_t v = multiple_at_or_above(low, ticks.step); v <= high; v += ticks.step) {
    ticks.values.push_back(v);
    // Leaves before v += step could overflow when high is near the 64-bit maximum.
    if (high - v < ticks.step) break;
  }
  return ticks;
}

std::string compact_number(std::int64_t value, std::int64_t step) {
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return magnitude < 1'000'000 ? std::to_string(value) : scientific_number(value, step);
}

std::string scientific_number(std::int64_t value, std::int64_t step) {
  assert(step >= 1);
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (magnitude == 0) return "0";
  const int exponent = decimal_exponent(magnitude);
  const int decimals = std::max(0, exponent - decimal_exponent(static_cast<std::uint64_t>(step)));
  // The mantissa's digits: magnitude / 10^(exponent - decimals), rounded.
  std::uint64_t unit = 1;
  for (int i = 0; i < exponent - decimals; ++i) unit *= 10;
  std::uint64_t digits =
      magnitude / unit + (magnitude % unit >= (unit + 1) / 2 && unit > 1 ? 1 : 0);
  int shown_exponent = exponent;
  std::string text = std::to_string(digits);
  // 9960000 in steps of 100000 rounds from 99.6 to 100, one digit too many, and becomes 1e7.
  if (text.size() > static_cast<std::size_t>(decimals) + 1) {  // rounded up to a new decade
    ++shown_exponent;
    text.pop_back();
  }
  std::string mantissa = text.substr(0, 1);
  std::string fraction = text.substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) mantissa += "." + fraction;
  return (value < 0 ? "-" : "") + mantissa + "e" + std::to_string(shown_exponent);
}

}  // namespace zufra
