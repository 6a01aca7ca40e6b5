#include "count/detail/sort.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>

#include "count/detail/neighbours.hpp"
#include "count/detail/radix_sort.hpp"
#include "count/detail/workspace.hpp"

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

// Rewrites `runs` in the order `sorted` gives: run k keeps the last of the
// run at sorted.index(k), gathered into `lasts` (n free words) first since
// the runs are rewritten in place, and takes its line and first from
// line_first(sorted.key(k)).
template <Run R, class Sorted, class LineFirst>
void rewrite_in_order(std::span<R> runs, const Sorted& sorted, std::uint64_t* lasts,
                      LineFirst line_first) {
  for (std::size_t k = 0; k < runs.size(); ++k) {
    lasts[k] = static_cast<std::uint64_t>(last_of(runs[sorted.index(k)]));
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const auto [line, first] = line_first(sorted.key(k));
    runs[k] = make_run<R>(line, first, static_cast<Coordinate>(lasts[k]));
  }
}

// Whether the runs that `sorted` (an order of n >= 2 runs) puts next to
// each other mostly lie close together in the store, as a walk that
// drifts one way or two lines taken in turn leave them: then reading the
// runs in sorted order stays in the cache. Looks at up to 1,024 neighbours
// spread over the order; close is within 16 runs (six cache lines).
template <class Sorted>
bool comes_in_store_order(const Sorted& sorted, std::size_t n) {
  const detail::NeighbourSample sample = detail::sample_neighbours(
      n, 16, [&](std::size_t k) { return detail::apart(sorted.index(k), sorted.index(k + 1)); });
  return 4 * sample.close >= 3 * sample.looked;
}

// Rewrites `runs` in the order `sorted` gives by reading them in that
// order: for an order that mostly follows the store (comes_in_store_order).
// Borrows words a, b and c; the sorted words in a are dead once their runs
// are read.
template <Run R, class Sorted>
void gather_in_order(std::span<R> runs, const Sorted& sorted, detail::Workspace& ws) {
  std::uint64_t* const lines = ws.words_a().data();
  std::uint64_t* const firsts = ws.words_b().data();
  std::uint64_t* const lasts = ws.words_c().data();
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const R& run = runs[sorted.index(k)];
    lines[k] = static_cast<std::uint64_t>(line_of(run));
    firsts[k] = static_cast<std::uint64_t>(first_of(run));
    lasts[k] = static_cast<std::uint64_t>(last_of(run));
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    runs[k] = make_run<R>(static_cast<Coordinate>(lines[k]), static_cast<Coordinate>(firsts[k]),
                          static_cast<Coordinate>(lasts[k]));
  }
}

// The same for any order, by writing each run where it goes: the runs are
// read in store order and only the writes land at random, which stall the
// processor less than reads at random do. Borrows ws.ranks for the places,
// and words c, a and b (three words a run) for the runs in order.
template <Run R, class Sorted>
void place_in_order(std::span<R> runs, const Sorted& sorted, detail::Workspace& ws) {
  static_assert(sizeof(R) == 3 * sizeof(std::uint64_t));
  std::uint32_t* const place = ws.ranks().data();
  for (std::size_t k = 0; k < runs.size(); ++k) {
    place[sorted.index(k)] = static_cast<std::uint32_t>(k);
  }
  // The sorted words in a are dead once the places are known.
  std::uint64_t* const placed = ws.placed_runs().data();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::memcpy(placed + 3 * std::size_t{place[i]}, &runs[i], sizeof(R));
  }
  std::memcpy(runs.data(), placed, runs.size() * sizeof(R));
}

// Runs of one line, in any order, ordered by first through a radix sort of
// their firsts (a walk can put half its runs on one line). The wide-range
// sort hands it only the stretches that insertion could not finish, of more
// than 32 runs.
template <Run R>
void sort_line_by_first(std::span<R> line, detail::Workspace& ws) {
  const std::size_t n = line.size();
  assert(n > 32);
  std::uint64_t min = ~std::uint64_t{0};
  std::uint64_t max = 0;
  for (const R& run : line) {
    min = std::min(min, order_key(first_of(run)));
    max = std::max(max, order_key(first_of(run)));
  }
  detail::sort_indices(
      n, [&](std::size_t i) { return order_key(first_of(line[i])); }, min, max, ws.run_sort())
      .visit([&](const auto& sorted) {
        const Coordinate at = line_of(line[0]);
        rewrite_in_order(line, sorted, ws.words_b().data(),
                         [&](std::uint64_t key) { return std::pair(at, from_order_key(key)); });
      });
}

// The ranges of a store's lines and firsts, as order keys.
struct RunBounds {
  std::uint64_t line_min = ~std::uint64_t{0};
  std::uint64_t line_max = 0;
  std::uint64_t first_min = ~std::uint64_t{0};
  std::uint64_t first_max = 0;
  unsigned line_bits() const { return static_cast<unsigned>(std::bit_width(line_max - line_min)); }
  unsigned first_bits() const {
    return static_cast<unsigned>(std::bit_width(first_max - first_min));
  }
};

