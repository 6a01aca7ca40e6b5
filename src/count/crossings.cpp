#include "count/crossings.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "count/active_columns.hpp"
#include "count/line_index.hpp"
#include "count/merge.hpp"
#include "count/radix_sort.hpp"
#include "count/workspace.hpp"
#include "runs/run_store.hpp"

namespace zufra {
namespace detail {
namespace {

// Order keys from one below a merged store's lowest line to one above its
// highest. A key clamped into this range compares with every line of the
// store as the key itself does, so the sorts clamp their keys: they need no
// pass to find their bounds, and no more bits than the store spans.
struct ClampRange {
  std::uint64_t min;
  std::uint64_t max;
  std::uint64_t clamp(std::uint64_t key) const { return std::clamp(key, min, max); }
};

// Coordinates stay below 2^62 in magnitude, so neither bound wraps.
template <Run R>
ClampRange clamp_range(std::span<const R> runs) {
  return {order_key(line_of(runs.front())) - 1, order_key(line_of(runs.back())) + 1};
}

// The key of end `e` of `runs`: end 2i is run i's first cell, end 2i + 1
// one past its last, so that for both the count of lines below the key is
// what a rank needs (lines before the first; lines at or before the last).
// Cells stay below 2^62 in magnitude, so last + 1 does not wrap.
template <Run R>
std::uint64_t end_key(std::span<const R> runs, std::size_t e) {
  const R& run = runs[e / 2];
  return e % 2 == 0 ? order_key(first_of(run)) : order_key(last_of(run)) + 1;
}

// Writes ws.ranks for every horizontal run: the number of vertical runs
// whose column is below its first column, and the number at most its last,
// which is the number below last + 1. So both ends are one kind of query,
// answered together: one sort of all 2n ends (end 2i + 1 the last of run i)
// by their top bits, then one merge with the vertical store, which is in
// column order: `from` walks to the first vertical run of each key's
// stretch (keys sharing those bits), and each key's rank counts on from
// there; a long count turns into a binary search. Borrows all four word
// arrays.
void rank_endpoints(std::span<const HorizontalRun> horizontal,
                    std::span<const VerticalRun> vertical) {
  const std::size_t ends = 2 * horizontal.size();
  Workspace& ws = workspace(ends);
  const ClampRange range = clamp_range(vertical);
  const SortedPairs pairs = sort_indices(
      ends, [&](std::size_t e) { return range.clamp(end_key(horizontal, e)); }, range.min,
      range.max, ws.sort_ends(), SortOrder::top_bits);
  const std::uint64_t stretch_mask = ~((std::uint64_t{1} << pairs.unordered_bits) - 1);
  const auto below = [](const VerticalRun& v, std::uint64_t key) {
    return order_key(v.column) < key;
  };
  pairs.visit([&](const auto& sorted) {
    constexpr std::size_t counted = 8;
    std::size_t from = 0;
    for (std::size_t k = 0; k < ends; ++k) {
      const std::uint64_t key = sorted.key(k);
      const std::uint64_t lowest = ((key - range.min) & stretch_mask) + range.min;
      while (from < vertical.size() && order_key(vertical[from].column) < lowest) ++from;
      std::size_t j = from;
      for (std::size_t step = 0; step < counted && j < vertical.size() && below(vertical[j], key);
           ++step) {
        ++j;
      }
      if (j - from == counted) {
        j = static_cast<std::size_t>(
            std::partition_point(vertical.begin() + static_cast<std::ptrdiff_t>(j), vertical.end(),
                                 [&](const VerticalRun& v) { return below(v, key); }) -
            vertical.begin());
      }
      ws.ranks[sorted.index(k)] = static_cast<std::uint32_t>(j);
    }
  });
}

// The toggles of the sweep: each vertical run toggles as the sweep enters
// its first row and again after its last. Either sorted by the row they
// apply from, both toggles of run j together (2j entering, 2j + 1
// leaving), or (when by_position) grouped by horizontal run in ws.events.
struct Events {
  SortedPairs toggles;
  bool by_position;
};

// Writes ranks[2i] and ranks[2i + 1] for each of `runs` from `index` over
// the other store: the runs there whose line is below its first cell, and
// those whose line is at most its last.
template <Run R>
void rank_ends_by_index(std::span<const R> runs, const LineIndex& index, std::uint32_t* ranks) {
  // The keys end_key gives, spelt out run by run, which compiles to fewer
  // instructions than a loop over the ends through end_key.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ranks[2 * i] = index.rank_below(order_key(first_of(runs[i])));
    ranks[2 * i + 1] = index.rank_below(order_key(last_of(runs[i])) + 1);
  }
}

// Whether queries made in store order mostly land near the one before, as
// a spiral's or a comb's do and a random walk's do not: then an index over
// the other store is read where the last query left it in the cache, and
// beats sorting the queries; otherwise the sorts win. `key(i)` is the i-th
// query, in a range `range` wide; looks at up to 1,024 pairs of neighbours
// spread over the store.
template <class Key>
bool queries_come_near(std::size_t n, Key key, const ClampRange& range) {
  constexpr std::size_t pairs = 1024;
  // Within 1/1024 of the range, or 64 for the small ranges, where the
  // choice costs nothing either way.
  const std::uint64_t near = std::max<std::uint64_t>((range.max - range.min) >> 10, 64);
  const std::size_t looked = std::min(pairs, n - 1);
  std::size_t close = 0;
  for (std::size_t p = 0; p < looked; ++p) {
    const std::size_t i = p * (n - 1) / looked;
    const std::uint64_t a = range.clamp(key(i));
    const std::uint64_t b = range.clamp(key(i + 1));
    close += (a < b ? b - a : a - b) <= near ? 1 : 0;
  }
  return 2 * close >= looked;
}

// Builds `index` over the lines of `runs` for the `n` queries key(0) ..
// key(n-1), made in that order, where they come near one another and the
// index serves them; false where the sorts are the better way.
template <Run R, class Key>
bool build_if_near(LineIndex& index, std::span<const R> runs, std::size_t n, Key key,
                   const LineIndex::Storage& storage) {
  return n > 1 && queries_come_near(n, key, clamp_range(runs)) && index.build(runs, storage);
}

// Writes ws.ranks: by an index over the vertical lines where it serves,
// else by a sort of the endpoints. Borrows the word arrays.
void rank_all_endpoints(std::span<const HorizontalRun> horizontal,
                        std::span<const VerticalRun> vertical, Workspace& ws) {
  LineIndex index;
  if (build_if_near(index, vertical, horizontal.size(),
                    [&](std::size_t i) { return order_key(horizontal[i].first_column); },
                    {ws.words_b(), ws.line_buckets})) {
    rank_ends_by_index(horizontal, index, ws.ranks.data());
    return;
  }
  rank_endpoints(horizontal, vertical);
}

// Groups the events by the horizontal run before which they are due, in
// ws.events, group i ending at ws.event_ends[i]: a vertical run enters
// before the first horizontal run on or past its first row and leaves
// before the first past its last; an event past the last horizontal run
// changes nothing. A counting sort by position, with the positions kept in
// ws.ranks between its passes.
void group_events_by_index(std::span<const VerticalRun> vertical, std::size_t rows,
                           const LineIndex& index, Workspace& ws) {
  const std::size_t m = vertical.size();
  rank_ends_by_index(vertical, index, ws.ranks.data());
  std::uint32_t* const ends = ws.event_ends.data();
  std::fill_n(ends, rows, 0);
  for (std::size_t e = 0; e < 2 * m; ++e) {
    if (ws.ranks[e] < rows) ++ends[ws.ranks[e]];
  }
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < rows; ++i) sum += std::exchange(ends[i], sum);
  for (std::size_t e = 0; e < 2 * m; ++e) {
    if (ws.ranks[e] < rows) ws.events[ends[ws.ranks[e]]++] = static_cast<std::uint32_t>(e / 2);
  }
}

// Everything the sweep needs before its loop: the ranks of the horizontal
// runs' endpoints in ws.ranks, and the events. Not inlined: only the loop
// needs to be compiled per instruction set.
[[gnu::noinline]] Events prepare_sweep(std::span<const HorizontalRun> horizontal,
                                       std::span<const VerticalRun> vertical) {
  Workspace& ws = workspace(std::max(horizontal.size(), vertical.size()));
  LineIndex index;
  if (build_if_near(index, horizontal, vertical.size(),
                    [&](std::size_t j) { return order_key(vertical[j].first_row); },
                    {ws.words_a(), ws.line_buckets})) {
    // The events' positions pass through ws.ranks, so they go first.
    group_events_by_index(vertical, horizontal.size(), index, ws);
    rank_all_endpoints(horizontal, vertical, ws);
    return {.toggles = {}, .by_position = true};
  }
  // Ranking borrows the word arrays, so it goes before the sorted toggles.
  // A run enters at its first row and leaves at the first row past its
  // last: its end keys. The sweep compares toggle rows only with the
  // horizontal store's rows.
  rank_all_endpoints(horizontal, vertical, ws);
  const ClampRange range = clamp_range(horizontal);
  const SortedPairs toggles = sort_indices(
      2 * vertical.size(), [&](std::size_t e) { return range.clamp(end_key(vertical, e)); },
      range.min, range.max, ws.sort_ends());
  return {.toggles = toggles, .by_position = false};
}

// The sweep both entries share. Calls per_run(i, low, high, active) for
// each horizontal run i, in store order, when `active` holds exactly the
// indices of the vertical runs that cover that run's row; [low, high) are
// the indices of the vertical runs within its columns. Merged runs of one
// column are disjoint, so at most one of them is active at a time, and
// active runs stand for distinct columns.
// Precondition: both stores merged. Calls nothing when either is empty.
// Toggles add their counts in vectors of VectorBytes (see CountVectors).
template <std::size_t VectorBytes, class PerRun>
[[gnu::always_inline]] inline void sweep(std::span<const HorizontalRun> horizontal,
                                         std::span<const VerticalRun> vertical, PerRun per_run) {
  assert(horizontal.size() <= store_capacity && vertical.size() <= store_capacity);
  assert(is_merged(horizontal) && is_merged(vertical));
  if (horizontal.empty() || vertical.empty()) return;
  const Events events = prepare_sweep(horizontal, vertical);
  Workspace& ws = workspace(std::max(horizontal.size(), vertical.size()));
  const std::size_t m = vertical.size();

  // Sweep the rows in the horizontal store's order: a vertical run toggles
  // its bit when the sweep reaches its first row and again once it has
  // passed its last, so when a row is queried the bit is on exactly when
  // the run covers that row (an empty run toggles twice). An empty
  // horizontal run has high == low.
  ActiveColumns active(ws.active(), m);
  const auto ranks = [&](std::size_t i) { return std::pair(ws.ranks[2 * i], ws.ranks[2 * i + 1]); };
  if (events.by_position) {
    std::size_t e = 0;
    for (std::size_t i = 0; i < horizontal.size(); ++i) {
      for (const std::size_t end = ws.event_ends[i]; e < end; ++e) {
        active.toggle<VectorBytes>(ws.events[e]);
      }
      const auto [low, high] = ranks(i);
      per_run(i, low, high, std::as_const(active));
    }
    return;
  }
  events.toggles.visit([&](const auto& toggles) {
    std::size_t t = 0;
    for (std::size_t i = 0; i < horizontal.size(); ++i) {
      const std::uint64_t row = order_key(horizontal[i].row);
      while (t < 2 * m && toggles.key(t) <= row) {
        active.toggle<VectorBytes>(toggles.index(t++) / 2);
      }
      const auto [low, high] = ranks(i);
      per_run(i, low, high, std::as_const(active));
    }
  });
}

}  // namespace

