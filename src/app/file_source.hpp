#pragma once
// A ByteSource over an open file descriptor: a regular file or a pipe; and
// the opening of a command file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "app/messages.hpp"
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

// A command file opened for reading: `path`, or standard input (never
// closed here) when `path` is null. When it cannot be read, problem() is the
// message, with the file called `name`: "NAME: cannot open: ..." or "NAME:
// cannot read: Is a directory".
class InputFile {
 public:
  InputFile(const char* path, std::string_view name)
      : fd_(path == nullptr ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC)),
        owned_(path != nullptr) {
    if (fd_ < 0) {
      problem_ = system_text(name, "cannot open", errno);
      return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
      problem_ = system_text(name, "cannot read", EISDIR);
    }
  }
  ~InputFile() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int fd() const { return fd_; }
  bool failed() const { return !problem_.empty(); }
  const std::string& problem() const { return problem_; }

 private:
  int fd_;
  bool owned_;
  std::string problem_;
};

}  // namespace zufra
