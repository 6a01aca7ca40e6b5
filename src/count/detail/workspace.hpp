#pragma once
// Working memory of the counting phases, sized for full stores: static
// (about 19 MB, of which a walk touches one stretch of at most 12.6 MiB),
// not reentrant. The phases run one after another and share the arrays:
// each takes those it uses as a Loan, and builds with asserts check that
// no array has two holders; what a phase hands on to the next is a Buffer,
// which owns its array and its loan. Which phase holds which array when,
// and the stretch each walk touches, is the memory map in docs/design.md
// ("Who owns the working memory when"); the accessors below hand out each
// array by its role there.

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <span>
#include <utility>

#include "count/detail/active_columns.hpp"
#include "count/detail/radix_sort.hpp"
#include "platform/huge_pages.hpp"
#include "runs/run.hpp"
#include "runs/run_store.hpp"

namespace zufra::detail {

// The arrays of the workspace, as bits of a set.
enum Area : std::uint16_t {
  words_d = 1U << 0,
  words_c = 1U << 1,
  words_a = 1U << 2,
  words_b = 1U << 3,
  ranks_area = 1U << 4,
  event_ends_area = 1U << 5,
  events_area = 1U << 6,
  indices_area = 1U << 7,
  active_area = 1U << 8,
  index_scratch_area = 1U << 9,
};
using Areas = std::uint16_t;

// The arrays one phase holds, from its construction until it is released
// or destroyed. In builds with asserts, taking an array that another loan
// holds fails, and so does using one that no loan holds; elsewhere a loan
// is nothing.
class Loan {
 public:
  explicit Loan([[maybe_unused]] Areas areas);
  Loan(Loan&& other) noexcept;
  Loan& operator=(Loan&&) = delete;
  Loan(const Loan&) = delete;
  Loan& operator=(const Loan&) = delete;
  ~Loan() { release(all_areas); }
  // Gives back those of `areas` that this loan holds.
  void release([[maybe_unused]] Areas areas);
  // Takes over what `other` holds.
  void join([[maybe_unused]] Loan&& other);
  static constexpr Areas all_areas = 0x3FF;

 private:
#ifndef NDEBUG
  Areas areas_ = 0;
#endif
};

#ifndef NDEBUG
// The arrays some loan holds.
inline constinit Areas held_areas = 0;
inline Loan::Loan(Areas areas) : areas_(areas) {
  assert((held_areas & areas) == 0 && "a workspace array has two holders");
  held_areas |= areas;
}
inline Loan::Loan(Loan&& other) noexcept : areas_(std::exchange(other.areas_, 0)) {}
inline void Loan::release(Areas areas) {
  held_areas &= static_cast<Areas>(~(areas_ & areas));
  areas_ &= static_cast<Areas>(~areas);
}
inline void Loan::join(Loan&& other) { areas_ |= std::exchange(other.areas_, 0); }
inline void assert_held(Areas areas) {
  assert((held_areas & areas) == areas && "a workspace array used without a loan");
}
#else
inline Loan::Loan(Areas) {}
inline Loan::Loan(Loan&&) noexcept {}
inline void Loan::release(Areas) {}
inline void Loan::join(Loan&&) {}
inline void assert_held(Areas) {}
#endif

struct Workspace;

// One workspace array in one role, with the loan of it: the only way a
// phase's result holds an array. Made only by the workspace, which takes
// the loan as it carves the array out; it cannot be copied, and a buffer
// moved from is empty and holds nothing, so that its array has one holder
// at a time and is given back with the holder's end.
template <class T>
class Buffer {
 public:
  Buffer() = default;
  Buffer(Buffer&& other) noexcept
      : words_(std::exchange(other.words_, {})), loan_(std::move(other.loan_)) {}
  Buffer& operator=(Buffer&&) = delete;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() = default;

  std::span<T> words() const { return words_; }
  T& operator[](std::size_t i) const { return words_[i]; }
  std::size_t size() const { return words_.size(); }
  bool empty() const { return words_.empty(); }
  // Keeps only the first n words in view; the loan stays whole.
  void keep_first(std::size_t n) { words_ = words_.first(n); }

 private:
  friend struct Workspace;
  Buffer(std::span<T> words, Areas areas) : words_(words), loan_(areas) {}
  std::span<T> words_;
  Loan loan_{0};
};

// Aligned to 2 MB pages, so that the stretches of the memory map start and
// end where their page counts say. Phases reach the arrays through the
// accessors, which check (with asserts) that a loan holds what they hand
// out.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): see pages
struct alignas(huge_page_size) Workspace {
  // The verdict on 2 MB pages that a count of run stores handed on, with
  // what the workspace's own first fault adds; and whether the arrays have
  // been advised (see ready). Apart from the arrays, in a 2 MB block of its
  // own that is never advised, as a run store's end is.
  PageVerdict pages;
  bool advised = false;
  // Word arrays d, c, a and b of store_capacity words each, in one block:
  // a sort of both ends of a store takes a and b as one array and d and c
  // as another, and a run sort places three words a run across c, a and b.
  alignas(huge_page_size) std::array<std::uint64_t, 4 * store_capacity> words;
  std::array<std::uint64_t, ActiveColumns::words_for(store_capacity)> active_bits;
  std::array<std::uint16_t, ActiveColumns::words_for(store_capacity)> active_word_counts;
  std::array<std::uint16_t, ActiveColumns::blocks_for(store_capacity)> active_block_counts;
  std::array<std::uint32_t, ActiveColumns::group_counts_for(store_capacity)> active_group_counts;
  // Two per horizontal run (see the sweep), or a run sort's places.
  std::array<std::uint32_t, 2 * store_capacity> rank_words;
  std::array<std::uint32_t, store_capacity> event_end_words;
  std::array<std::uint32_t, 2 * store_capacity> event_words;
  // Only for the sorts of ends whose keys are too wide to pack beside
  // grouped toggles: last, so that no other walk touches it.
  std::array<std::uint32_t, 3 * store_capacity> index_words;

