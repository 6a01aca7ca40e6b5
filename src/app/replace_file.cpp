#include "app/replace_file.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace zufra {
namespace {

using Failure = std::optional<WriteFailure>;

Failure failure(WriteFailure::Step step, int error) { return WriteFailure{step, error}; }

// Holds back the signals by which a user or a session asks a process to end,
// from construction to destruction; one that arrived meanwhile is delivered
// when the earlier mask comes back.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &earlier_);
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
Failure write_through(Descriptor& fd, bool regular, std::string_view data) {
  if (regular && ::ftruncate(fd.get(), 0) != 0) return failure(WriteFailure::Step::write, errno);
  if (const int error = write_all(fd.get(), data); error != 0) {
    return failure(WriteFailure::Step::write, error);
  }
  if (const int error = fd.close(); error != 0) return failure(WriteFailure::Step::write, error);
  return std::nullopt;
}

// Errors by which a folder refuses this user a new file or a rename, where a
// write in place may still be allowed.
bool refused(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == EXDEV;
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

// A file the folder's path resolution reached: the folder, open, and the
// name in it.
struct Place {
  Descriptor folder;
  std::string name;
};

// Opens the folder of `path` and keeps its last name; false where it cannot
// be opened (errno set).
bool open_place(std::string_view path, Place& place) {
  const std::size_t slash = path.rfind('/');
  std::string folder = ".";
  if (slash != std::string_view::npos)
    folder = slash == 0 ? "/" : std::string(path.substr(0, slash));
  place.name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  place.folder.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return place.folder.get() >= 0;
}

// Where the file `reached` (which an open of `path` reached) lies: false
// where it cannot be found, or no longer lies there.
bool locate(const char* path, const struct stat& reached, Place& place) {
  std::string where = path;
  struct stat status {};
  if (::lstat(path, &status) != 0) return false;
  if (S_ISLNK(status.st_mode)) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
    if (!real) return false;
    where = real.get();
  }
  if (!open_place(where, place)) return false;
  return ::fstatat(place.folder.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         status.st_dev == reached.st_dev && status.st_ino == reached.st_ino;
}

// The value of extended attribute `name` of `fd`; false on failure.
bool attribute_value(int fd, const char* name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// The names of `fd`'s extended attributes, each ended by a NUL (none where
// the file system keeps none); false on failure.
bool attribute_names(int fd, std::string& names) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      names.clear();
      return errno == ENOTSUP;
    }
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

bool listed(std::string_view names, std::string_view name) {
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    if (names.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

// Gives `to` exactly the extended attributes of `from` (POSIX ACLs are
// attributes too): those it lacks removed (a default ACL of the folder, say),
// the others set to `from`'s values. False where one cannot be read or set.
bool copy_attributes(int from, int to) {
  std::string from_names;
  std::string to_names;
  if (!attribute_names(from, from_names) || !attribute_names(to, to_names)) return false;
  for (std::size_t at = 0; at < to_names.size(); at = to_names.find('\0', at) + 1) {
    const char* name = to_names.c_str() + at;
    if (!listed(from_names, name) && ::fremovexattr(to, name) != 0) return false;
  }
  std::string value;
  std::string present;
  for (std::size_t at = 0; at < from_names.size(); at = from_names.find('\0', at) + 1) {
    const char* name = from_names.c_str() + at;
    if (!attribute_value(from, name, value)) return false;
    // A value the new file already has (a security label, say) is left alone,
    // since setting it may need a privilege that keeping it does not.
    if (listed(to_names, name) && attribute_value(to, name, present) && present == value) continue;
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// Whether `to` has the file flags (chattr's) of `from` that a user may set;
// a file system without them leaves both at none.
bool same_flags(int from, int to) {
  int from_flags = 0;
  int to_flags = 0;
  ::ioctl(from, FS_IOC_GETFLAGS, &from_flags);
  ::ioctl(to, FS_IOC_GETFLAGS, &to_flags);
  return ((static_cast<unsigned>(from_flags) ^ static_cast<unsigned>(to_flags)) &
          static_cast<unsigned>(FS_FL_USER_MODIFIABLE)) == 0;
}

// Gives the new file `to` the owner, group, attributes and permission bits of
// the old one, `from`; false where one of them cannot be carried over.
bool carry_over(int from, const struct stat& old, int to) {
  struct stat fresh {};
  if (::fstat(to, &fresh) != 0) return false;
  if ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
      ::fchown(to, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // The bits last, so that they set an ACL's mask as the old file has it.
  return copy_attributes(from, to) && same_flags(from, to) &&
         ::fchmod(to, old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) == 0;
}

// A file being made in a folder: unnamed until it is linked, or under a
// temporary name; removed on destruction unless kept.
class NewFile {
 public:
  explicit NewFile(int folder) : folder_(folder) {}
  ~NewFile() {
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the file with permission bits `mode` (less the umask, as any
  // new file): unnamed where `unnamed`, else under a temporary name beside
  // `name`. errno on failure, else 0.
  int create(bool unnamed, std::string_view name, mode_t mode) {
    if (unnamed) {
      fd_.reset(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
      return fd_.get() >= 0 ? 0 : errno;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = temporary_name(name);
      fd_.reset(::openat(folder_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                         mode));
      if (fd_.get() >= 0) {
        name_ = std::move(temp);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  // Gives an unnamed file the name `name`; errno on failure, else 0.
  int link_as(const std::string& name) {
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd_.get());
    if (::linkat(AT_FDCWD, own, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        ::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) {
      return 0;
    }
    return errno;
  }

  // Gives an unnamed file a temporary name beside `name`; errno on failure.
  int link_temporary(std::string_view name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = temporary_name(name);
      const int error = link_as(temp);
      if (error == 0) name_ = std::move(temp);
      if (error != EEXIST) return error;
    }
    return EEXIST;
  }

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  // What the last close would report (a close of a duplicate flushes as
  // that one does): errno, else 0.
  int flush() const {
    const int copy = ::dup(fd_.get());
    if (copy < 0) return errno;
    return ::close(copy) == 0 || errno == EINTR ? 0 : errno;
  }
  int close() { return fd_.close(); }
  void keep() { name_.clear(); }

 private:
  int folder_;
  Descriptor fd_;
  std::string name_;  // the temporary name, while the file has one
};

// What an attempt to replace came to: done (with a failure, or none), or
// refused where writing in place may still be allowed.
struct Attempt {
  bool refused = false;
  Failure failure;
};

constexpr Attempt done(Failure failure = std::nullopt) { return {false, failure}; }
constexpr Attempt refusal() { return {true, std::nullopt}; }

// Writes `data` to a new file in `place`'s folder and renames it over
// `place.name`: the old file `old` (open as `old_fd`) with its metadata, or
// a new name when `old` is null.
Attempt replace_at(const Place& place, const struct stat* old, int old_fd, std::string_view data) {
  for (const bool unnamed : {true, false}) {
    NewFile file(place.folder.get());
    // An old file's copy starts private and gets the old bits once written
    // to; a new name gets what a plain create gives.
    if (const int error = file.create(unnamed, place.name, old != nullptr ? 0600 : 0666);
        error != 0) {
      // No unnamed files on this file system (or kernel).
      if (unnamed && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) continue;
      if (old != nullptr && refused(error)) return refusal();
      return done(failure(WriteFailure::Step::open, error));
    }
    if (old != nullptr && !carry_over(old_fd, *old, file.fd())) return refusal();
    if (const int error = write_all(file.fd(), data); error != 0) {
      return done(failure(WriteFailure::Step::write, error));
    }
    // Errors that a file system reports late (NFS, at a close) come before
    // the file takes a name, so that the unnamed file is closed only after
    // its rename and between its link and its rename nothing else happens.
    if (const int error = file.flush(); error != 0) {
      return done(failure(WriteFailure::Step::write, error));
    }
    if (unnamed) {
      // A new name needs no temporary one: linking creates it or fails.
      const int error = old == nullptr ? file.link_as(place.name) : file.link_temporary(place.name);
      if (error == EEXIST && old == nullptr) return done(failure(WriteFailure::Step::open, error));
      if (error != 0) continue;  // no link for unnamed files here: a named one then
      if (old == nullptr) return done();
    } else if (const int error = file.close(); error != 0) {
      return done(failure(WriteFailure::Step::write, error));
    }
    if (::renameat(place.folder.get(), file.name().c_str(), place.folder.get(),
                   place.name.c_str()) != 0) {
      const int error = errno;
      if (old != nullptr && refused(error)) return refusal();
      return done(failure(WriteFailure::Step::replace, error));
    }
    file.keep();
    return done();
  }
  return done(failure(WriteFailure::Step::open, EOPNOTSUPP));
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
  const HeldSignals held;
  Descriptor old(::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (old.get() < 0) {
    if (errno != ENOENT) return failure(WriteFailure::Step::open, errno);
    struct stat status {};
    if (::lstat(path, &status) == 0) {
      // A dangling symbolic link: a plain open creates the file it names,
      // where the kernel allows it.
      Descriptor created(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
      if (created.get() < 0) return failure(WriteFailure::Step::open, errno);
      return write_through(created, true, data);
    }
    Place place;
    if (!open_place(path, place)) return failure(WriteFailure::Step::open, errno);
    return replace_at(place, nullptr, -1, data).failure;
  }
  struct stat status {};
  if (::fstat(old.get(), &status) != 0) return failure(WriteFailure::Step::open, errno);
  const bool regular = S_ISREG(status.st_mode);
  if (regular && status.st_nlink == 1) {
    Place place;
    if (locate(path, status, place)) {
      const Attempt attempt = replace_at(place, &status, old.get(), data);
      if (!attempt.refused) return attempt.failure;
    }
  }
  return write_through(old, regular, data);
}

}  // namespace zufra
