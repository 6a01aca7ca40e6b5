#include "app/driver.hpp"

#include <charconv>
#include <string_view>
#include <variant>

#include "count/count.hpp"
#include "files/load_walk.hpp"
#include "files/messages.hpp"
#include "files/replace_file.hpp"

namespace zufra {
namespace {

// The run stores: 14.4 MB, in 2 MB pages for walks long enough to fill them.
constinit RunStores run_stores;
// The count's working memory: static, touched only as far as the runs reach.
constinit CountMemory count_memory{};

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
  ignore_write_signals();
  const auto loaded = load_walk(command_file_name, run_stores);
  if (const auto* failure = std::get_if<LoadFailure>(&loaded)) {
    report(diagnostics, tool_name, describe(*failure, command_file_name));
    return status_of(*failure);
  }
  return write_result(count_walk(run_stores, count_memory).cells, diagnostics);
}

}  // namespace zufra
