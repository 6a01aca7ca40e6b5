#include "count/sweep_preparation.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "count/line_index.hpp"
#include "count/neighbours.hpp"
#include "count/sweep_keys.hpp"
#include "count/workspace.hpp"

namespace zufra::detail {
namespace {

// A key and the slot of the ranks that its rank goes to.
struct RankQuery {
  std::uint64_t key;
  std::size_t slot;
};

// Writes ranks[slot] for each of `count` queries that next() gives in
// the order of their keys' bits above the low `unordered_bits`: the number
// of vertical runs whose column is below the key. One merge with the
// vertical store, which is in column order: `from` walks to the first
// vertical run of each key's stretch (keys sharing those bits), and each
// key's rank counts on from there; a long count turns into a binary search.
template <class Next>
void rank_in_key_order(std::span<const VerticalRun> vertical, const ClampRange& range,
                       unsigned unordered_bits, std::size_t count, Next next,
                       std::span<std::uint32_t> ranks) {
  const std::uint64_t stretch_mask = ~((std::uint64_t{1} << unordered_bits) - 1);
  const auto below = [](const VerticalRun& v, std::uint64_t key) {
    return order_key(v.column) < key;
  };
  constexpr std::size_t counted = 8;
  std::size_t from = 0;
  for (std::size_t q = 0; q < count; ++q) {
    const RankQuery query = next();
    const std::uint64_t key = query.key;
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
    ranks[query.slot] = static_cast<std::uint32_t>(j);
  }
}

// Writes `ranks` for every horizontal run: the number of vertical runs
// whose column is below its first column, and the number at most its last,
// which is the number below last + 1. So both ends are one kind of query,
// answered together: one sort of all 2n ends (end 2i + 1 the last of run i)
// by their top bits, then one merge with the vertical store. Borrows all
// four word arrays; the pairs pack.
void rank_endpoints(std::span<const HorizontalRun> horizontal,
                    std::span<const VerticalRun> vertical, const ClampRange& range, Workspace& ws,
                    std::span<std::uint32_t> ranks) {
  const Loan loan(Workspace::all_ends_areas);
  const std::size_t ends = 2 * horizontal.size();
  const SortedPairs pairs = sort_indices(
      ends, [&](std::size_t e) { return range.clamp(end_key(horizontal, e)); }, range.min,
      range.max, ws.sort_of_all_ends(), SortOrder::top_bits);
  assert(pairs.packed());
  const PackedPairs sorted = pairs.as_packed();
  std::size_t k = 0;
  rank_in_key_order(
      vertical, range, pairs.unordered_bits, ends,
      [&] {
        const RankQuery query{sorted.key(k), sorted.index(k)};
        ++k;
        return query;
      },
      ranks);
}

// The same with the first ends and the last ends sorted apart (into words a
// and c, borrowing b), for pairs that do not pack or beside grouped
// toggles: three word arrays, and indices in `firsts` and `lasts`. Merged by
// whole keys, two lists in the order of their top bits come in that order.
void rank_endpoints_apart(std::span<const HorizontalRun> horizontal,
                          std::span<const VerticalRun> vertical, const ClampRange& range,
                          const SortBuffers& firsts, const SortBuffers& lasts,
                          std::span<std::uint32_t> ranks) {
  const std::size_t n = horizontal.size();
  const SortedPairs first_ends = sort_indices(
      n, [&](std::size_t i) { return range.clamp(end_key(horizontal, 2 * i)); }, range.min,
      range.max, firsts, SortOrder::top_bits);
  const SortedPairs last_ends = sort_indices(
      n, [&](std::size_t i) { return range.clamp(end_key(horizontal, 2 * i + 1)); }, range.min,
      range.max, lasts, SortOrder::top_bits);
  visit_both(first_ends, last_ends, [&](const auto& first_sorted, const auto& last_sorted) {
    constexpr std::uint64_t past = ~std::uint64_t{0};  // above every clamped key
    std::size_t f = 0;
    std::size_t l = 0;
    rank_in_key_order(
        vertical, range, first_ends.unordered_bits, 2 * n,
        [&] {
          // Selected without a branch: which list comes next is a coin toss.
          const std::uint64_t first_key = f < n ? first_sorted.key(f) : past;
          const std::uint64_t last_key = l < n ? last_sorted.key(l) : past;
          const bool last = last_key < first_key;
          const RankQuery query{last ? last_key : first_key,
                                last ? 2 * std::size_t{last_sorted.index(l)} + 1
                                     : 2 * std::size_t{first_sorted.index(f < n ? f : 0)}};
          f += last ? 0 : 1;
          l += last ? 1 : 0;
          return query;
        },
        ranks);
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
// key(n-1), made in that order, where it serves them better than sorts:
// where they come near one another, or, wherever they land, where the
// lines fill their range (a staircase's rows), which would leave the sorts
// buckets of one size, laid out a power of two apart, whose writes meet in
// the same cache sets. False where the sorts are the better way.
template <Run R, class Key>
bool build_if_serving(LineIndex& index, std::span<const R> runs, std::size_t n, Key key,
                      const LineIndex::Storage& storage) {
  if (n <= 1) return false;
  return queries_come_near(n, key, clamp_range(runs)) ? index.build(runs, storage)
                                                      : index.build(runs, storage, true);
}

// Writes `ranks`: by an index over the vertical lines in words a and b
// where it serves, else by sorts of the endpoints: together where their
// pairs pack and the toggles are not grouped, else apart. (Grouped toggles
// leave words d and c untouched, and a sort apart of pairs that pack keeps
// d so: one 2 MB page fewer.)
void rank_all_endpoints(std::span<const HorizontalRun> horizontal,
                        std::span<const VerticalRun> vertical, Workspace& ws, bool grouped,
                        std::span<std::uint32_t> ranks) {
  {
    const Loan loan(Area::words_a | Area::words_b);
    LineIndex index;
    if (build_if_serving(index, vertical, horizontal.size(),
                         [&](std::size_t i) { return order_key(horizontal[i].first_column); },
                         {ws.words_a(), ws.words_b()})) {
      rank_ends_by_index(horizontal, index, ranks.data());
      last_sweep_ways.ranks = RankWay::by_index;
      return;
    }
  }
  const ClampRange range = clamp_range(vertical);
  if (!grouped && pairs_pack(2 * horizontal.size(), range.min, range.max)) {
    last_sweep_ways.ranks = RankWay::joint_sort;
    rank_endpoints(horizontal, vertical, range, ws, ranks);
  } else {
    last_sweep_ways.ranks = RankWay::apart;
    const Loan loan(Workspace::apart_areas(grouped));
    const Workspace::ApartSorts sorts = ws.sorts_apart(grouped);
    rank_endpoints_apart(horizontal, vertical, range, sorts.first, sorts.second, ranks);
  }
}

// Groups the toggles by the horizontal run before which they are due, in
// ws.events(), group i ending at ws.event_ends()[i]: a vertical run enters
// before the first horizontal run on or past its first row and leaves
// before the first past its last; an event past the last horizontal run
// changes nothing. A counting sort by position, with the positions kept in
// ws.ranks() between its passes.
GroupedToggles group_events_by_index(std::span<const VerticalRun> vertical, std::size_t rows,
                                     const LineIndex& index, Workspace& ws) {
  const std::size_t m = vertical.size();
  const std::uint32_t* const positions = ws.ranks().data();
  rank_ends_by_index(vertical, index, ws.ranks().data());
  std::uint32_t* const ends = ws.event_ends().data();
  std::uint32_t* const events = ws.events().data();
  std::fill_n(ends, rows, 0);
  for (std::size_t e = 0; e < 2 * m; ++e) {
    if (positions[e] < rows) ++ends[positions[e]];
  }
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < rows; ++i) sum += std::exchange(ends[i], sum);
  for (std::size_t e = 0; e < 2 * m; ++e) {
    if (positions[e] < rows) events[ends[positions[e]]++] = static_cast<std::uint32_t>(e / 2);
  }
  return {std::span<const std::uint32_t>(events, sum), std::span<const std::uint32_t>(ends, rows)};
}

}  // namespace

SweepPlan prepare_sweep(std::span<const HorizontalRun> horizontal,
                        std::span<const VerticalRun> vertical) {
  Workspace& ws = workspace(std::max(horizontal.size(), vertical.size()));
  const std::size_t n = horizontal.size();
  const std::size_t m = vertical.size();
  Loan index_loan(Area::words_a | Area::words_b);
  LineIndex index;
  if (build_if_serving(index, horizontal, m,
                       [&](std::size_t j) { return order_key(vertical[j].first_row); },
                       {ws.words_a(), ws.words_b()})) {
    // The events' positions pass through the ranks, so they go first.
    Loan held(Area::ranks_area | Area::event_ends_area | Area::events_area);
    const GroupedToggles toggles = group_events_by_index(vertical, n, index, ws);
    index_loan.release(Loan::all_areas);
    rank_all_endpoints(horizontal, vertical, ws, true, ws.ranks());
    last_sweep_ways.events = EventWay::by_position;
    return {ws.ranks().first(2 * n), toggles, std::move(held)};
  }
  index_loan.release(Loan::all_areas);
  // Ranking borrows the word arrays, so it goes before the sorted toggles.
  // The sweep compares toggle rows only with the horizontal store's rows.
  Loan held(Area::ranks_area);
  rank_all_endpoints(horizontal, vertical, ws, false, ws.ranks());
  const std::span<const std::uint32_t> ranks = ws.ranks().first(2 * n);
  const ClampRange range = clamp_range(horizontal);
  if (pairs_pack(2 * m, range.min, range.max)) {
    Loan sorting(Workspace::all_ends_areas);
    const SortedPairs toggles = sort_indices(
        2 * m, [&](std::size_t e) { return range.clamp(end_key(vertical, e)); }, range.min,
        range.max, ws.sort_of_all_ends());
    sorting.release(Area::words_d | Area::words_c);
    held.join(std::move(sorting));
    last_sweep_ways.events = EventWay::joint_sort;
    return {ranks, SortedToggles{.entries = toggles, .entry_count = 2 * m, .index_shift = 1},
            std::move(held)};
  }
  Loan sorting(Workspace::apart_areas(false));
  const Workspace::ApartSorts sorts = ws.sorts_apart(false);
  const SortedPairs entries = sort_indices(
      m, [&](std::size_t j) { return range.clamp(end_key(vertical, 2 * j)); }, range.min, range.max,
      sorts.first);
  const SortedPairs exits = sort_indices(
      m, [&](std::size_t j) { return range.clamp(end_key(vertical, 2 * j + 1)); }, range.min,
      range.max, sorts.second);
  sorting.release(Area::words_b | Area::event_ends_area);
  held.join(std::move(sorting));
  last_sweep_ways.events = EventWay::apart;
  return {ranks,
          SortedToggles{.entries = entries, .entry_count = m, .exits = exits, .exit_count = m},
          std::move(held)};
}

}  // namespace zufra::detail
