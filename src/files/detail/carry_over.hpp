#pragma once
// What a file replaced by a new one keeps of the old: owner, group,
// permission bits, extended attributes (POSIX ACLs among them) and file
// flags.

#include <sys/stat.h>

namespace zufra {

// Gives the new file open as `to` the owner, group, extended attributes and
// permission bits (less set-user-ID and set-group-ID) of the old file open as
// `from`, whose status is `old`. False where one of them cannot be given or
// would be lost: the caller then writes the old file in place instead.
//
// Attributes are those this user can list: `trusted.*` ones, which only a
// privileged user sees, are neither seen nor carried over. Needs no heap;
// uses static buffers, so it is not reentrant.
bool carry_over(int from, const struct stat& old, int to);

}  // namespace zufra
