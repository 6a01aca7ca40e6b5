#include "count/workspace.hpp"

#include "platform/huge_pages.hpp"

namespace zufra::detail {

namespace {

// Constant-initialised, so that no static initialiser writes its pages
// before the hint.
alignas(huge_page_size) constinit Workspace instance{};
bool advised = false;

// The end of events, in bytes from the block's start.
std::size_t stretch_end() {
  return static_cast<std::size_t>(reinterpret_cast<const char*>(instance.index_words.data()) -
                                  reinterpret_cast<const char*>(&instance));
}

}  // namespace

Workspace& workspace(std::size_t runs) {
  // Each phase fills a word array or more.
  if (!advised) {
    advised = advise_huge_pages_if_filled(&instance, stretch_end(), runs * sizeof(std::uint64_t));
  }
  return instance;
}

}  // namespace zufra::detail
