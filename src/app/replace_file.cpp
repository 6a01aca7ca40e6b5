#include "app/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

namespace zufra {
namespace {

std::optional<WriteFailure> failure(WriteFailure::Step step, int error) {
  return WriteFailure{step, error};
}

std::optional<WriteFailure> write_in_place(const char* path, std::string_view data) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return failure(WriteFailure::Step::open, errno);
  if (const int error = write_all(fd, data); error != 0) {
    ::close(fd);
    return failure(WriteFailure::Step::write, error);
  }
  if (::close(fd) != 0) return failure(WriteFailure::Step::write, errno);
  return std::nullopt;
}

// The permission bits a plain open(path, O_CREAT, 0666) would give.
mode_t default_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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
  std::string target = path;
  struct stat status {};
  if (::lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
    // A dangling link: opening it creates the file it names.
    if (!real) return write_in_place(path, data);
    target = real.get();
  }
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return write_in_place(target.c_str(), data);
  if (exists && (!S_ISREG(status.st_mode) || status.st_nlink > 1)) {
    return write_in_place(target.c_str(), data);
  }

  const std::size_t slash = target.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::string temp = target.substr(0, name_at) + "." + target.substr(name_at) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    // The folder takes no new file; the file itself may still be writable.
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
      return write_in_place(target.c_str(), data);
    }
    return failure(WriteFailure::Step::open, errno);
  }
  const auto give_up = [&](WriteFailure::Step step, int error) {
    ::unlink(temp.c_str());
    return failure(step, error);
  };
  if (exists && (status.st_uid != ::geteuid() || status.st_gid != ::getegid())) {
    // Only a privileged caller may keep another owner; the file is its own
    // otherwise, as with any editor that replaces files.
    [[maybe_unused]] const int ignored = ::fchown(fd, status.st_uid, status.st_gid);
  }
  if (::fchmod(fd, exists ? status.st_mode & 07777 : default_mode()) != 0) {
    const int error = errno;
    ::close(fd);
    return give_up(WriteFailure::Step::open, error);
  }
  if (const int error = write_all(fd, data); error != 0) {
    ::close(fd);
    return give_up(WriteFailure::Step::write, error);
  }
  if (::close(fd) != 0) return give_up(WriteFailure::Step::write, errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return give_up(WriteFailure::Step::replace, errno);
  }
  return std::nullopt;
}

}  // namespace zufra
