#include "count/detail/workspace.hpp"

#include "platform/huge_pages.hpp"

namespace zufra::detail {

namespace {

// The arrays' first byte, and the end of events in bytes from there.
char* arrays(Workspace& ws) { return reinterpret_cast<char*>(ws.words.data()); }
std::size_t stretch_end(Workspace& ws) {
  return static_cast<std::size_t>(
      reinterpret_cast<char*>(ws.event_words.data() + ws.event_words.size()) - arrays(ws));
}

}  // namespace

void ready(Workspace& ws, std::size_t runs) {
  // Each phase fills a word array or more. Every walk's stretch takes the
  // page where words a start, which the first phase is about to write: it
  // is timed as the run stores' pages are (fault_huge_page_timed).
  if (!ws.advised) {
    ws.advised = runs * sizeof(std::uint64_t) >= huge_page_size;
    if (ws.advised) advise_huge_pages(arrays(ws), stretch_end(ws), ws.pages);
    if (ws.advised && !ws.pages.refused) {
      char* const block = arrays(ws);
      const std::size_t words_a = 2 * store_capacity * sizeof(std::uint64_t);
      const bool kept = fault_huge_page_timed(
          block + words_a / huge_page_size * huge_page_size,
          block + stretch_end(ws) / huge_page_size * huge_page_size, ws.pages);
      // Refused: the pages before it too.
      if (!kept) advise_huge_pages(arrays(ws), stretch_end(ws), ws.pages);
    }
  }
}

}  // namespace zufra::detail
