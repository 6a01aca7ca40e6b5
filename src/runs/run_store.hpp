#pragma once
// Fixed-capacity stores for the runs of one orientation.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <span>

#include "platform/huge_pages.hpp"
#include "platform/pages_ahead.hpp"
#include "runs/run.hpp"

// Under AddressSanitizer the store's padding is poisoned, so that a write
// past its last run fails there, as one past an array of its own would.
#if defined(__SANITIZE_ADDRESS__)
#define ZUFRA_POISON_PADDING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUFRA_POISON_PADDING 1
#endif
#endif
#ifdef ZUFRA_POISON_PADDING
#include <sanitizer/asan_interface.h>
#endif

namespace zufra {

// Runs one store holds: the format's limit on moves of one orientation.
inline constexpr std::size_t store_capacity = 300'000;

// An array of store_capacity runs and the number in use. Lives in static
// storage (7.2 MB of runs, 10 MB with the padding that keeps the end apart
// from them); never on the stack. Constant-initialised (all zero), so a
// static store costs no page until its runs are written.
template <Run R>
class RunStore {  // NOLINT(clang-analyzer-optin.performance.Padding): see end_
 public:
  // Appends at the end. Precondition: !full(); the tracer checks it at the
  // move, where the fault can name the command (at_limit, make_room).
  void push(const R& run) {
    assert(end_ < store_capacity);
    runs_[end_++] = run;
  }

  std::span<R> runs() { return {runs_.data(), end_}; }
  std::span<const R> runs() const { return {runs_.data(), end_}; }
  std::size_t size() const { return end_; }
  bool empty() const { return end_ == 0; }
  bool full() const { return end_ == store_capacity; }

  // Whether the next push must go through make_room first: when full, and
  // while the store takes 2 MB pages, at the first run that reaches past
  // those faulted so far (PagesAhead). One comparison a run, as a plain
  // full() check is. Once expect() has been called, every push must have
  // been checked by it.
  bool at_limit() const { return end_ == limit_; }
  // At the limit: unless full, lets the page policy fault the next 2 MB
  // page ahead of the runs (or, at the first run, ask for the pages),
  // judged by `verdict`, which both stores of a walk share (RunStores);
  // returns whether a run fits.
  [[gnu::cold]] bool make_room(PageVerdict& verdict) {
    if (full()) return false;
    pages_.grow(block(), verdict);
    limit_ = limit_of_pages();
    return true;
  }

  // Moves the end back, as merging does; the slots beyond it are dead.
  void shrink_to(std::size_t new_end) {
    assert(new_end <= end_);
    end_ = new_end;
  }
  // Empties the store; the pages its runs took stay.
  void clear() {
    end_ = 0;
    limit_ = limit_of_pages();
    poison_padding();
  }

  // A hint, before the first push, that up to `runs` runs may follow: a store
  // that may fill 2 MB pages asks for them at its first run (make_room),
  // so that a walk announcing many commands but making no move touches
  // none. The advice covers the runs up to the end of the object, whose
  // alignment pads them to whole 2 MB pages: a full store's last page
  // (1.2 MB of runs) would otherwise take 300 faults of 4 KB.
  void expect(std::size_t runs) {
    poison_padding();
    if (end_ != 0) return;
    pages_.expect(std::min(runs, store_capacity) * sizeof(R));
    limit_ = limit_of_pages();
  }

 private:
  // The runs and the padding after them up to the end of the object.
  std::span<char> block() {
    auto* const first_run = reinterpret_cast<char*>(runs_.data());
    auto* const block_end = reinterpret_cast<char*>(this) + sizeof *this;
    return {first_run, block_end};
  }
  // The bytes past the last run, which no write may reach.
  void poison_padding() {
#ifdef ZUFRA_POISON_PADDING
    const std::span<char> rest = block().subspan(sizeof runs_);
    ASAN_POISON_MEMORY_REGION(rest.data(), rest.size());
#endif
  }
  // The first run that would reach past what the page policy has ready.
  std::size_t limit_of_pages() const {
    return std::min(store_capacity, pages_.ready() / sizeof(R));
  }

  // The end lies apart from the runs, in a 2 MB block of its own, that is
  // never advised: a walk that writes its end but few runs or none (a walk
  // of turns, announcing millions of commands) then touches one 4 KB page
  // for it, not a 2 MB one.
  std::size_t end_ = 0;
  // The run at which make_room must be called: 0 while the advice waits
  // for the first run (as every field starts, so that the object stays in
  // zero-filled storage), the first run past the faulted pages while 2 MB
  // pages are taken, else store_capacity.
  std::size_t limit_ = 0;
  PagesAhead pages_;
  alignas(huge_page_size) std::array<R, store_capacity> runs_{};
};

// The horizontal and the vertical store of one walk.
struct RunStores {
  RunStore<HorizontalRun> horizontal;
  RunStore<VerticalRun> vertical;
  // What the stores have learnt of 2 MB pages as they filled (each
  // make_room takes it), for the working memory of the count to go on
  // from. After the stores, so that the horizontal one starts the object,
  // as the tracer's loops are tuned for.
  PageVerdict pages;

  void clear() {
    horizontal.clear();
    vertical.clear();
  }
  void expect(std::size_t moves) {
    horizontal.expect(moves);
    vertical.expect(moves);
  }
};

}  // namespace zufra
