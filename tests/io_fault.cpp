// Preloaded into the tool by the fault tests, on descriptors past the
// standard ones:
// - ZUFRA_FAULT_AFTER=N: read() delivers N bytes in all, then fails with
//   EIO, as a failing disk would in mid-file;
// - ZUFRA_FAULT_WRITE=1: write() writes nothing and fails with ENOSPC, as on
//   a full disk;
// - ZUFRA_FAULT_TEMP=1: mkostemp() fails with EACCES, as in a folder that
//   allows no new file.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {
using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using TempFunction = int (*)(char*, int);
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
  if (fd > 2 && set("ZUFRA_FAULT_WRITE")) {
    errno = ENOSPC;
    return -1;
  }
  return real_write(fd, buffer, size);
}

extern "C" int mkostemp(char* name, int flags) {
  static const auto real_mkostemp = reinterpret_cast<TempFunction>(dlsym(RTLD_NEXT, "mkostemp"));
  if (set("ZUFRA_FAULT_TEMP")) {
    errno = EACCES;
    return -1;
  }
  return real_mkostemp(name, flags);
}
