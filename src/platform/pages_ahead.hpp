#pragma once
// The page policy of a static block written from its start onward, in
// order, as a run store is: 2 MB pages asked for at the first write where
// the block is expected to fill one, then faulted one at a time just ahead
// of the writes, each timed, so that a slow page leaves the rest to 4 KB
// pages (PageVerdict).

#include <cstddef>
#include <limits>
#include <span>

#include "platform/huge_pages.hpp"

namespace zufra {

class PagesAhead {
 public:
  // Writes from the block's start need no call of grow below this many
  // bytes: none until the first grow (unless expect() said the block will
  // not fill a page), then those of the 2 MB pages faulted while they are
  // taken, else every byte (no_limit).
  std::size_t ready() const {
    if (!started_) return declined_ ? no_limit : 0;
    return advised_ ? faulted_ : no_limit;
  }
  static constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();

  // A hint, before the first grow, that up to `bytes` may be written:
  // fewer than a 2 MB page leave the block to 4 KB pages without a call.
  void expect(std::size_t bytes) {
    if (!started_) declined_ = bytes < huge_page_size;
  }

  // At ready(), with more of `block` to write: the first call advises the
  // block for 2 MB pages (against them once `verdict` refuses them); each
  // call while they are taken faults the next one, timed, which may refuse
  // them for the rest of the block and, through `verdict`, for later ones.
  [[gnu::cold]] void grow(std::span<char> block, PageVerdict& verdict) {
    if (!started_) {
      started_ = true;
      advised_ = !advise_huge_pages(block.data(), block.size(), verdict).empty();
    }
    if (advised_ && faulted_ < block.size()) {
      advised_ =
          fault_huge_page_timed(block.data() + faulted_, block.data() + block.size(), verdict);
      faulted_ += huge_page_size;
    }
  }

 private:
  // All false and zero to start with, so that a block's owner can stay in
  // zero-filled storage.
  bool started_ = false;     // grow has been called
  bool declined_ = false;    // expect() said the block will not fill a page
  bool advised_ = false;     // 2 MB pages asked for and still taken
  std::size_t faulted_ = 0;  // bytes from the start in 2 MB pages faulted
};

}  // namespace zufra
