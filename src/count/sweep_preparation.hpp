#pragma once
// What the crossing sweep needs before its loop: where each horizontal run's
// columns begin and end among the vertical runs (the ranks of its ends), and
// when each vertical run enters and leaves the sweep (the events).

#include <cstdint>
#include <span>

#include "count/radix_sort.hpp"
#include "runs/run.hpp"

namespace zufra::detail {

// The toggles of the sweep: each vertical run toggles as the sweep enters
// its first row and again after its last. Either (when by_position)
// grouped by horizontal run in ws.events, or sorted by the row they apply
// from: all in `entries` (index e for end e of run e / 2, index_shift 1)
// where the pairs pack, else the entries (index j for run j) apart from
// the exits, both packed or both not.
struct Events {
  SortedPairs entries{};
  std::size_t entry_count = 0;
  SortedPairs exits{};
  std::size_t exit_count = 0;
  unsigned index_shift = 0;
  bool by_position = false;
};

// The ways prepare_sweep can take, and the ones its last call took: for
// tests that check every way against an independent count.
enum class RankWay : std::uint8_t { by_index, joint_sort, apart, apart_beside_events };
enum class EventWay : std::uint8_t { by_position, joint_sort, apart };
struct SweepWays {
  RankWay ranks = RankWay::by_index;
  EventWay events = EventWay::by_position;
};
inline SweepWays last_sweep_ways{};

// Writes the ranks of the horizontal runs' ends in workspace().ranks
// (2i: vertical runs whose column is below run i's first column; 2i + 1:
// those at most its last) and makes the events, each by an index over the
// other store's lines where the queries come near one another, else by
// radix sorts. Both stores merged and not empty. Not inlined: only the
// sweep's loop is compiled per instruction set.
[[gnu::noinline]] Events prepare_sweep(std::span<const HorizontalRun> horizontal,
                                       std::span<const VerticalRun> vertical);

}  // namespace zufra::detail
