#pragma once
// Fixed-capacity stores for the runs of one orientation.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <span>

#include "platform/huge_pages.hpp"
#include "runs/run.hpp"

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
  // at the first run while expect()'s advice is pending. One comparison a
  // run, against a constant as a plain full() check is. Once expect() has
  // been called, every push must have been checked by it.
  bool at_limit() const { return end_ + pending_ == store_capacity; }
  // At the limit: before the first run, asks for the 2 MB pages expect()
  // chose; returns whether a run fits.
  [[gnu::cold]] bool make_room() {
    if (pending_ != 0) {
      auto* const object = reinterpret_cast<unsigned char*>(this);
      auto* const first_run = reinterpret_cast<unsigned char*>(runs_.data());
      advise_huge_pages_timed(first_run,
                              sizeof *this - static_cast<std::size_t>(first_run - object));
      pending_ = 0;
    }
    return !full();
  }

  // Moves the end back, as merging does; the slots beyond it are dead.
  void shrink_to(std::size_t new_end) {
    assert(new_end <= end_);
    end_ = new_end;
  }
  void clear() { end_ = 0; }

  // A hint, before the first push, that up to `runs` runs may follow: a store
  // that may fill 2 MB pages asks for them at its first run (make_room),
  // so that a walk announcing many commands but making no move touches
  // none. The advice covers the runs up to the end of the object, whose
  // alignment pads them to whole 2 MB pages: a full store's last page
  // (1.2 MB of runs) would otherwise take 300 faults of 4 KB.
  void expect(std::size_t runs) {
    const bool fills = std::min(runs, store_capacity) * sizeof(R) >= huge_page_size;
    pending_ = end_ == 0 && fills ? store_capacity : 0;
  }

 private:
  // The end lies apart from the runs, in a 2 MB block of its own, that is
  // never advised: a walk that writes its end but few runs or none (a walk
  // of turns, announcing millions of commands) then touches one 4 KB page
  // for it, not a 2 MB one.
  std::size_t end_ = 0;
  // store_capacity while the advice waits for the first run, else 0 (as
  // every field starts, so that the object stays in zero-filled storage).
  std::size_t pending_ = 0;
  alignas(huge_page_size) std::array<R, store_capacity> runs_{};
};

// The horizontal and the vertical store of one walk.
struct RunStores {
  RunStore<HorizontalRun> horizontal;
  RunStore<VerticalRun> vertical;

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
