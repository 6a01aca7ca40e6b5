#pragma once
// Writes a whole file so that a failure never leaves it empty or partial.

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

// Gives `path` the contents `data`. Where `path` is a regular file with one
// link, or does not exist, the data goes to a new file in the same folder
// that is then renamed over it: a reader sees the earlier contents or the new
// ones, never a missing, empty or partial file, and on failure the new file
// is removed and the earlier one stays as it was. The new file takes the old
// one's permission bits (and owner, where allowed), or 0666 less the umask.
// A symbolic link is followed: the file it names is replaced, the link kept.
//
// Written in place, opened with truncation as a plain open would: a path
// that is not a regular file (a FIFO, a device), a regular file with several
// hard links (so that every name sees the new contents), a dangling symbolic
// link, and a folder that allows no new file while the file itself is
// writable. A failure there can leave the file partial.
//
// No fsync: the promise holds for readers, not across a power loss.
std::optional<WriteFailure> replace_file(const char* path, std::string_view data);

}  // namespace zufra
