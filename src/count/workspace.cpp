#include "count/workspace.hpp"

namespace zufra::detail {

Workspace& workspace() {
  static Workspace instance;
  return instance;
}

}  // namespace zufra::detail
