#include "app/driver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <string>

#include "app/file_source.hpp"
#include "app/messages.hpp"
#include "app/replace_file.hpp"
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

int write_result(CellCount total, std::FILE* diagnostics) {
  char text[24];
  const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, total);
  *end = '\n';
  const auto failure =
      replace_file(result_file_name, {text, static_cast<std::size_t>(end + 1 - text)});
  if (!failure) return exit_success;
  const char* what = "cannot open for writing";
  if (failure->step == WriteFailure::Step::write) what = "write failed";
  if (failure->step == WriteFailure::Step::replace) what = "cannot replace";
  report(diagnostics, system_text(result_file_name, what, failure->error));
  return exit_io_failure;
}

}  // namespace

int run_driver(std::FILE* diagnostics) {
  // A failed write is reported by its status: a closed pipe on stderr or a
  // file size limit must not kill the process instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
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
