#pragma once
// Working memory of the counting phases, sized for full stores: static
// (about 17.6 MB, 4.8 more for walks too wide to pack a key with an index),
// touched only as far as the runs reach; not reentrant.
//
// The phases run one after another and each leaves nothing behind in the
// arrays it borrows, so they share them:
// - sort_runs: words_a and words_b sort, then three word arrays hold the
//   runs (or their other fields) while the runs are rebuilt, and ranks the
//   place of each run when they are written to their places;
// - the events, when an index of the horizontal rows suits them: the index in
//   words_a and line_buckets; ranks holds each vertical run's two
//   positions while event_ends and events group the runs by them;
// - the endpoint ranks: an index of the vertical columns in words_b and
//   line_buckets, or a sort of both ends of every horizontal run in all
//   four word arrays (sort_ends); ranks receives;
// - the events otherwise (after the ranks): a sort of both ends of every
//   vertical run in all four, which the sweep then reads;
// - the sweep reads the events, the ranks and the active columns.
// The index arrays shadow the word arrays of the same letter, for keys too
// wide to pack.

#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "count/active_columns.hpp"
#include "count/radix_sort.hpp"
#include "platform/huge_pages.hpp"
#include "runs/run.hpp"
#include "runs/run_store.hpp"

namespace zufra::detail {

// The arrays lie so that each kind of walk touches one stretch of them and
// so zeroes as few 2 MB pages as it can: the sorts of both ends of every
// run read words c and d, then a and b; the sweep's small arrays and the
// ranks follow, which every walk touches; then the arrays of the line index
// and the grouped events, which the sort-based way never touches; last the
// index arrays, only for keys too wide to pack.
// Aligned to 2 MB pages, so that its size is a whole number of them and its
// last arrays lie in pages the advice covers, not in 4 KB pages after them.
struct alignas(huge_page_size) Workspace {
  // Word arrays c, d, a and b of store_capacity words each, in one block so
  // that a sort of two words per run can take a and b as one array and c
  // and d as another; likewise the index arrays.
  std::array<std::uint64_t, 4 * store_capacity> words;
  std::array<std::uint64_t, ActiveColumns::words_for(store_capacity)> active_bits;
  std::array<std::uint16_t, ActiveColumns::words_for(store_capacity)> active_word_counts;
  std::array<std::uint16_t, ActiveColumns::blocks_for(store_capacity)> active_block_counts;
  std::array<std::uint32_t, ActiveColumns::group_counts_for(store_capacity)> active_group_counts;
  // Of horizontal run i: at 2i, how many vertical runs lie in columns left
  // of its first column; at 2i + 1, how many in columns at or left of its
  // last.
  std::array<std::uint32_t, 2 * store_capacity> ranks;
  // A LineIndex has at most a bucket per power of two up to its lines.
  std::array<std::uint32_t, (std::size_t{1} << std::bit_width(store_capacity)) + 1> line_buckets;
  std::array<std::uint32_t, store_capacity> event_ends;
  std::array<std::uint32_t, 2 * store_capacity> events;
  std::array<std::uint32_t, 4 * store_capacity> indices;

  std::span<std::uint64_t> words_a() {
    return std::span(words).subspan(2 * store_capacity, store_capacity);
  }
  std::span<std::uint64_t> words_b() {
    return std::span(words).subspan(3 * store_capacity, store_capacity);
  }
  std::span<std::uint64_t> words_c() { return std::span(words).first(store_capacity); }

  // A sort of up to store_capacity pairs into words_a, borrowing words_b.
  SortBuffers sort_into_a() {
    return {words_a(), words_b(), std::span(indices).subspan(2 * store_capacity, store_capacity),
            std::span(indices).subspan(3 * store_capacity, store_capacity)};
  }
  // A sort of up to 2 * store_capacity pairs (two ends of every run) into
  // words_a and words_b, borrowing words_c and words_d.
  SortBuffers sort_ends() {
    return {std::span(words).last(2 * store_capacity), std::span(words).first(2 * store_capacity),
            std::span(indices).last(2 * store_capacity),
            std::span(indices).first(2 * store_capacity)};
  }
  ActiveColumns::Storage active() {
    return {active_bits, active_word_counts, active_block_counts, active_group_counts};
  }
};

// The workspace, for a phase over up to `runs` runs; the first call whose
// arrays will fill 2 MB pages asks for them.
Workspace& workspace(std::size_t runs);

}  // namespace zufra::detail
