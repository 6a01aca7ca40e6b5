// Preloaded into the tool by the fault tests, on descriptors past the
// standard ones:
// - ZUFRA_FAULT_AFTER=N: read() delivers N bytes in all, then fails with
//   EIO, as a failing disk would in mid-file;
// - ZUFRA_FAULT_WRITE=1: write() writes nothing and fails with ENOSPC, as on
//   a full disk;
// - ZUFRA_FAULT_SLOW=MS: write() waits MS milliseconds first, so that a
//   signal can be sent while the result is being written;
// - ZUFRA_FAULT_TEMP=1: openat() making a new file (O_CREAT with O_EXCL, or
//   O_TMPFILE) fails with EACCES, as in a folder that allows no new file;
// - ZUFRA_FAULT_TMPFILE=1: openat() with O_TMPFILE fails with EOPNOTSUPP, as
//   on a file system without unnamed files;
// - ZUFRA_FAULT_RENAME=1: renameat() and renameat2() fail with EBUSY, as over
//   a bind-mounted file; ZUFRA_FAULT_RENAME=io: with EIO, as a failing disk
//   would;
// - ZUFRA_FAULT_NO_LINKS=1: a file system with no unnamed files, no renameat2()
//   flags and no hard links (some FUSE ones): openat() with O_TMPFILE fails
//   with EOPNOTSUPP, renameat2() with EINVAL and linkat() with EPERM;
// - ZUFRA_FAULT_CLOSE=1: close() of a regular file open for writing closes it
//   but fails with EIO, as a file system that reports write errors late
//   (NFS) does.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {
using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using RenameAtFunction = int (*)(int, const char*, int, const char*);
using RenameAt2Function = int (*)(int, const char*, int, const char*, unsigned);
using LinkAtFunction = int (*)(int, const char*, int, const char*, int);
using CloseFunction = int (*)(int);
std::size_t delivered = 0;

bool set(const char* name) { return std::getenv(name) != nullptr; }
}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto real_read = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  if (fd <= 2) return real_read(fd, buffer, size);
  const char* limit_text = std::getenv("ZUFRA_FAULT_AFTER");
  const std::size_t limit = limit_text ? std::strtoull(limit_text, nullptr, 10) : ~std::size_t{0};
  if (delivered >= limit) {
    errno = EIO;
    return -1;
  }
  const std::size_t allowed = limit - delivered < size ? limit - delivered : size;
  const ssize_t n = real_read(fd, buffer, allowed);
  if (n > 0) delivered += static_cast<std::size_t>(n);
  return n;
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  static const auto real_write = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  if (const char* slow = std::getenv("ZUFRA_FAULT_SLOW"); fd > 2 && slow != nullptr) {
    usleep(static_cast<useconds_t>(std::strtoul(slow, nullptr, 10) * 1000));
  }
  if (fd > 2 && set("ZUFRA_FAULT_WRITE")) {
    errno = ENOSPC;
    return -1;
  }
  return real_write(fd, buffer, size);
}

namespace {
// openat() or openat64() by `symbol`, with the faults above; `rest` holds
// the mode where the flags need one.
int fault_open_at(const char* symbol, int folder, const char* name, int flags, va_list rest) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if (set("ZUFRA_FAULT_TEMP") && (unnamed || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))) {
    errno = EACCES;
    return -1;
  }
  if ((set("ZUFRA_FAULT_TMPFILE") || set("ZUFRA_FAULT_NO_LINKS")) && unnamed) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return reinterpret_cast<OpenAtFunction>(dlsym(RTLD_NEXT, symbol))(folder, name, flags, mode);
}
}  // namespace

extern "C" int openat(int folder, const char* name, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = fault_open_at("openat", folder, name, flags, rest);
  va_end(rest);
  return fd;
}

extern "C" int openat64(int folder, const char* name, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = fault_open_at("openat64", folder, name, flags, rest);
  va_end(rest);
  return fd;
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static const auto real = reinterpret_cast<RenameAtFunction>(dlsym(RTLD_NEXT, "renameat"));
  if (const char* fault = std::getenv("ZUFRA_FAULT_RENAME"); fault != nullptr) {
    errno = fault[0] == 'i' ? EIO : EBUSY;
    return -1;
  }
  return real(from_folder, from, to_folder, to);
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned flags) {
  static const auto real = reinterpret_cast<RenameAt2Function>(dlsym(RTLD_NEXT, "renameat2"));
  if (const char* fault = std::getenv("ZUFRA_FAULT_RENAME"); fault != nullptr) {
    errno = fault[0] == 'i' ? EIO : EBUSY;
    return -1;
  }
  if (set("ZUFRA_FAULT_NO_LINKS") && flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return real(from_folder, from, to_folder, to, flags);
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  static const auto real = reinterpret_cast<LinkAtFunction>(dlsym(RTLD_NEXT, "linkat"));
  if (set("ZUFRA_FAULT_NO_LINKS")) {
    errno = EPERM;
    return -1;
  }
  return real(from_folder, from, to_folder, to, flags);
}

extern "C" int close(int fd) {
  static const auto real = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
  struct stat status {};
  const int flags = fcntl(fd, F_GETFL);
  const bool written_file = fd > 2 && flags >= 0 && (flags & O_ACCMODE) != O_RDONLY &&
                            fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const int result = real(fd);
  if (written_file && set("ZUFRA_FAULT_CLOSE")) {
    errno = EIO;
    return -1;
  }
  return result;
}
