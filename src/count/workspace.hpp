#pragma once
// Working memory of the counting phases, sized for full stores: static
// (about 15 MB, 3.6 more for walks too wide to pack a key with an index),
// touched only as far as the runs reach; not reentrant.
//
// The phases run one after another and each leaves nothing behind in the
// arrays it borrows, so they share them:
// - sort_runs: words_a and words_b sort, words_b and words_c then hold the
//   runs' other fields while the runs are rebuilt;
// - the events, when an index of the horizontal rows suits them: the index in
//   words_a and line_buckets; ranks holds each vertical run's two
//   positions while event_ends and events group the runs by them;
// - the endpoint ranks: an index of the vertical columns in words_b and
//   line_buckets, or words_a and words_b sort; ranks receives;
// - the events otherwise (after the ranks): words_a sorts the first rows
//   and words_c the last rows, both with words_b;
// - the sweep reads the events, the ranks and the active columns.
// The index arrays shadow the word arrays of the same letter, for keys too
// wide to pack.

#include <array>
#include <bit>
#include <cstdint>

#include "count/active_columns.hpp"
#include "count/radix_sort.hpp"
#include "runs/run.hpp"
#include "runs/run_store.hpp"

namespace zufra::detail {

// Of a horizontal run: how many vertical runs lie in columns left of its
// first column, and how many in columns at or left of its last.
struct EndpointRanks {
  std::uint32_t low;
  std::uint32_t high;
};

struct Workspace {
  std::array<std::uint64_t, store_capacity> words_a;
  std::array<std::uint64_t, store_capacity> words_b;
  std::array<std::uint64_t, store_capacity> words_c;
  std::array<std::uint32_t, store_capacity> indices_a;
  std::array<std::uint32_t, store_capacity> indices_b;
  std::array<std::uint32_t, store_capacity> indices_c;
  std::array<EndpointRanks, store_capacity> ranks;
  // A LineIndex has at most a bucket per power of two up to its lines.
  std::array<std::uint32_t, (std::size_t{1} << std::bit_width(store_capacity)) + 1> line_buckets;
  std::array<std::uint32_t, store_capacity> event_ends;
  std::array<std::uint32_t, 2 * store_capacity> events;
  std::array<std::uint64_t, ActiveColumns::words_for(store_capacity)> active_bits;
  std::array<std::uint16_t, ActiveColumns::words_for(store_capacity)> active_word_counts;
  std::array<std::uint16_t, ActiveColumns::blocks_for(store_capacity)> active_block_counts;
  std::array<std::uint32_t, ActiveColumns::group_counts_for(store_capacity)> active_group_counts;

  // A sort into words_a, or into words_c, borrowing words_b.
  SortBuffers sort_into_a() { return {words_a, words_b, indices_a, indices_b}; }
  SortBuffers sort_into_c() { return {words_c, words_b, indices_c, indices_b}; }
  ActiveColumns::Storage active() {
    return {active_bits, active_word_counts, active_block_counts, active_group_counts};
  }
};

// The workspace, for a phase over up to `runs` runs; the first call whose
// arrays will fill 2 MB pages asks for them.
Workspace& workspace(std::size_t runs);

}  // namespace zufra::detail
