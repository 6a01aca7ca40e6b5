#pragma once
// Writes a whole file so that a failure never leaves it empty or partial,
// only where a plain create of it by the same user would be allowed, and
// only into the file that create reached.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zufra {

// The step at which writing a file failed, and errno.
struct WriteFailure {
  enum class Step : std::uint8_t {
    open,      // the file, or a new one beside it, could not be created or opened
    write,     // a write or the close failed (full disk, size limit, I/O error)
    replace,   // the new file could not be renamed over the old one
    appeared,  // another file took the new name meanwhile, and was kept
  };
  Step step = Step::open;
  int error = 0;
};

// Writes all of `data` to `fd`, retrying short and interrupted writes;
// errno on failure, else 0.
int write_all(int fd, std::string_view data);

// Gives `path` the contents `data`.
//
// The kernel decides first: an existing `path` is opened as a plain
// open(path, O_WRONLY | O_CREAT) would open it (symbolic links followed under
// the kernel's rules, another user's file or FIFO in a sticky folder refused
// under fs.protected_regular and fs.protected_fifos), but not truncated, and
// a refused open is the failure, with nothing changed. A `path` that names
// nothing is not created by that open: the new file takes the name whole.
//
// Replaced: a regular file whose one name is found in the folder its path
// resolves to (opened as "FOLDER/.", so that a link to it is followed as a
// create follows it), or a new name. The data goes to an unnamed file in
// that folder (a hidden ".NAME.XXXXXX", at most NAME_MAX bytes, where the
// file system has no unnamed files). An old file's name is then exchanged
// with the new file's and the old file removed: a reader sees the earlier
// contents or the new ones, never a missing, empty or partial file, and on
// failure the earlier file stays as it was. What the exchange brings out is
// checked: another file put at the name since the lookup gets it back, and
// the file the open reached is written in place. Where the file system has
// no exchange (FUSE, NFS), a plain rename, which replaces such a file. The
// new file gets what carry_over gives. A new name gets what a plain
// open(path, O_CREAT, 0666) gives, by a link, an exclusive rename or, where
// the file system has none (FUSE, NFS), a link of the hidden name; where it
// has no hard links either, the name is created exclusively and written in
// place. A file that took the name meanwhile is kept (Step::appeared).
//
// Written in place, truncated and rewritten through the descriptor the open
// returned: a path that is not a regular file (a FIFO, a device), a file
// with several names (so that every name sees the new contents) or whose one
// name cannot be shown to lie where the path leads, and a file whose
// replacement would not keep what carry_over keeps or that the folder does
// not let this user replace (a sticky folder, a folder that allows no new
// file, a bind-mounted file). A failure there leaves the file truncated with
// what was written before it. A file that gained a name while it was
// replaced is written in place as well, so that success always means the
// file the open reached holds `data`; an fstat of the old file that fails
// after its name went to the new one (FUSE's hard_remove) is no failure.
//
// Signals: a blocked open and every write stay interruptible. While a new
// file with a hidden name is written, a signal that ends the process by
// default first removes that name (the earlier file stays). Every signal
// that can be held is held only while a hidden name is made and from then
// on to the rename or exchange, which writes no data; one that arrives
// meanwhile takes effect once no such name is left. SIGKILL can leave a
// hidden name: an unnamed file's in the instant before its rename, a named
// one's at any moment of its write.
//
// Takes nothing from the heap but what realpath may take for a path past
// 1 KiB; where that fails, the file is written in place.
//
// No fsync: the promise holds for readers, not across a power loss.
std::optional<WriteFailure> replace_file(const char* path, std::string_view data);

// Makes an allocation that fails end the process at once, without the heap
// or an exception (either of which may be out of reach where the address
// space is nearly full): a new file's hidden name removed, `line` (the
// whole message with its line end, which must outlive the process) written
// to standard error, and ExitStatus::failure.
void end_on_out_of_memory(const char* line);

namespace detail {

// Moments at which a test stands in for another process that changes the
// file system, or for a file system that fails: just after the open, before
// an unnamed file is made, just before a new file's rename, and just before
// the link that gives it a new name where the file system has no exclusive
// rename. A non-zero return at `unnamed` or `linking` is the errno that
// making the unnamed file or the link fails with; elsewhere the return is
// ignored.
enum class ReplaceMoment : std::uint8_t { opened, unnamed, renaming, linking };
inline int (*replace_hook)(ReplaceMoment) = nullptr;

}  // namespace detail
}  // namespace zufra
