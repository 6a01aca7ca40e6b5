#include "count/sort.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>

#include "count/radix_sort.hpp"
#include "count/workspace.hpp"

namespace zufra {
namespace {

using detail::from_order_key;
using detail::order_key;

// Rebuilds a run of either kind from its three fields.
template <Run R>
R make_run(Coordinate line, Coordinate first, Coordinate last) {
  R run{};
  line_of(run) = line;
  first_of(run) = first;
  last_of(run) = last;
  return run;
}

template <Run R>
void radix_sort_runs(std::span<R> runs) {
  const std::size_t n = runs.size();
  assert(n <= store_capacity);
  if (n < 2) return;
  detail::Workspace& ws = detail::workspace();
  const std::span keys(ws.keys_a.data(), n);
  const std::span values(ws.values_a.data(), n);
  const std::span key_scratch(ws.scratch_keys.data(), n);
  const std::span value_scratch(ws.scratch_values.data(), n);

  std::uint64_t line_min = ~std::uint64_t{0};
  std::uint64_t line_max = 0;
  std::uint64_t first_min = ~std::uint64_t{0};
  std::uint64_t first_max = 0;
  for (const R& run : runs) {
    const std::uint64_t line = order_key(line_of(run));
    const std::uint64_t first = order_key(first_of(run));
    line_min = line < line_min ? line : line_min;
    line_max = line > line_max ? line : line_max;
    first_min = first < first_min ? first : first_min;
    first_max = first > first_max ? first : first_max;
  }
  const auto line_bits = static_cast<unsigned>(std::bit_width(line_max - line_min));
  const auto first_bits = static_cast<unsigned>(std::bit_width(first_max - first_min));

  if (line_bits + first_bits < 64) {
    // One key per run, line above first: sorting the keys (with the runs'
    // indices) sorts the runs. radix_sort packs key and index into one word
    // when they fit together.
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t line = order_key(line_of(runs[i])) - line_min;
      const std::uint64_t first = order_key(first_of(runs[i])) - first_min;
      keys[i] = (line << first_bits) | first;
      values[i] = static_cast<std::uint32_t>(i);
    }
    detail::radix_sort(keys, values, key_scratch, value_scratch);
    const std::uint64_t first_mask = (std::uint64_t{1} << first_bits) - 1;
    for (std::size_t k = 0; k < n; ++k) {
      key_scratch[k] = static_cast<std::uint64_t>(last_of(runs[values[k]]));
    }
    for (std::size_t k = 0; k < n; ++k) {
      runs[k] = make_run<R>(from_order_key((keys[k] >> first_bits) + line_min),
                            from_order_key((keys[k] & first_mask) + first_min),
                            static_cast<Coordinate>(key_scratch[k]));
    }
    return;
  }

  // Wide ranges: the runs' indices sorted by line, the runs gathered in that
  // order, then each stretch of runs on one line sorted by first. Walks
  // with wide ranges rarely put many runs on one line, and a line's stretch
  // sorted by comparison keeps the whole O(n log n).
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = order_key(line_of(runs[i]));
    values[i] = static_cast<std::uint32_t>(i);
  }
  detail::radix_sort(keys, values, key_scratch, value_scratch);
  const std::span firsts(ws.keys_b.data(), n);
  for (std::size_t k = 0; k < n; ++k) {
    const R& run = runs[values[k]];
    firsts[k] = static_cast<std::uint64_t>(first_of(run));
    key_scratch[k] = static_cast<std::uint64_t>(last_of(run));
  }
  for (std::size_t k = 0; k < n; ++k) {
    runs[k] = make_run<R>(from_order_key(keys[k]), static_cast<Coordinate>(firsts[k]),
                          static_cast<Coordinate>(key_scratch[k]));
  }
  for (std::size_t begin = 0; begin < n;) {
    std::size_t end = begin + 1;
    while (end < n && keys[end] == keys[begin]) ++end;
    if (end - begin > 1) {
      std::sort(runs.begin() + static_cast<std::ptrdiff_t>(begin),
                runs.begin() + static_cast<std::ptrdiff_t>(end),
                [](const R& a, const R& b) { return first_of(a) < first_of(b); });
    }
    begin = end;
  }
}

}  // namespace

void sort_runs(std::span<HorizontalRun> runs) { radix_sort_runs(runs); }
void sort_runs(std::span<VerticalRun> runs) { radix_sort_runs(runs); }

}  // namespace zufra
