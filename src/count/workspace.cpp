#include "count/workspace.hpp"

#include "runs/huge_pages.hpp"

namespace zufra::detail {

namespace {

alignas(huge_page_size) Workspace instance;

}  // namespace

Workspace& workspace() {
  static const bool advised = [] {
    advise_huge_pages(&instance, sizeof instance);
    return true;
  }();
  static_cast<void>(advised);
  return instance;
}

}  // namespace zufra::detail