// The count of count_crossings, for one instruction set: the sweep and its
// popcounts are inlined, so each variant compiles them with its own.
template <std::size_t VectorBytes>
[[gnu::always_inline]] inline CellCount count_by_sweep(std::span<const HorizontalRun> horizontal,
                                                       std::span<const VerticalRun> vertical) {
  CellCount crossings = 0;
  sweep<VectorBytes>(horizontal, vertical,
                     [&](std::size_t, std::uint32_t low, std::uint32_t high,
                         const ActiveColumns& active) { crossings += active.count(low, high); });
  return crossings;
}

CellCount count_crossings_baseline(std::span<const HorizontalRun> horizontal,
                                   std::span<const VerticalRun> vertical) {
  return count_by_sweep<16>(horizontal, vertical);
}

#if ZUFRA_POPCNT_VARIANT
[[gnu::target("popcnt"), gnu::flatten]] CellCount count_crossings_popcnt(
    std::span<const HorizontalRun> horizontal, std::span<const VerticalRun> vertical) {
  return count_by_sweep<16>(horizontal, vertical);
}

[[gnu::target("avx2,popcnt"), gnu::flatten]] CellCount count_crossings_avx2(
    std::span<const HorizontalRun> horizontal, std::span<const VerticalRun> vertical) {
  return count_by_sweep<32>(horizontal, vertical);
}
#endif

}  // namespace detail

