#include "app/driver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "app/file_source.hpp"
#include "app/messages.hpp"
#include "count/count.hpp"
#include "platform/huge_pages.hpp"
#include "walk/tracer.hpp"

namespace zufra {
namespace {

// The run stores: 14.4 MB, in huge pages where the kernel grants them.
constinit HugePaged<RunStores> run_stores;

void report(std::FILE* diagnostics, const std::string& text) {
  const std::string line = "zufra: " + text + "\n";
  std::fputs(line.c_str(), diagnostics);
  std::fflush(diagnostics);
}

std::string system_text(const char* file, const char* what, int error) {
  return std::string(file) + ": " + what + ": " + std::strerror(error);
}

// Writes all of `data`, retrying short writes; errno on failure, else 0.
int write_all(int fd, const char* data, std::size_t size) {
  while (size != 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int write_result(CellCount total, std::FILE* diagnostics) {
  char text[24];
  const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, total);
  *end = '\n';
  const auto size = static_cast<std::size_t>(end + 1 - text);

  const int fd = ::open(result_file_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    report(diagnostics, system_text(result_file_name, "cannot open for writing", errno));
    return exit_io_failure;
  }
  if (const int error = write_all(fd, text, size); error != 0) {
    ::close(fd);
    report(diagnostics, system_text(result_file_name, "write failed, result incomplete", error));
    return exit_io_failure;
  }
  if (::close(fd) != 0) {
    report(diagnostics, system_text(result_file_name, "write failed, result incomplete", errno));
    return exit_io_failure;
  }
  return exit_success;
}

}  // namespace

int run_driver(std::FILE* diagnostics) {
  const int fd = ::open(command_file_name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    report(diagnostics, system_text(command_file_name, "cannot open", errno));
    return exit_io_failure;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    report(diagnostics, system_text(command_file_name, "cannot read", EISDIR));
    return exit_io_failure;
  }
  RunStores& stores = run_stores.get();
  stores.clear();
  FileSource source(fd);
  const auto error = trace(source, stores);
  ::close(fd);
  if (error) {
    report(diagnostics, describe(*error, command_file_name));
    return error->kind == TraceErrorKind::read_failed ? exit_io_failure : exit_bad_command;
  }
  return write_result(count_walk(stores), diagnostics);
}

}  // namespace zufra
