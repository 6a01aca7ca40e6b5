#include "count/detail/workspace.hpp"

#include <cassert>

#include "platform/huge_pages.hpp"

namespace zufra::detail {

namespace {

// Constant-initialised, so that no static initialiser writes its pages
// before the hint.
alignas(huge_page_size) constinit Workspace instance{};
bool advised = false;
// What the run stores handed on, and what the workspace's own page fault
// adds to it.
PageVerdict verdict;

// The end of events, in bytes from the block's start.
std::size_t stretch_end() {
  return static_cast<std::size_t>(
      reinterpret_cast<const char*>(instance.event_words.data() + instance.event_words.size()) -
      reinterpret_cast<const char*>(&instance));
}

}  // namespace

Workspace& workspace() { return instance; }

Workspace& workspace(const PageVerdict& from_stores) {
  verdict = from_stores;
  return instance;
}

void ready([[maybe_unused]] Workspace& ws, std::size_t runs) {
  assert(&ws == &instance);
  // Each phase fills a word array or more. Every walk's stretch takes the
  // page where words a start, which the first phase is about to write: it
  // is timed as the run stores' pages are (fault_huge_page_timed).
  if (!advised) {
    advised = runs * sizeof(std::uint64_t) >= huge_page_size;
    if (advised) advise_huge_pages(&instance, stretch_end(), verdict);
    if (advised && !verdict.refused) {
      auto* const block = reinterpret_cast<char*>(&instance);
      const std::size_t words_a = 2 * store_capacity * sizeof(std::uint64_t);
      const bool kept =
          fault_huge_page_timed(block + words_a / huge_page_size * huge_page_size,
                                block + stretch_end() / huge_page_size * huge_page_size, verdict);
      // Refused: the pages before it too.
      if (!kept) advise_huge_pages(&instance, stretch_end(), verdict);
    }
  }
}

}  // namespace zufra::detail
