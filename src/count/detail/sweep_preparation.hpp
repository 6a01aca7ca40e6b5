#pragma once
// What the crossing sweep needs before its loop: where each horizontal run's
// columns begin and end among the vertical runs (the ranks of its ends), and
// when each vertical run enters and leaves the sweep (its toggles).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "count/detail/radix_sort.hpp"
#include "count/detail/workspace.hpp"
#include "runs/run.hpp"

namespace zufra::detail {

// The toggles grouped by the horizontal run before which they are due:
// those of run i are runs[ends[i - 1]] .. runs[ends[i] - 1] (from 0 for i
// == 0), each a vertical run's index; one ends[i] a horizontal run. Each
// list owns the array it lies in.
struct GroupedToggles {
  Buffer<std::uint32_t> runs;
  Buffer<std::uint32_t> ends;
};

// The ends of every run of a store sorted by their keys (end_key: end 2i
// is run i's first cell, end 2i + 1 the cell past its last), in one list
// or two: all ends in `firsts` (end_shift 0: a pair's index is its end),
// or the first ends in `firsts` and the ends past the last in `lasts`
// (end_shift 1: a pair's index is its run), both packed or both not. For
// the toggles, a vertical run enters the sweep at its first row and
// leaves it at the row past its last. The lists own the arrays they lie
// in: a moved-from SortedEnds has no pairs.
struct SortedEnds {
  Buffer<std::uint64_t> first_words;
  Buffer<std::uint64_t> last_words;  // empty for one list
  // Where keys are too wide to pack: the firsts' indices, then from
  // store_capacity on the lasts'; else empty.
  Buffer<std::uint32_t> indices;
  std::size_t first_count = 0;
  std::size_t last_count = 0;
  unsigned end_shift = 0;
  // Of both lists, as sort_indices made them.
  std::uint64_t min = 0;
  unsigned shift = 0;
  unsigned unordered_bits = 0;

  SortedPairs firsts() const {
    return {first_words.words().data(), indices.words().data(), min, shift, unordered_bits};
  }
  SortedPairs lasts() const {
    return {last_words.words().data(),
            indices.empty() ? nullptr : indices.words().data() + store_capacity, min, shift,
            unordered_bits};
  }
  // The end of the pair of `firsts` or of `lasts` whose index is `index`.
  std::size_t first_end(std::uint32_t index) const { return std::size_t{index} << end_shift; }
  std::size_t last_end(std::uint32_t index) const { return 2 * std::size_t{index} + 1; }
};

// The way each side of the preparation takes: an index over the other
// store's lines, or a sort of its own ends.
enum class SideWay : std::uint8_t { index, sort };
struct SweepWays {
  SideWay ranks = SideWay::index;
  SideWay toggles = SideWay::index;
  friend auto operator<=>(const SweepWays&, const SweepWays&) = default;
};

// What prepare_sweep made, in workspace arrays that it owns until it is
// destroyed: the ranks' buffer, and the toggles' buffers or loan.
struct SweepPlan {
  // Of horizontal run i: at 2i, how many vertical runs lie in columns left
  // of its first column; at 2i + 1, how many in columns at or left of its
  // last.
  Buffer<std::uint32_t> ranks;
  std::variant<GroupedToggles, SortedEnds> toggles;
  // The ways it took, for tests that reach each against an independent
  // count.
  SweepWays ways;
};

// Makes the ranks and the toggles, each by an index over the other store's
// lines where the queries come near one another or those lines fill their
// range, else by radix sorts, in the arrays of `ws` that the loans take.
// Both stores merged and not empty. Not inlined: only the sweep's loop is
// compiled per instruction set.
[[gnu::noinline]] SweepPlan prepare_sweep(std::span<const HorizontalRun> horizontal,
                                          std::span<const VerticalRun> vertical, Workspace& ws);

}  // namespace zufra::detail
