// Preloaded into the tool by the fault tests: read() on any descriptor past
// the standard ones delivers ZUFRA_FAULT_AFTER bytes in all, then fails with
// EIO, as a failing disk would in mid-file.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {
using ReadFunction = ssize_t (*)(int, void*, size_t);
std::size_t delivered = 0;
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
