#pragma once
// Round numbers for axes and scales: steps of 1, 2 or 5 x 10^k, tick values
// on their multiples, and a compact decimal form.

#include <cstdint>
#include <string>
#include <vector>

namespace zufra {

// The smallest of 1, 2, 5, 10, 20, 50, ... that is at least n; n from 1 to
// 5 x 10^18.
constexpr std::int64_t nice_ceil(std::int64_t n) {
  std::int64_t decade = 1;
  for (;;) {
    for (const std::int64_t m : {1, 2, 5}) {
      if (m * decade >= n) return m * decade;
    }
    decade *= 10;
  }
}

// The multiples of a step within low .. high (inclusive), the step being the
// smallest of 1, 2, 5 x 10^k (at least `min_step`) that leaves at most
// `max_count` of them. low <= high; max_count >= 1; high - low below 2^62.
struct Ticks {
  std::int64_t step = 1;
  std::vector<std::int64_t> values;
};
Ticks ticks_between(std::int64_t low, std::int64_t high, int max_count, std::int64_t min_step = 1);

// `value` in a short form that still tells multiples of `step` apart (step
// >= 1): as it is below a million in magnitude, else as a mantissa and a
// power of ten, the mantissa rounded to the step's digit and without
// trailing zeros: 1300000000000000 in steps of 10^14 is "1.3e15", and
// -535312280339 in steps of 1 is "-5.35312280339e11".
std::string compact_number(std::int64_t value, std::int64_t step = 1);

// `value` as a mantissa and a power of ten whatever its size, as
// compact_number gives it from a million on: 800000 in steps of 100000 is
// "8e5"; 0 is "0".
std::string scientific_number(std::int64_t value, std::int64_t step = 1);

}  // namespace zufra
