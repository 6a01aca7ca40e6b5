#pragma once
// The one way both tools load a walk: open the command file, trace it into
// the run stores, and say what went wrong as a value.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "files/exit_status.hpp"
#include "files/messages.hpp"
#include "runs/run_store.hpp"
#include "walk/trace_error.hpp"
#include "walk/tracer.hpp"

namespace zufra {

// The command file could not be opened (errno), or is a folder (EISDIR).
struct OpenFailure {
  int error = 0;
};

using LoadFailure = std::variant<OpenFailure, TraceError>;

// The command file that was read: which file it is, where it is a regular
// one, so that a caller can refuse to write over it.
struct LoadedFile {
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// Opens `path` (standard input where null, never closed here), clears
// `stores` and traces the file into them, telling `observer` (where given)
// each move and turn. The file read, or the failure to open it, to read it
// or of its commands.
std::variant<LoadedFile, LoadFailure> load_walk(const char* path, RunStores& stores,
                                                WalkObserver* observer = nullptr);

// "NAME: cannot open: ...", "NAME: cannot read: Is a directory" or the
// command file's fault, the file called `name`.
Message describe(const LoadFailure& failure, std::string_view name);

// The exit status for `failure`: bad_command for a malformed command file,
// failure where it could not be opened or read.
ExitStatus status_of(const LoadFailure& failure);

// Lets failed writes be reported by their status: a closed pipe on stderr
// or a file size limit must not kill the process instead.
void ignore_write_signals();

}  // namespace zufra
