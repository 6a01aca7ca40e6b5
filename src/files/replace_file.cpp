#include "files/replace_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "files/carry_over.hpp"

namespace zufra {
namespace {

using Failure = std::optional<WriteFailure>;
using Step = WriteFailure::Step;

Failure failed(Step step, int error) { return WriteFailure{step, error}; }

// What a test makes of `moment`: an errno to fail there with, else 0.
int at(detail::ReplaceMoment moment) {
  return detail::replace_hook != nullptr ? detail::replace_hook(moment) : 0;
}

// Holds back every signal that can be held, from construction to
// destruction; one that arrived meanwhile is delivered when the earlier mask
// comes back. A fault of this process's own (SIGSEGV, SIGBUS) is still
// delivered at once by the kernel.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &earlier_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &earlier_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t earlier_{};
};

// An owned descriptor; -1 for none.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now: errno of a failed close (an I/O error reported late), else 0.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Truncates a regular file and writes `data` through `fd`, which the caller
// opened for writing; a FIFO or a device just gets the data.
Failure write_in_place(Descriptor& fd, bool regular, std::string_view data) {
  if (regular && ::ftruncate(fd.get(), 0) != 0) return failed(Step::write, errno);
  if (const int error = write_all(fd.get(), data); error != 0) return failed(Step::write, error);
  if (const int error = fd.close(); error != 0) return failed(Step::write, error);
  return std::nullopt;
}

// Errors by which a folder refuses this user a new file or a rename, where a
// write in place may still be allowed.
bool refused(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == EXDEV;
}

// Errors by which a file system or kernel says it has no unnamed files.
bool no_unnamed_files(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A hidden name beside `name` for a new file: "." NAME "." and six random
// letters or digits, NAME cut so that the whole fits in NAME_MAX bytes.
std::string temporary_name(std::string_view name) {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr std::size_t suffix = 6;
  unsigned char random[suffix] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // No entropy yet: names need only differ, not be unguessable, since the
    // file is created exclusively.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto mixed = static_cast<unsigned long long>(now.tv_nsec) ^
                 (static_cast<unsigned long long>(::getpid()) << 32U);
    for (unsigned char& byte : random) {
      byte = static_cast<unsigned char>(mixed);
      mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
      mixed ^= mixed >> 29U;
    }
  }
  std::string temp = ".";
  temp += name.substr(0, NAME_MAX - 2 - suffix);
  temp += '.';
  for (const unsigned char byte : random) temp += letters[byte % (sizeof letters - 1)];
  return temp;
}

// A name in a folder: the folder, open, and the last component.
struct Place {
  Descriptor folder;
  std::string name;
};

// Opens the folder of `path` and keeps its last component; false where it
// cannot be opened (errno set).
bool open_place(std::string_view path, Place& place) {
  const std::size_t slash = path.rfind('/');
  std::string folder = ".";
  if (slash != std::string_view::npos)
    folder = slash == 0 ? "/" : std::string(path.substr(0, slash));
  place.name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  place.folder.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return place.folder.get() >= 0;
}

// Finds where the file open as `fd` has its one name: in the folder that
// `path`, every link resolved, leads to, under the same last name. False
// where that entry is another file, or the file has another name too: the
// path may have been changed since the open, and a rename there would not
// reach the file the open reached.
bool locate(const char* path, int fd, Place& place) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
  if (!real || !open_place(real.get(), place)) return false;
  struct stat entry {};
  struct stat file {};
  return ::fstatat(place.folder.get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &file) == 0 && entry.st_dev == file.st_dev && entry.st_ino == file.st_ino &&
         file.st_nlink == 1;
}

