#include "count/workspace.hpp"

#include "platform/huge_pages.hpp"

namespace zufra::detail {

namespace {

constinit HugePaged<Workspace> instance;

}  // namespace

Workspace& workspace() { return instance.get(); }

}  // namespace zufra::detail