template <Run R>
RunBounds bounds_of(std::span<const R> runs) {
  RunBounds b;
  for (const R& run : runs) {
    const std::uint64_t line = order_key(line_of(run));
    const std::uint64_t first = order_key(first_of(run));
    b.line_min = std::min(line, b.line_min);
    b.line_max = std::max(line, b.line_max);
    b.first_min = std::min(first, b.first_min);
    b.first_max = std::max(first, b.first_max);
  }
  return b;
}

template <Run R>
void radix_sort_runs(std::span<R> runs, detail::Workspace& ws);

// Runs whose line and first fit one 64-bit key together, line above first:
// sorting the indices by it sorts the runs.
template <Run R>
void sort_by_one_key(std::span<R> runs, const RunBounds& b, detail::Workspace& ws) {
  const unsigned first_bits = b.first_bits();
  const std::uint64_t key_max =
      ((b.line_max - b.line_min) << first_bits) | (b.first_max - b.first_min);
  detail::sort_indices(
      runs.size(),
      [&](std::size_t i) {
        return ((order_key(line_of(runs[i])) - b.line_min) << first_bits) |
               (order_key(first_of(runs[i])) - b.first_min);
      },
      0, key_max, ws.run_sort())
      .visit([&](const auto& sorted) {
        const std::uint64_t first_mask = (std::uint64_t{1} << first_bits) - 1;
        rewrite_in_order(runs, sorted, ws.words_b().data(), [&](std::uint64_t key) {
          return std::pair(from_order_key((key >> first_bits) + b.line_min),
                           from_order_key((key & first_mask) + b.first_min));
        });
      });
}

// Wide ranges: the runs put in the order of their lines' top bits (at most
// two passes), then each stretch of runs that share those bits finished by
// insertion, a long one sorted: by first when it is one line, as a walk can
// put half its runs on one, else by a sort of its own, whose lines span at
// most 2^dropped keys, fewer than the store's.
template <Run R>
void sort_by_line_then_stretch(std::span<R> runs, const RunBounds& b, detail::Workspace& ws) {
  const std::size_t n = runs.size();
  const unsigned line_bits = b.line_bits();
  const unsigned dropped =
      line_bits > detail::radix::pass_bits ? line_bits - detail::radix::pass_bits : 0;
  const detail::SortedPairs sorted = detail::sort_indices(
      n, [&](std::size_t i) { return (order_key(line_of(runs[i])) - b.line_min) >> dropped; }, 0,
      (b.line_max - b.line_min) >> dropped, ws.run_sort());
  // A key of at most pass_bits (22) bits and an index of at most 19 always
  // share a word.
  assert(sorted.packed());
  if (comes_in_store_order(sorted.as_packed(), n)) {
    gather_in_order(runs, sorted.as_packed(), ws);
  } else {
    place_in_order(runs, sorted.as_packed(), ws);
  }
  struct Runs {
    std::span<R> runs;
    std::uint64_t line_min;
    unsigned dropped;
    detail::Workspace& ws;

    std::uint64_t top_bits(const R& run) const {
      return (order_key(line_of(run)) - line_min) >> dropped;
    }
    bool out_of_order(std::size_t i) const { return run_precedes(runs[i], runs[i - 1]); }
    R hold(std::size_t i) const { return runs[i]; }
    bool goes_before(const R& held, std::size_t j) const { return run_precedes(held, runs[j]); }
    void move_up(std::size_t j) const { runs[j] = runs[j - 1]; }
    void put(std::size_t j, const R& held) const { runs[j] = held; }
    bool in_stretch(std::size_t k, const R& held) const {
      return top_bits(runs[k]) == top_bits(held);
    }
    void sort_stretch(std::size_t begin, std::size_t end) const {
      const std::span<R> stretch = runs.subspan(begin, end - begin);
      if (std::all_of(stretch.begin(), stretch.end(),
                      [&](const R& r) { return line_of(r) == line_of(stretch.front()); })) {
        sort_line_by_first(stretch, ws);
      } else {
        radix_sort_runs(stretch, ws);
      }
    }
  } items{runs, b.line_min, dropped, ws};
  detail::finish_stretches_by_insertion<32>(n, items);
}

template <Run R>
void radix_sort_runs(std::span<R> runs, detail::Workspace& ws) {
  const std::size_t n = runs.size();
  assert(n <= store_capacity);
  if (n < 2) return;
  // Walks often leave a store in run order already (a straight line, half
  // a comb); on other walks the check stops at the first runs out of order.
  if (std::is_sorted(runs.begin(), runs.end(), run_precedes<R>)) return;
  detail::ready(ws, n);
  const RunBounds b = bounds_of(std::span<const R>(runs));
  if (b.line_bits() + b.first_bits() < 64) {
    sort_by_one_key(runs, b, ws);
  } else {
    sort_by_line_then_stretch(runs, b, ws);
  }
}

// The arrays the run sort borrows, for all of its calls over stretches.
template <Run R>
void sort_store(std::span<R> runs, detail::Workspace& ws) {
  const detail::Loan loan(detail::Area::words_c | detail::Workspace::run_sort_areas);
  radix_sort_runs(runs, ws);
}

}  // namespace

void sort_runs(std::span<HorizontalRun> runs, detail::Workspace& ws) { sort_store(runs, ws); }
void sort_runs(std::span<VerticalRun> runs, detail::Workspace& ws) { sort_store(runs, ws); }

}  // namespace zufra
