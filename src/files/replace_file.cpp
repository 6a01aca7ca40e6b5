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
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

#include "files/detail/carry_over.hpp"
#include "files/exit_status.hpp"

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

// The hidden name of a new file that is being written, for the signal
// handler below; set and cleared only while every signal is held.
struct HiddenName {
  volatile std::sig_atomic_t set = 0;
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};
constinit HiddenName hidden;

// Removes the hidden name, then lets the signal end the process as it would
// have: the earlier result stays in place. Async-signal-safe.
extern "C" void remove_hidden_name(int signal) {
  if (hidden.set != 0) ::unlinkat(hidden.folder, hidden.name, 0);
  ::raise(signal);  // the handler was reset to the default on entry
}

// Whether the default action of `signal` ends the process.
bool ends_process(int signal) {
  switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

// While a new file has a hidden name and signals are not held: every signal
// that would end the process with its default action first removes the name.
// Signals this process ignores or handles are left alone. Installed and
// removed only while every signal is held.
class NameRemovingHandlers {
 public:
  void install() {
    struct sigaction removing {};
    removing.sa_handler = remove_hidden_name;
    removing.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigfillset(&removing.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
      installed_[signal] = false;
      if (!ends_process(signal) || ::sigaction(signal, nullptr, &earlier_[signal]) != 0 ||
          (earlier_[signal].sa_flags & SA_SIGINFO) != 0 || earlier_[signal].sa_handler != SIG_DFL) {
        continue;
      }
      installed_[signal] = ::sigaction(signal, &removing, nullptr) == 0;
    }
  }
  void remove() {
    for (int signal = 1; signal < NSIG; ++signal) {
      if (installed_[signal]) ::sigaction(signal, &earlier_[signal], nullptr);
      installed_[signal] = false;
    }
  }

 private:
  struct sigaction earlier_[NSIG] = {};
  bool installed_[NSIG] = {};
};
constinit NameRemovingHandlers name_removing_handlers;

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

// Errors by which a file system or kernel says it has no such rename.
bool no_such_rename(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Errors by which a file system says it has no hard links.
bool no_hard_links(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

// A file name of a folder: at most NAME_MAX bytes.
using Name = char[NAME_MAX + 1];

// Puts in `temp` a hidden name beside `name` for a new file: "." NAME "."
// and six random letters or digits, NAME cut so that the whole fits in
// NAME_MAX bytes.
void temporary_name(const char* name, Name& temp) {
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
  std::size_t at = 0;
  temp[at++] = '.';
  for (std::size_t i = 0; name[i] != '\0' && i < NAME_MAX - 2 - suffix; ++i) temp[at++] = name[i];
  temp[at++] = '.';
  for (const unsigned char byte : random) temp[at++] = letters[byte % (sizeof letters - 1)];
  temp[at] = '\0';
}

// A name in a folder: the folder, open, and the last component.
struct Place {
  Descriptor folder;
  Name name = {};
};

// Opens the folder of `path` and keeps its last component; false where it
// cannot be opened (errno set). The folder is opened as "FOLDER/.", so that
// a symbolic link to it is followed as a create through it follows it (not
// as a last component, which fs.protected_symlinks may refuse).
bool open_place(std::string_view path, Place& place) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  if (name.size() > NAME_MAX || folder.size() + 2 > PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  char opened[PATH_MAX] = {};
  folder.copy(opened, folder.size());
  opened[folder.size()] = '.';
  name.copy(place.name, name.size());
  place.name[name.size()] = '\0';
  place.folder.reset(::open(opened, O_PATH | O_DIRECTORY | O_CLOEXEC));
  return place.folder.get() >= 0;
}

// Whether `a` and `b` are the same file.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Finds where the file open as `fd` has its one name: in the folder that
// `path`, every link resolved, leads to, under the same last name. False
// where that entry is another file, or the file has another name too: the
// path may have been changed since the open, and a rename there would not
// reach the file the open reached.
bool locate(const char* path, int fd, Place& place) {
  char real[PATH_MAX];
  if (::realpath(path, real) == nullptr || !open_place(real, place)) return false;
  struct stat entry {};
  struct stat file {};
  return ::fstatat(place.folder.get(), place.name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &file) == 0 && same_file(entry, file) && file.st_nlink == 1;
}

// How giving a new file its name came out.
enum class Naming : std::uint8_t {
  named,     // it has the name
  taken,     // another file has the name, and keeps it
  no_links,  // the file system has no way to give it the name alone
  failed,    // errno tells
};

// A new file in a folder. While it has a name of its own (a hidden name,
// until it is renamed or removed), either every signal is held, or a signal
// that ends the process removes that name first.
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

  // Creates the file under a hidden name beside `name`, which a signal that
  // ends the process removes; errno on failure, else 0.
  int create_named(const char* name, mode_t mode) {
    const int error = take_a_hidden_name(name, [&](const char* temp) {
      fd_.reset(::openat(folder_, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      return fd_.get() >= 0 ? 0 : errno;
    });
    if (error != 0) return error;
    hidden.folder = folder_;
    std::memcpy(hidden.name, name_, sizeof name_);
    hidden.set = 1;
    name_removing_handlers.install();
    armed_ = true;
    held_.reset();
    return 0;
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

  // Gives an unnamed file a hidden name beside `name`, holding every signal
  // from then to its rename; errno on failure.
  int take_hidden_name(const char* name) {
    return take_a_hidden_name(name, [&](const char* temp) { return link_as(temp); });
  }

  // Gives the file the name `name` in place of the old file (status `old`),
  // errno on failure, else 0. Where the file system exchanges names, the two
  // are exchanged and what came out checked: another file that took the
  // name meanwhile gets it back, and `swapped_in` tells.
  int replace(const char* name, const struct stat& old, bool& swapped_in) {
    hold();
    at(detail::ReplaceMoment::renaming);
    if (::renameat2(folder_, name_, folder_, name, RENAME_EXCHANGE) == 0) {
      struct stat out {};
      if (::fstatat(folder_, name_, &out, AT_SYMLINK_NOFOLLOW) == 0 && same_file(out, old)) {
        drop_name();  // the old file's name, now
        return 0;
      }
      swapped_in = true;
      // The other file back at the name; the hidden name is removed only
      // where it holds the new file again (a third file may have come in
      // meanwhile, and is left where it is).
      struct stat back {};
      struct stat own {};
      if (::renameat2(folder_, name_, folder_, name, RENAME_EXCHANGE) == 0 &&
          ::fstatat(folder_, name_, &back, AT_SYMLINK_NOFOLLOW) == 0 &&
          ::fstat(fd_.get(), &own) == 0 && same_file(back, own)) {
        drop_name();
      } else {
        renamed();
      }
      return 0;
    }
    if (errno == ENOENT) {
      swapped_in = true;  // the name was removed meanwhile: nothing to give back
      return 0;
    }
    if (!no_such_rename(errno)) return errno;
    // No exchange on this file system (FUSE, NFS): a rename, as a plain
    // create would reach whatever file has the name by then.
    if (::renameat(folder_, name_, folder_, name) != 0) return errno;
    renamed();
    return 0;
  }

  // Gives the file the name `name` where no file has it.
  Naming take_new_name(const char* name) {
    if (name_[0] == '\0') {
      const int error = link_as(name);
      errno = error;
      return error == 0 ? Naming::named : error == EEXIST ? Naming::taken : Naming::no_links;
    }
    hold();
    at(detail::ReplaceMoment::renaming);
    if (::renameat2(folder_, name_, folder_, name, RENAME_NOREPLACE) == 0) {
      renamed();
      return Naming::named;
    }
    if (errno == EEXIST) return Naming::taken;
    if (!no_such_rename(errno)) return Naming::failed;
    // No such rename on this file system (FUSE, NFS): a link, which fails
    // where the name exists, and the hidden name removed.
    if (const int error = at(detail::ReplaceMoment::linking); error != 0) {
      errno = error;
    } else if (::linkat(folder_, name_, folder_, name, 0) == 0) {
      drop_name();
      return Naming::named;
    }
    if (errno == EEXIST) return Naming::taken;
    return no_hard_links(errno) ? Naming::no_links : Naming::failed;
  }

 private:
  // Links the unnamed file as `name`; errno on failure, else 0.
  int link_as(const char* name) const {
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd_.get());
    if (::linkat(AT_FDCWD, own, folder_, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    return ::linkat(fd_.get(), "", folder_, name, AT_EMPTY_PATH) == 0 ? 0 : errno;
  }

  void hold() {
    if (!held_) held_.emplace();
  }

  // Holds every signal, then gives the file the first free hidden name
  // beside `name` that `take(temp)` takes (0, else errno; EEXIST tries
  // another), releasing the signals where none was taken.
  template <class Take>
  int take_a_hidden_name(const char* name, Take take) {
    hold();
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      Name temp;
      temporary_name(name, temp);
      error = take(temp);
      if (error == 0) {
        std::memcpy(name_, temp, sizeof temp);
        return 0;
      }
    }
    held_.reset();
    return error;
  }

  // The file has no hidden name any more: signals are let through.
  void renamed() {
    hold();
    name_[0] = '\0';
    if (armed_) {
      hidden.set = 0;
      name_removing_handlers.remove();
      armed_ = false;
    }
    held_.reset();
  }

  void drop_name() {
    hold();
    if (name_[0] != '\0') ::unlinkat(folder_, name_, 0);
    renamed();
  }

  int folder_;
  Descriptor fd_;
  Name name_ = {};      // the hidden name, while the file has one
  bool armed_ = false;  // a signal removes the hidden name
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

// The end of a replacement: the new file given the old one's name. A file
// swapped in at the name meanwhile keeps it, and the old file is written
// in place (refused).
Attempt replace_old(NewFile& file, const Place& place, const struct stat& old) {
  bool swapped_in = false;
  if (const int error = file.replace(place.name, old, swapped_in); error != 0) {
    return refused(error) ? refusal() : done(failed(Step::replace, error));
  }
  return swapped_in ? refusal() : done();
}

// Replaces the old file (open as `old_fd`, status `old`) at `place` through
// an unnamed file, which takes a hidden name only once it is complete.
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
  // Where an unnamed file cannot be linked (no /proc, no hard links), a
  // named one.
  if (const int error = file.take_hidden_name(place.name); error != 0) {
    return error == EEXIST ? done(failed(Step::open, error)) : unsupported();
  }
  return replace_old(file, place, old);
}

// The same through a file that has a hidden name from its creation on.
Attempt replace_through_named(const Place& place, int old_fd, const struct stat& old,
                              std::string_view data) {
  NewFile file(place.folder.get());
  if (const int error = file.create_named(place.name, 0600); error != 0) {
    return refused(error) ? refusal() : done(failed(Step::open, error));
  }
  if (!carry_over(old_fd, old, file.fd())) return refusal();
  if (const int error = file.write(data); error != 0) return done(failed(Step::write, error));
  return replace_old(file, place, old);
}

// What giving the new file the name came to, as an attempt.
Attempt named(Naming naming) {
  switch (naming) {
    case Naming::named:
      return done();
    case Naming::taken:
      return done(failed(Step::appeared, EEXIST));
    case Naming::no_links:
      return unsupported();
    case Naming::failed:
      break;
  }
  return done(failed(Step::replace, errno));
}

// Gives the name at `place`, which named nothing, a new file with `data`
// through an unnamed file, which takes the name once complete.
Attempt create_through_unnamed(const Place& place, std::string_view data) {
  NewFile file(place.folder.get());
  if (const int error = file.create_unnamed(0666); error != 0) {
    return no_unnamed_files(error) ? unsupported() : done(failed(Step::open, error));
  }
  if (const int error = file.write(data); error != 0) return done(failed(Step::write, error));
  return named(file.take_new_name(place.name));
}

// The same through a file that has a hidden name from its creation on.
Attempt create_through_named(const Place& place, std::string_view data) {
  NewFile file(place.folder.get());
  if (const int error = file.create_named(place.name, 0666); error != 0) {
    return done(failed(Step::open, error));
  }
  if (const int error = file.write(data); error != 0) return done(failed(Step::write, error));
  return named(file.take_new_name(place.name));
}

// The same where the file system gives no file a name alone (no unnamed
// files, no exclusive rename, no hard links): the name is created
// exclusively and written in place, as a plain create would write it.
Failure create_in_place(const Place& place, std::string_view data) {
  Descriptor file(::openat(place.folder.get(), place.name,
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (file.get() < 0) {
    return errno == EEXIST ? failed(Step::appeared, EEXIST) : failed(Step::open, errno);
  }
  return write_in_place(file, false, data);
}

// What end_on_out_of_memory writes.
const char* out_of_memory_line = "";

extern "C" void end_out_of_memory() {
  if (hidden.set != 0) ::unlinkat(hidden.folder, hidden.name, 0);
  const std::string_view line = out_of_memory_line;
  write_all(STDERR_FILENO, line);
  ::_exit(exit_code(ExitStatus::failure));
}

}  // namespace

void end_on_out_of_memory(const char* line) {
  out_of_memory_line = line;
  std::set_new_handler(end_out_of_memory);
}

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
    // A missing name ending in a slash names a folder, which a create
    // refuses once the folder it would be in is found.
    const std::string_view whole(path);
    if (whole.empty()) return failed(Step::open, ENOENT);  // as open("") fails
    if (const std::size_t last = whole.find_last_not_of('/'); last + 1 < whole.size()) {
      if (!open_place(whole.substr(0, last + 1), place)) return failed(Step::open, errno);
      return failed(Step::open, EISDIR);
    }
    if (!open_place(path, place)) return failed(Step::open, errno);
    Attempt attempt = create_through_unnamed(place, data);
    if (attempt.kind == Attempt::Kind::unsupported) attempt = create_through_named(place, data);
    if (attempt.kind == Attempt::Kind::unsupported) return create_in_place(place, data);
    return attempt.failure;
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
      // another name meanwhile: that one gets the data in place too. A file
      // system that forgets a file once it has no name (FUSE's hard_remove)
      // fails the fstat instead: the new file has the name all the same.
      struct stat now {};
      if (::fstat(old.get(), &now) != 0 || now.st_nlink == 0) return std::nullopt;
    }
  }
  return write_in_place(old, regular, data);
}

}  // namespace zufra
