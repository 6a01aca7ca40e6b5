#include "count/detail/sweep_preparation.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "count/detail/line_index.hpp"
#include "count/detail/neighbours.hpp"
#include "count/detail/sweep_keys.hpp"
#include "count/detail/workspace.hpp"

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

// The ends of every run of `runs`, their keys clamped into `range`, sorted
// in the order `order` asks for (SortedEnds): in one list where their
// pairs pack and there are no grouped toggles beside (`beside_groups`),
// which reads each run once and moves each pair as one word, else in two.
// Takes the arrays of the lists from `ws` and hands them on with the
// lists; the scratch is given back on return.
template <Run R>
SortedEnds sort_ends(std::span<const R> runs, const ClampRange& range, Workspace& ws,
                     bool beside_groups, SortOrder order) {
  const std::size_t n = runs.size();
  if (!beside_groups && pairs_pack(2 * n, range.min, range.max)) {
    Workspace::OneList buffers = ws.take_one_list();
    const SortedPairs all = sort_indices(
        2 * n, [&](std::size_t e) { return range.clamp(end_key(runs, e)); }, range.min, range.max,
        {buffers.words.words(), buffers.scratch.words(), {}, {}}, order);
    return {.first_words = std::move(buffers.words),
            .last_words = {},
            .indices = {},
            .first_count = 2 * n,
            .min = all.min,
            .shift = all.shift,
            .unordered_bits = all.unordered_bits};
  }
  Workspace::TwoLists buffers = ws.take_two_lists(beside_groups);
  const std::span<std::uint32_t> indices = buffers.indices.words();
  const SortedPairs firsts = sort_indices(
      n, [&](std::size_t i) { return range.clamp(end_key(runs, 2 * i)); }, range.min, range.max,
      {buffers.firsts.words(), buffers.scratch.words(), indices.first(store_capacity),
       buffers.index_scratch.words()},
      order);
  const SortedPairs lasts = sort_indices(
      n, [&](std::size_t i) { return range.clamp(end_key(runs, 2 * i + 1)); }, range.min, range.max,
      {buffers.lasts.words(), buffers.scratch.words(), indices.subspan(store_capacity),
       buffers.index_scratch.words()},
      order);
  assert(firsts.packed() == lasts.packed() && firsts.shift == lasts.shift &&
         firsts.unordered_bits == lasts.unordered_bits);
  return {.first_words = std::move(buffers.firsts),
          .last_words = std::move(buffers.lasts),
          .indices = firsts.packed() ? Buffer<std::uint32_t>{} : std::move(buffers.indices),
          .first_count = n,
          .last_count = n,
          .end_shift = 1,
          .min = firsts.min,
          .shift = firsts.shift,
          .unordered_bits = firsts.unordered_bits};
}

