#pragma once
// A ByteSource over an open file descriptor: a regular file or a pipe.

#include <unistd.h>

#include <cerrno>

#include "walk/byte_source.hpp"

namespace zufra {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}

  ReadResult read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return {static_cast<std::size_t>(n), 0};
      if (errno != EINTR) return {0, errno};
    }
  }

 private:
  int fd_;  // not owned
};

}  // namespace zufra
