#pragma once
// The working memory of a count.

#include "count/detail/workspace.hpp"

namespace zufra {

// About 21 MB of zero-filled storage, sized for full stores and touched
// only as far as a walk's runs reach (docs/design.md, "Who owns the
// working memory when"). Owned beside the run stores, in static storage
// (constinit and value-initialised, `{}`, never on the stack), and handed to each count, which
// hands it to its phases in turn; one count at a time.
using CountMemory = detail::Workspace;

}  // namespace zufra