// Writes `ranks` for every horizontal run from its ends sorted by their top
// bits: the number of vertical runs whose column is below its first
// column, and the number at most its last, which is the number below
// last + 1. So both ends are one kind of query, answered together by one
// merge with the vertical store; merged by whole keys, two lists in the
// order of their top bits come in that order.
void rank_sorted_ends(std::span<const VerticalRun> vertical, const ClampRange& range,
                      const SortedEnds& ends, std::span<std::uint32_t> ranks) {
  visit_both(ends.firsts(), ends.lasts(), [&](const auto& first_sorted, const auto& last_sorted) {
    constexpr std::uint64_t past = ~std::uint64_t{0};  // above every clamped key
    std::size_t f = 0;
    std::size_t l = 0;
    rank_in_key_order(
        vertical, range, ends.unordered_bits, ends.first_count + ends.last_count,
        [&] {
          // Selected without a branch: which list comes next is a coin toss.
          const std::uint64_t first_key = f < ends.first_count ? first_sorted.key(f) : past;
          const std::uint64_t last_key = l < ends.last_count ? last_sorted.key(l) : past;
          const bool last = last_key < first_key;
          const RankQuery query{
              last ? last_key : first_key,
              last ? ends.last_end(last_sorted.index(l))
                   : ends.first_end(first_sorted.index(f < ends.first_count ? f : 0))};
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
// where it serves, else by a sort of the ends, in the buffers left free
// beside grouped toggles where `grouped`; returns the way it took.
SideWay rank_all_endpoints(std::span<const HorizontalRun> horizontal,
                           std::span<const VerticalRun> vertical, Workspace& ws, bool grouped,
                           std::span<std::uint32_t> ranks) {
  {
    const Loan loan(Area::words_a | Area::words_b);
    LineIndex index;
    if (build_if_serving(index, vertical, horizontal.size(),
                         [&](std::size_t i) { return order_key(horizontal[i].first_column); },
                         {ws.words_a(), ws.words_b()})) {
      rank_ends_by_index(horizontal, index, ranks.data());
      return SideWay::index;
    }
  }
  const ClampRange range = clamp_range(vertical);
  rank_sorted_ends(vertical, range, sort_ends(horizontal, range, ws, grouped, SortOrder::top_bits),
                   ranks);
  return SideWay::sort;
}

// Groups the toggles by the horizontal run before which they are due, a
// group of `events` per horizontal run: a vertical run enters before the
// first horizontal run on or past its first row and leaves before the
// first past its last; an event past the last horizontal run changes
// nothing. A counting sort by position, with the positions kept in
// `positions` (two per vertical run) between its passes.
GroupedToggles group_events_by_index(std::span<const VerticalRun> vertical, std::size_t rows,
                                     const LineIndex& index, std::span<std::uint32_t> positions,
                                     Workspace& ws) {
  GroupedToggles toggles{ws.take_events(), ws.take_event_ends()};
  const std::size_t m = vertical.size();
  rank_ends_by_index(vertical, index, positions.data());
  std::uint32_t* const ends = toggles.ends.words().data();
  std::uint32_t* const events = toggles.runs.words().data();
  std::fill_n(ends, rows, 0);
  for (std::size_t e = 0; e < 2 * m; ++e) {
    if (positions[e] < rows) ++ends[positions[e]];
  }
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < rows; ++i) sum += std::exchange(ends[i], sum);
  for (std::size_t e = 0; e < 2 * m; ++e) {
    if (positions[e] < rows) events[ends[positions[e]]++] = static_cast<std::uint32_t>(e / 2);
  }
  toggles.runs.keep_first(sum);
  toggles.ends.keep_first(rows);
  return toggles;
}

}  // namespace

SweepPlan prepare_sweep(std::span<const HorizontalRun> horizontal,
                        std::span<const VerticalRun> vertical, Workspace& ws) {
  ready(ws, std::max(horizontal.size(), vertical.size()));
  const std::size_t n = horizontal.size();
  const std::size_t m = vertical.size();
  Loan index_loan(Area::words_a | Area::words_b);
  LineIndex index;
  if (build_if_serving(index, horizontal, m,
                       [&](std::size_t j) { return order_key(vertical[j].first_row); },
                       {ws.words_a(), ws.words_b()})) {
    // The events' positions pass through the ranks, so they go first.
    Buffer<std::uint32_t> ranks = ws.take_ranks();
    GroupedToggles toggles = group_events_by_index(vertical, n, index, ranks.words(), ws);
    index_loan.release(Loan::all_areas);
    const SideWay ranks_way = rank_all_endpoints(horizontal, vertical, ws, true, ranks.words());
    ranks.keep_first(2 * n);
    return {std::move(ranks), std::move(toggles), {ranks_way, SideWay::index}};
  }
  index_loan.release(Loan::all_areas);
  // Ranking borrows the word arrays, so it goes before the sorted toggles.
  // The sweep compares toggle rows only with the horizontal store's rows.
  Buffer<std::uint32_t> ranks = ws.take_ranks();
  const SideWay ranks_way = rank_all_endpoints(horizontal, vertical, ws, false, ranks.words());
  ranks.keep_first(2 * n);
  return {std::move(ranks),
          sort_ends(vertical, clamp_range(horizontal), ws, false, SortOrder::full),
          {ranks_way, SideWay::sort}};
}

}  // namespace zufra::detail
