#include "app/driver.hpp"

#include <charconv>
#include <csignal>
#include <optional>
#include <string_view>

#include "app/file_source.hpp"
#include "app/messages.hpp"
#include "app/replace_file.hpp"
#include "count/count.hpp"
#include "walk/tracer.hpp"

namespace zufra {
namespace {

// The run stores: 14.4 MB, in 2 MB pages for walks long enough to fill them.
constinit RunStores run_stores;

constexpr std::string_view tool_name = "zufra";

int write_result(CellCount total, std::FILE* diagnostics) {
  char text[24];
  const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, total);
  *end = '\n';
  const auto failure =
      replace_file(result_file_name, {text, static_cast<std::size_t>(end + 1 - text)});
  if (!failure) return exit_success;
  report(diagnostics, tool_name, describe(*failure, result_file_name));
  return exit_io_failure;
}

}  // namespace

int run_driver(std::FILE* diagnostics) {
  // A failed write is reported by its status: a closed pipe on stderr or a
  // file size limit must not kill the process instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  RunStores& stores = run_stores;
  std::optional<TraceError> error;
  {
    const InputFile in(command_file_name, command_file_name);
    if (in.failed()) {
      report(diagnostics, tool_name, in.problem());
      return exit_io_failure;
    }
    stores.clear();
    FileSource source(in.fd());
    error = trace(source, stores);
  }
  if (error) {
    report(diagnostics, tool_name, describe(*error, command_file_name));
    return error->kind == TraceErrorKind::read_failed ? exit_io_failure : exit_bad_command;
  }
  return write_result(count_walk(stores), diagnostics);
}

}  // namespace zufra
