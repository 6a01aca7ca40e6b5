#pragma once
// What the crossing sweep needs before its loop: where each horizontal run's
// columns begin and end among the vertical runs (the ranks of its ends), and
// when each vertical run enters and leaves the sweep (its toggles).

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "count/radix_sort.hpp"
#include "count/workspace.hpp"
#include "runs/run.hpp"

namespace zufra::detail {

// The toggles grouped by the horizontal run before which they are due:
// those of run i are runs[ends[i - 1]] .. runs[ends[i] - 1] (from 0 for i
// == 0), each a vertical run's index; one ends[i] a horizontal run.
struct GroupedToggles {
  std::span<const std::uint32_t> runs;
  std::span<const std::uint32_t> ends;
};

// The toggles sorted by the row they apply from: a vertical run toggles at
// its first row and at the first row past its last (its end keys), each
// pair's index an end e of run e >> index_shift. Either every end in
// `entries` (index_shift 1, exits empty), or the first ends in `entries`
// and the ends past the last in `exits` (index_shift 0), both packed or
// both not.
struct SortedToggles {
  SortedPairs entries{};
  std::size_t entry_count = 0;
  SortedPairs exits{};
  std::size_t exit_count = 0;
  unsigned index_shift = 0;
};

// What prepare_sweep made, in workspace arrays that `loan` holds until the
// plan is destroyed.
struct SweepPlan {
  // Of horizontal run i: at 2i, how many vertical runs lie in columns left
  // of its first column; at 2i + 1, how many in columns at or left of its
  // last.
  std::span<const std::uint32_t> ranks;
  std::variant<GroupedToggles, SortedToggles> toggles;
  Loan loan;
};

// The ways prepare_sweep can take, and the ones its last call took: for
// tests that check every way against an independent count.
enum class RankWay : std::uint8_t { by_index, joint_sort, apart };
enum class EventWay : std::uint8_t { by_position, joint_sort, apart };
struct SweepWays {
  RankWay ranks = RankWay::by_index;
  EventWay events = EventWay::by_position;
};
inline SweepWays last_sweep_ways{};

// Makes the ranks and the toggles, each by an index over the other store's
// lines where the queries come near one another or those lines fill their
// range, else by radix sorts. Both stores merged and not empty. Not
// inlined: only the sweep's loop is compiled per instruction set.
[[gnu::noinline]] SweepPlan prepare_sweep(std::span<const HorizontalRun> horizontal,
                                          std::span<const VerticalRun> vertical);

}  // namespace zufra::detail
