/*
 * Traces a command file into the run stores and hands back either the file's identity or a failure
 * held as a value. load_walk settles the descriptor and notes device and inode before it empties
 * the stores and runs the tracer; describe and status_of turn such a failure into a text and an
 * exit status.
 */
#include "files/load_walk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "files/detail/file_source.hpp"
#include "files/messages.hpp"

namespace zufra {

std::variant<LoadedFile, LoadFailure> load_walk(const char* path, RunStores& stores,
                                                WalkObserver* observer) {
  const int fd = path == nullptr ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return OpenFailure{errno};
  // Closes what this opened, whatever the way out.
  const struct Closer {
    int fd;
    bool owned;
    ~Closer() {
      if (owned) ::close(fd);
    }
  } closer{fd, path != nullptr};
  struct stat status {};
  LoadedFile file;
  // A failed fstat does not stop the load: the walk is still traced, and `file` keeps regular
  // false with device and inode zero.
  if (::fstat(fd, &status) == 0) {
    // Opening a folder with O_RDONLY succeeds, so it is turned away here, while the stores still
    // hold their earlier contents.
    if (S_ISDIR(status.st_mode)) return OpenFailure{EISDIR};
    file = {S_ISREG(status.st_mode), status.st_dev, status.st_ino};
  }
  stores.clear();
  FileSource source(fd);
  const std::optional<TraceError> error =
      observer != nullptr ? trace(source, stores, *observer) : trace(source, stores);
  if (error) return *error;
  return file;
}

Message describe(const LoadFailure& failure, std::string_view name) {
  if (const auto* open = std::get_if<OpenFailure>(&failure)) {
    return open->error == EISDIR ? system_text(name, "cannot read", EISDIR)
                                 : system_text(name, "cannot open", open->error);
  }
  return describe(std::get<TraceError>(failure), name);
}

ExitStatus status_of(const LoadFailure& failure) {
  const auto* error = std::get_if<TraceError>(&failure);
  // Of the trace errors, read_failed alone is no fault of the commands, so it shares the status of
  // a failed open.
  return error != nullptr && error->kind != TraceErrorKind::read_failed ? ExitStatus::bad_command
                                                                        : ExitStatus::failure;
}

void ignore_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace zufra