// A new file in a folder. While it has a name of its own (a temporary name,
// until it is renamed or removed), every signal is held, so that none can
// end the process and leave that name behind.
class NewFile {
 public:
  explicit NewFile(int folder) : folder_(folder) {}
  ~NewFile() { drop_name(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the file without a name, with permission bits `mode` (less the
  // umask); errno on failure, else 0.
  int create_unnamed(mode_t mode) {
    if (const int error = at(detail::ReplaceMoment::unnamed); error != 0) return error;
    fd_.reset(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    return fd_.get() >= 0 ? 0 : errno;
  }

  // Creates the file under a temporary name beside `name`; errno on
  // failure, else 0.
  int create_named(std::string_view name, mode_t mode) {
    return take_a_temporary_name(name, [&](const std::string& temp) {
      fd_.reset(::openat(folder_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                         mode));
      return fd_.get() >= 0 ? 0 : errno;
    });
  }

  int fd() const { return fd_.get(); }

  // Writes `data` and collects the errors that a file system reports late
  // (NFS, at a close) by closing a duplicate, which flushes as the last close
  // would, so that the file keeps its descriptor until it is renamed.
  int write(std::string_view data) const {
    if (const int error = write_all(fd_.get(), data); error != 0) return error;
    const int copy = ::dup(fd_.get());
    if (copy < 0) return errno;
    return ::close(copy) == 0 || errno == EINTR ? 0 : errno;
  }

  // Gives an unnamed file a temporary name beside `name`; errno on failure.
  int take_temporary_name(std::string_view name) {
    return take_a_temporary_name(name, [&](const std::string& temp) { return link_as(temp); });
  }

  // Renames the file over `name`; errno on failure, else 0.
  int rename_over(const std::string& name) {
    at(detail::ReplaceMoment::renaming);
    if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) return errno;
    renamed();
    return 0;
  }

  // Gives the file the name `name` where no file has it: EEXIST where one
  // has, which is kept.
  int take_new_name(const std::string& name) {
    if (name_.empty()) return link_as(name);
    at(detail::ReplaceMoment::renaming);
    if (::renameat2(folder_, name_.c_str(), folder_, name.c_str(), RENAME_NOREPLACE) == 0) {
      renamed();
      return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // No such rename on this file system: a link, which fails where the name
    // exists, and the temporary name removed.
    if (::linkat(folder_, name_.c_str(), folder_, name.c_str(), 0) != 0) return errno;
    drop_name();
    return 0;
  }

 private:
  // Links the unnamed file as `name`; errno on failure, else 0.
  int link_as(const std::string& name) const {
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd_.get());
    if (::linkat(AT_FDCWD, own, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    return ::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
  }

  // Holds every signal, then gives the file the first free temporary name
  // beside `name` that `take(temp)` takes (0, else errno; EEXIST tries
  // another), releasing the signals where none was taken.
  template <class Take>
  int take_a_temporary_name(std::string_view name, Take take) {
    held_.emplace();
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      std::string temp = temporary_name(name);
      error = take(temp);
      if (error == 0) {
        name_ = std::move(temp);
        return 0;
      }
    }
    held_.reset();
    return error;
  }

  void renamed() {
    name_.clear();
    held_.reset();
  }

  void drop_name() {
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    renamed();
  }

  int folder_;
  Descriptor fd_;
  std::string name_;  // the temporary name, while the file has one
  std::optional<HeldSignals> held_;
};

// What an attempt came to: done (with a failure, or none), refused where
// writing in place may still serve, or not possible this way.
struct Attempt {
  enum class Kind : std::uint8_t { done, refused, unsupported };
  Kind kind = Kind::done;
  Failure failure;
};

Attempt done(Failure failure = std::nullopt) { return {Attempt::Kind::done, failure}; }
Attempt refusal() { return {Attempt::Kind::refused, std::nullopt}; }
Attempt unsupported() { return {Attempt::Kind::unsupported, std::nullopt}; }

// The end of a replacement: the new file renamed over the old one's name.
Attempt rename_over(NewFile& file, const std::string& name) {
  if (const int error = file.rename_over(name); error != 0) {
    return refused(error) ? refusal() : done(failed(Step::replace, error));
  }
  return done();
}

// Replaces the old file (open as `old_fd`, status `old`) at `place` through
// an unnamed file, which takes a temporary name only once it is complete.
Attempt replace_through_unnamed(const Place& place, int old_fd, const struct stat& old,
                                std::string_view data) {
  NewFile file(place.folder.get());
  // The copy starts private and gets the old bits once it holds the data.
  if (const int error = file.create_unnamed(0600); error != 0) {
    if (no_unnamed_files(error)) return unsupported();
    return refused(error) ? refusal() : done(failed(Step::open, error));
  }
  if (!carry_over(old_fd, old, file.fd())) return refusal();
  if (const int error = file.write(data); error != 0) return done(failed(Step::write, error));
  // Where an unnamed file cannot be linked (no /proc, say), a named one.
  if (const int error = file.take_temporary_name(place.name); error != 0) {
    return error == EEXIST ? done(failed(Step::open, error)) : unsupported();
  }
  return rename_over(file, place.name);
}

// The same through a file that has a temporary name from its creation on.
Attempt replace_through_named(const Place& place, int old_fd, const struct stat& old,
                              std::string_view data) {
  NewFile file(place.folder.get());
  if (const int error = file.create_named(place.name, 0600); error != 0) {
    return refused(error) ? refusal() : done(failed(Step::open, error));
  }
  if (!carry_over(old_fd, old, file.fd())) return refusal();
  if (const int error = file.write(data); error != 0) return done(failed(Step::write, error));
  return rename_over(file, place.name);
}

// Gives the name at `place`, which named nothing, a new file with `data`
// through an unnamed file, which takes the name once complete.
Attempt create_through_unnamed(const Place& place, std::string_view data) {
  NewFile file(place.folder.get());
  if (const int error = file.create_unnamed(0666); error != 0) {
    return no_unnamed_files(error) ? unsupported() : done(failed(Step::open, error));
  }
  if (const int error = file.write(data); error != 0) return done(failed(Step::write, error));
  if (const int error = file.take_new_name(place.name); error != 0) {
    return error == EEXIST ? done(failed(Step::appeared, error)) : unsupported();
  }
  return done();
}

// The same through a file that has a temporary name from its creation on.
Failure create_through_named(const Place& place, std::string_view data) {
  NewFile file(place.folder.get());
  if (const int error = file.create_named(place.name, 0666); error != 0) {
    return failed(Step::open, error);
  }
  if (const int error = file.write(data); error != 0) return failed(Step::write, error);
  if (const int error = file.take_new_name(place.name); error != 0) {
    return failed(error == EEXIST ? Step::appeared : Step::replace, error);
  }
  return std::nullopt;
}

}  // namespace

int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::optional<WriteFailure> replace_file(const char* path, std::string_view data) {
  struct stat status {};
  if (::lstat(path, &status) != 0) {
    if (errno != ENOENT) return failed(Step::open, errno);
    Place place;
    if (!open_place(path, place)) return failed(Step::open, errno);
    if (place.name.empty()) return failed(Step::open, EISDIR);
    const Attempt unnamed = create_through_unnamed(place, data);
    if (unnamed.kind != Attempt::Kind::unsupported) return unnamed.failure;
    return create_through_named(place, data);
  }
  // Without O_TRUNC, so that the earlier contents stay until replaced; a
  // dangling link's file is created here, as a plain open creates it.
  Descriptor old(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (old.get() < 0) return failed(Step::open, errno);
  at(detail::ReplaceMoment::opened);
  if (::fstat(old.get(), &status) != 0) return failed(Step::open, errno);
  const bool regular = S_ISREG(status.st_mode);
  Place place;
  if (regular && locate(path, old.get(), place)) {
    Attempt attempt = replace_through_unnamed(place, old.get(), status, data);
    if (attempt.kind == Attempt::Kind::unsupported) {
      attempt = replace_through_named(place, old.get(), status, data);
    }
    if (attempt.kind == Attempt::Kind::done) {
      if (attempt.failure) return attempt.failure;
      // The old file gave its one name to the new one, unless it gained
      // another name meanwhile: that one gets the data in place too.
      struct stat now {};
      if (::fstat(old.get(), &now) == 0 && now.st_nlink == 0) return std::nullopt;
    }
  }
  return write_in_place(old, regular, data);
}

}  // namespace zufra