  std::span<std::uint64_t> words_c() {
    assert_held(Area::words_c);
    return std::span(words).subspan(store_capacity, store_capacity);
  }
  std::span<std::uint64_t> words_a() {
    assert_held(Area::words_a);
    return std::span(words).subspan(2 * store_capacity, store_capacity);
  }
  std::span<std::uint64_t> words_b() {
    assert_held(Area::words_b);
    return std::span(words).last(store_capacity);
  }
  // Words c, a and b, three words for each of store_capacity runs: where a
  // run sort writes the runs in their order.
  std::span<std::uint64_t> placed_runs() {
    assert_held(Area::words_c | Area::words_a | Area::words_b);
    return std::span(words).last(3 * store_capacity);
  }
  std::span<std::uint32_t> ranks() {
    assert_held(Area::ranks_area);
    return rank_words;
  }
  // The arrays that a sweep plan holds, each with its loan: the ranks, and
  // toggles grouped by the index (the events, and where each group ends).
  Buffer<std::uint32_t> take_ranks() { return {rank_words, Area::ranks_area}; }
  Buffer<std::uint32_t> take_events() { return {event_words, Area::events_area}; }
  Buffer<std::uint32_t> take_event_ends() { return {event_end_words, Area::event_ends_area}; }

  // A run sort's sort of up to store_capacity pairs into words_a, borrowing
  // words_b, and (for keys too wide to pack) ranks.
  static constexpr Areas run_sort_areas = Area::words_a | Area::words_b | Area::ranks_area;
  SortBuffers run_sort() {
    assert_held(run_sort_areas);
    return {words_a(), words_b(), ranks().first(store_capacity), ranks().last(store_capacity)};
  }
  // Where sort_ends sorts a store's ends, each array with its loan. All of
  // them in one list: into words a and b as one array, borrowing d and c
  // as another. Else in two lists: the first ends into words a and the
  // ends past the last into words c, both borrowing words b, with their
  // indices (for keys too wide to pack) in the two halves of `indices`,
  // borrowing `index_scratch`: the events and event_ends, or beside
  // toggles grouped by the index, which hold those, two thirds of the
  // index words, borrowing the last. (Beside grouped toggles there is no
  // one list, which would take words d: a 2 MB page more for such a walk.)
  struct OneList {
    Buffer<std::uint64_t> words;
    Buffer<std::uint64_t> scratch;
  };
  struct TwoLists {
    Buffer<std::uint64_t> firsts;
    Buffer<std::uint64_t> lasts;
    Buffer<std::uint64_t> scratch;
    Buffer<std::uint32_t> indices;
    Buffer<std::uint32_t> index_scratch;
  };
  OneList take_one_list() {
    return {{std::span(words).last(2 * store_capacity), Area::words_a | Area::words_b},
            {std::span(words).first(2 * store_capacity), Area::words_d | Area::words_c}};
  }
  TwoLists take_two_lists(bool beside_groups) {
    const std::span<std::uint32_t> index_thirds(index_words);
    return {{std::span(words).subspan(2 * store_capacity, store_capacity), Area::words_a},
            {std::span(words).subspan(store_capacity, store_capacity), Area::words_c},
            {std::span(words).last(store_capacity), Area::words_b},
            beside_groups
                ? Buffer<std::uint32_t>(index_thirds.first(2 * store_capacity), Area::indices_area)
                : Buffer<std::uint32_t>(event_words, Area::events_area),
            beside_groups
                ? Buffer<std::uint32_t>(index_thirds.last(store_capacity), Area::index_scratch_area)
                : Buffer<std::uint32_t>(event_end_words, Area::event_ends_area)};
  }
  ActiveColumns::Storage active() {
    assert_held(Area::active_area);
    return {active_bits, active_word_counts, active_block_counts, active_group_counts};
  }
};

// Before a phase over up to `runs` runs writes `ws`: the first call whose
// arrays will fill 2 MB pages asks for them, for every whole page below
// the end of events (the events' last 0.9 MiB stays in 4 KB pages: a
// stretch from words c would take a seventh 2 MB page for it).
void ready(Workspace& ws, std::size_t runs);

}  // namespace zufra::detail
