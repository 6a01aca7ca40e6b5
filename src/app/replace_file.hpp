#pragma once
// Writes a whole file so that a failure never leaves it empty or partial,
// and only where a plain open for writing by the same user would be allowed.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zufra {

// The step at which writing a file failed, and errno.
struct WriteFailure {
  enum class Step : std::uint8_t {
    open,     // the file, or a new one beside it, could not be created or opened
    write,    // a write or the close failed (full disk, size limit, I/O error)
    replace,  // the new file could not be renamed over the old one
  };
  Step step = Step::open;
  int error = 0;
};

// Writes all of `data` to `fd`, retrying short and interrupted writes;
// errno on failure, else 0.
int write_all(int fd, std::string_view data);

// Gives `path` the contents `data`.
//
// The kernel decides first: an existing `path` is opened for writing as it
// stands (symbolic links followed under the kernel's own rules, no creation,
// no truncation), and a refused open is the failure, with nothing changed.
//
// Replaced: a regular file with one link, or a new file. The data goes to an
// unnamed file in the folder of the file that open reached (a hidden
// ".NAME.XXXXXX", at most NAME_MAX bytes, where the file system has no
// unnamed files), which is then renamed over it: a reader sees the earlier
// contents or the new ones, never a missing, empty or partial file, and on
// failure the earlier file stays as it was. The new file gets the old one's
// owner, group, permission bits (less set-user-ID and set-group-ID) and
// extended attributes, POSIX ACLs among them; a new name gets what a plain
// open(path, O_CREAT, 0666) gives.
//
// Written in place, truncated and rewritten through the open that reached it:
// a path that is not a regular file (a FIFO, a device), a file with several
// hard links (so that every name sees the new contents), a dangling symbolic
// link (created as a plain open would), and a file whose replacement would
// not keep all of the above (another owner that cannot be given, attributes
// or file flags that cannot be carried over) or that the folder does not let
// this user replace (a sticky folder, a folder that allows no new file, a
// bind-mounted file). A failure there can leave the file partial.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are held back until it returns: one
// that arrives meanwhile ends the process by its default action only once no
// new file is left under a name of its own.
//
// No fsync: the promise holds for readers, not across a power loss.
std::optional<WriteFailure> replace_file(const char* path, std::string_view data);

}  // namespace zufra
