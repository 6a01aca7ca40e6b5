#include "count/workspace.hpp"

#include "platform/huge_pages.hpp"

namespace zufra::detail {

namespace {

// Constant-initialised, so that no static initialiser writes its pages
// before the hint.
alignas(huge_page_size) constinit Workspace instance{};
bool advised = false;

}  // namespace

Workspace& workspace(std::size_t runs) {
  // Each phase fills a word array or more.
  if (!advised) {
    advised = advise_huge_pages_if_filled(&instance, sizeof instance, runs * sizeof(std::uint64_t));
  }
  return instance;
}

}  // namespace zufra::detail
