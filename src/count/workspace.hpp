#pragma once
// Working memory of the counting phases, sized for full stores: static
// (about 15.6 MB, 3.6 more for a rare wide sort), touched only as far as
// the runs reach; not reentrant.
//
// The phases run one after another and each leaves nothing behind in the
// arrays it borrows, so they share them:
// - sort_runs: words a and b sort (with the indices, for keys too wide to
//   pack, in ranks), then words c, a and b hold the runs (or their other
//   fields) while the runs are rebuilt, and ranks the place of each run
//   when they are written to their places;
// - the events, when an index of the horizontal rows suits them: the index
//   in words a and b; ranks holds each vertical run's two positions while
//   event_ends and events group the runs by them;
// - the endpoint ranks: an index of the vertical columns in words a and b;
//   or one sort of both ends of every run into words a and b, borrowing d
//   and c; or, where that sort's pairs do not pack or the events are held,
//   a sort of the first ends into words a and one of the last into c, both
//   borrowing b (indices in events, or in indices while the events are
//   held). ranks receives;
// - the events otherwise (after the ranks): a sort of both ends of every
//   vertical run into words a and b, borrowing d and c, or, where its pairs
//   do not pack, a sort of the first rows into words a and one of the rows
//   past the last into c, both borrowing b (indices in events, borrowing
//   event_ends); the sweep then reads them;
// - the sweep reads the events, the ranks and the active columns.
// So each walk touches one stretch, at capacity: 11.5 MiB from the start
// where the sorts serve (six 2 MB pages), 10.3 MiB from words a where the
// index groups the events (six), and 12.6 MiB from words c where a run
// sort writes the runs to their places or the sorts come apart (six, and
// 0.9 MiB in 4 KB pages: see advise_last_page).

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

// Aligned to 2 MB pages, so that the stretches above start and end where
// their page counts say.
struct alignas(huge_page_size) Workspace {
  // Word arrays d, c, a and b of store_capacity words each, in one block:
  // a sort of two words a run takes a and b as one array and d and c as
  // another, and a run sort places three words a run across c, a and b.
  std::array<std::uint64_t, 4 * store_capacity> words;
  std::array<std::uint64_t, ActiveColumns::words_for(store_capacity)> active_bits;
  std::array<std::uint16_t, ActiveColumns::words_for(store_capacity)> active_word_counts;
  std::array<std::uint16_t, ActiveColumns::blocks_for(store_capacity)> active_block_counts;
  std::array<std::uint32_t, ActiveColumns::group_counts_for(store_capacity)> active_group_counts;
  // Of horizontal run i: at 2i, how many vertical runs lie in columns left
  // of its first column; at 2i + 1, how many in columns at or left of its
  // last.
  std::array<std::uint32_t, 2 * store_capacity> ranks;
  std::array<std::uint32_t, store_capacity> event_ends;
  std::array<std::uint32_t, 2 * store_capacity> events;
  // Only for the sorts of the ranks with keys too wide to pack while the
  // events are held: last, so that no other walk touches it.
  std::array<std::uint32_t, 3 * store_capacity> indices;

  std::span<std::uint64_t> words_c() {
    return std::span(words).subspan(store_capacity, store_capacity);
  }
  std::span<std::uint64_t> words_a() {
    return std::span(words).subspan(2 * store_capacity, store_capacity);
  }
  std::span<std::uint64_t> words_b() { return std::span(words).last(store_capacity); }
  // Words c, a and b, three words for each of store_capacity runs.
  std::span<std::uint64_t> words_cab() { return std::span(words).last(3 * store_capacity); }

  // A sort of up to store_capacity pairs into words_a, borrowing words_b,
  // and (for keys too wide to pack) ranks.
  SortBuffers sort_into_a() {
    return {words_a(), words_b(), std::span(ranks).first(store_capacity),
            std::span(ranks).last(store_capacity)};
  }
  // A sort of up to 2 * store_capacity pairs that pack (two ends of every
  // run) into words a and b, borrowing d and c.
  SortBuffers sort_ends() {
    return {std::span(words).last(2 * store_capacity),
            std::span(words).first(2 * store_capacity),
            {},
            {}};
  }
  // A sort into words_a and then one into words_c, both borrowing words_b,
  // with indices in the two halves of events, borrowing event_ends.
  SortBuffers sort_into_a_before_c() {
    return {words_a(), words_b(), std::span(events).first(store_capacity), event_ends};
  }
  SortBuffers sort_into_c() {
    return {words_c(), words_b(), std::span(events).last(store_capacity), event_ends};
  }
  // The same two sorts while the events are held.
  SortBuffers sort_into_a_beside_events() {
    return {words_a(), words_b(), std::span(indices).first(store_capacity),
            std::span(indices).last(store_capacity)};
  }
  SortBuffers sort_into_c_beside_events() {
    return {words_c(), words_b(), std::span(indices).subspan(store_capacity, store_capacity),
            std::span(indices).last(store_capacity)};
  }
  ActiveColumns::Storage active() {
    return {active_bits, active_word_counts, active_block_counts, active_group_counts};
  }
};

// The workspace, for a phase over up to `runs` runs; the first call whose
// arrays will fill 2 MB pages asks for them, for every whole page below
// the end of events.
Workspace& workspace(std::size_t runs);

// Records that words c were written: the stretch then starts there.
void note_words_c_written();

// Before the events are grouped by position: asks for a 2 MB page for the
// last page the events reach too, unless words c were written. A stretch
// from words a fills it with 2 MB pages, one from words c would take a
// seventh 2 MB page for the events' last 0.9 MiB.
void advise_last_page();

}  // namespace zufra::detail
