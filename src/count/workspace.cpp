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
  if (!advised && runs * sizeof(std::uint64_t) >= huge_page_size) {
    advise_huge_pages(&instance, sizeof instance);
    advised = true;
  }
  return instance;
}

}  // namespace zufra::detail
