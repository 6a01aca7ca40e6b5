#include "count/sweep_preparation.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "count/line_index.hpp"
#include "count/neighbours.hpp"
#include "count/sweep_keys.hpp"
#include "count/workspace.hpp"

namespace zufra::detail {
namespace {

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
  // Within 1/1024 of the range, or 64 for the small ranges, where the
  // choice costs nothing either way.
  const std::uint64_t near = std::max<std::uint64_t>((range.max - range.min) >> 10, 64);
  const NeighbourSample sample = sample_neighbours(
      n, near, [&](std::size_t i) { return apart(range.clamp(key(i)), range.clamp(key(i + 1))); });
  return 2 * sample.close >= sample.looked;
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

}  // namespace

Events prepare_sweep(std::span<const HorizontalRun> horizontal,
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

}  // namespace zufra::detail