CellCount count_crossings(std::span<const HorizontalRun> horizontal,
                          std::span<const VerticalRun> vertical) {
  // A build for tests may pin the variant (ZUFRA_KERNEL), so that the whole
  // program runs with each.
#if defined(ZUFRA_KERNEL_baseline)
  return detail::count_crossings_baseline(horizontal, vertical);
#elif defined(ZUFRA_KERNEL_popcnt) && ZUFRA_POPCNT_VARIANT
  return detail::count_crossings_popcnt(horizontal, vertical);
#elif defined(ZUFRA_KERNEL_avx2) && ZUFRA_POPCNT_VARIANT
  return detail::count_crossings_avx2(horizontal, vertical);
#else
#if ZUFRA_POPCNT_VARIANT
  // The x86-64 baseline has no popcnt instruction, so std::popcount is a
  // library call there; the processor is asked once.
  static const bool has_popcnt = __builtin_cpu_supports("popcnt");
  // A toggle's counts in one AVX2 vector each, not two SSE2 halves.
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2 && has_popcnt) return detail::count_crossings_avx2(horizontal, vertical);
  if (has_popcnt) return detail::count_crossings_popcnt(horizontal, vertical);
#endif
  return detail::count_crossings_baseline(horizontal, vertical);
#endif
}

std::optional<Coordinate> CrossingRow::next(Coordinate x) const {
  // The first vertical run within the run's columns whose column is at or
  // after x; the active runs from there on are in column order.
  const auto begin = vertical_.begin() + static_cast<std::ptrdiff_t>(low_);
  const auto end = vertical_.begin() + static_cast<std::ptrdiff_t>(high_);
  const auto from = static_cast<std::size_t>(
      std::lower_bound(begin, end, x,
                       [](const VerticalRun& v, Coordinate c) { return v.column < c; }) -
      vertical_.begin());
  if (from >= high_) return std::nullopt;
  const std::size_t found = active_.next_active(from);
  if (found >= high_) return std::nullopt;
  return vertical_[found].column;
}

void for_each_crossing_row(std::span<const HorizontalRun> horizontal,
                           std::span<const VerticalRun> vertical,
                           const std::function<void(const CrossingRow&)>& visit) {
  detail::sweep<16>(horizontal, vertical,
                    [&](std::size_t i, std::uint32_t low, std::uint32_t high,
                        const detail::ActiveColumns& active) {
                      if (low < high)
                        visit(CrossingRow(horizontal[i], vertical, low, high, active));
                    });
}

}  // namespace zufra
