#include "files/messages.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/utf8.hpp"
#include "runs/run_store.hpp"

namespace zufra {
namespace {

const char* expected_text(Expected expected) {
  switch (expected) {
    case Expected::count:
      return "the command count";
    case Expected::command:
      return "a command letter";
    case Expected::distance:
      return "a distance after T";
  }
  return "";
}

// `byte` as \xHH.
std::string escaped(unsigned char byte) {
  static constexpr char hex[] = "0123456789abcdef";
  return std::string{'\\', 'x', hex[byte >> 4], hex[byte & 0xF]};
}

}  // namespace

std::string printable_byte(unsigned char byte) {
  if (byte > ' ' && byte < 0x7F && byte != '\'' && byte != '\\') {
    return std::string{'\'', static_cast<char>(byte), '\''};
  }
  std::string shown = escaped(byte);
  shown.insert(shown.begin(), '\'');
  shown.push_back('\'');
  return shown;
}

std::string printable_name(std::string_view name) {
  std::string shown;
  while (!name.empty()) {
    const std::size_t length = utf8_length(name);
    const auto byte = static_cast<unsigned char>(name.front());
    // C1 controls (U+0080 to U+009F) are read by some terminals as escapes.
    const bool control =
        byte < 0x20 || byte == 0x7F || byte == '\\' ||
        (byte == 0xC2 && length == 2 && static_cast<unsigned char>(name[1]) < 0xA0);
    if (length == 0 || control) {
      shown += escaped(byte);
      name.remove_prefix(1);
    } else {
      shown += name.substr(0, length);
      name.remove_prefix(length);
    }
  }
  return shown;
}

std::string system_text(std::string_view file_name, const char* what, int error) {
  return std::string(file_name) + ": " + what + ": " + std::strerror(error);
}

std::string describe(const WriteFailure& failure, std::string_view file_name) {
  if (failure.step == WriteFailure::Step::appeared) {
    return std::string(file_name) + ": created by another process meanwhile; kept as it is";
  }
  const char* what = "cannot open for writing";
  if (failure.step == WriteFailure::Step::write) what = "write failed";
  if (failure.step == WriteFailure::Step::replace) what = "cannot replace";
  return system_text(file_name, what, failure.error);
}

bool print_all(std::FILE* output, std::string_view text, std::FILE* diagnostics,
               std::string_view tool) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), output) == text.size();
  if (std::fflush(output) == 0 && written) return true;
  report(diagnostics, tool, system_text("<stdout>", "write failed", errno != 0 ? errno : EIO));
  return false;
}

void report(std::FILE* diagnostics, std::string_view tool, std::string_view text) {
  const std::string line = std::string(tool) + ": " + std::string(text) + "\n";
  std::fputs(line.c_str(), diagnostics);
  std::fflush(diagnostics);
}

std::string describe(const TraceError& error, std::string_view file_name) {
  std::string text(file_name);
  if (error.where) {
    text += ':' + std::to_string(error.where->line) + ':' + std::to_string(error.where->column);
  }
  text += ": ";
  switch (error.kind) {
    case TraceErrorKind::bad_number:
      text += std::string("expected ") + expected_text(error.expected) +
              " (an unsigned decimal), found " + printable_byte(error.byte);
      break;
    case TraceErrorKind::number_too_large:
      text +=
          std::string(error.expected == Expected::count ? "the command count" : "the distance") +
          " exceeds 4294967295";
      break;
    case TraceErrorKind::bad_command:
      text += "FAIL: unknown command " + printable_byte(error.byte) + ", expected T, K or L";
      break;
    case TraceErrorKind::unexpected_end:
      text += std::string("unexpected end of file, expected ") + expected_text(error.expected);
      if (error.command != 0) {
        text += " (" + std::to_string(error.commands_read()) + " of " +
                std::to_string(error.announced) + " commands read)";
      }
      break;
    case TraceErrorKind::store_full:
      text += "more than " + std::to_string(store_capacity) +
              (error.orientation == Orientation::horizontal ? " horizontal" : " vertical") +
              " moves";
      break;
    case TraceErrorKind::read_failed:
      text += std::string("read error: ") + std::strerror(error.system_error);
      break;
  }
  if (error.command != 0) {
    text += ", command " + std::to_string(error.command) + " of " + std::to_string(error.announced);
  }
  return text;
}

}  // namespace zufra
