/*
 * Builds failure texts in fixed-size Message values and writes them to streams. Strings,
 * characters and numbers alike end up in the string_view append, the one place that enforces the
 * capacity. The describe functions and system_text insert the file name as given, so a name that
 * needs escaping goes through printable_name first. report joins tool and text into one line, and
 * print_all uses it when its own output fails.
 */
#include "files/messages.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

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
Message& escaped(Message& text, unsigned char byte) {
  static constexpr char hex[] = "0123456789abcdef";
  return text << '\\' << 'x' << hex[byte >> 4] << hex[byte & 0xF];
}

}  // namespace

// Until the text is cut, size_ stays at most capacity - 3, so the subtraction below cannot wrap
// and the dots have room. With size_ 8180 and 20 more bytes, room is 9: nine bytes are copied, the
// dots fill 8189 to 8191, and size_ becomes 8192. Later appends are then dropped, which keeps the
// dots last.
Message& Message::operator<<(std::string_view text) {
  static constexpr std::string_view ellipsis = "...";
  if (cut_) return *this;
  if (text.size() <= capacity - ellipsis.size() - size_) {
    text.copy(text_ + size_, text.size());
    size_ += text.size();
    return *this;
  }
  const std::size_t room = capacity - ellipsis.size() - size_;
  text.copy(text_ + size_, room);
  ellipsis.copy(text_ + size_ + room, ellipsis.size());
  size_ = capacity;
  cut_ = true;
  return *this;
}

Message& Message::operator<<(std::uint64_t number) {
  // Twenty digits hold the largest 64-bit value, 18446744073709551615. They are filled from the
  // back: 407 puts '7' at 19, '0' at 18 and '4' at 17, and the view starts there. The do-while
  // gives zero its one digit.
  char digits[20];
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  return *this << std::string_view(digits + at, sizeof digits - at);
}

Message printable_byte(unsigned char byte) {
  Message shown;
  shown << '\'';
  // The quote and the backslash are escaped too, so that neither can be mistaken for the closing
  // quote or the start of an escape.
  if (byte > ' ' && byte < 0x7F && byte != '\'' && byte != '\\') {
    shown << static_cast<char>(byte);
  } else {
    escaped(shown, byte);
  }
  return shown << '\'';
}

Message printable_name(std::string_view name) {
  Message shown;
  while (!name.empty()) {
    const std::size_t length = utf8_length(name);
    const auto byte = static_cast<unsigned char>(name.front());
    // C1 controls (U+0080 to U+009F) are read by some terminals as escapes.
    const bool control =
        byte < 0x20 || byte == 0x7F || byte == '\\' ||
        (byte == 0xC2 && length == 2 && static_cast<unsigned char>(name[1]) < 0xA0);
    // One byte is taken at a time, even from a two-byte C1 control: after C2 of C2 85 is escaped,
    // 85 stands alone, is no character, and is escaped in the next round, giving \xc2\x85.
    if (length == 0 || control) {
      escaped(shown, byte);
      name.remove_prefix(1);
    } else if (reorders_or_breaks(utf8_code_point(name, length))) {
      // Here the whole character is known to be unwanted, so its bytes go together: U+202E becomes
      // \xe2\x80\xae.
      for (std::size_t i = 0; i < length; ++i) escaped(shown, static_cast<unsigned char>(name[i]));
      name.remove_prefix(length);
    } else {
      shown << name.substr(0, length);
      name.remove_prefix(length);
    }
  }
  return shown;
}

Message system_text(std::string_view file_name, const char* what, int error) {
  Message text;
  text << file_name << ": " << what << ": " << std::strerror(error);
  return text;
}

Message describe(const WriteFailure& failure, std::string_view file_name) {
  if (failure.step == WriteFailure::Step::appeared) {
    Message text;
    text << file_name << ": created by another process meanwhile; kept as it is";
    return text;
  }
  const char* what = "cannot open for writing";
  if (failure.step == WriteFailure::Step::write) what = "write failed";
  if (failure.step == WriteFailure::Step::replace) what = "cannot replace";
  return system_text(file_name, what, failure.error);
}

bool print_all(std::FILE* output, std::string_view text, std::FILE* diagnostics,
               std::string_view tool) {
  // Cleared so that the report below cannot show an errno left by an earlier call; where the
  // stream sets none, EIO stands in.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), output) == text.size();
  // The flush comes first in the condition, so it runs even after a short fwrite; buffered text
  // may fail only at this point.
  if (std::fflush(output) == 0 && written) return true;
  report(diagnostics, tool, system_text("<stdout>", "write failed", errno != 0 ? errno : EIO));
  return false;
}

void report(std::FILE* diagnostics, std::string_view tool, std::string_view text) {
  // One write, so that the line stays whole beside other writers; the text
  // is cut to a message's capacity, the tool's name to 64 bytes.
  char line[64 + 2 + Message::capacity + 1];
  // These two cuts are what keep the unchecked copies below inside `line`, which has room for both
  // limits, the colon and space, and the line end.
  tool = tool.substr(0, 64);
  text = text.substr(0, Message::capacity);
  std::size_t at = tool.copy(line, tool.size());
  line[at++] = ':';
  line[at++] = ' ';
  at += text.copy(line + at, text.size());
  line[at++] = '\n';
  std::fwrite(line, 1, at, diagnostics);
  std::fflush(diagnostics);
}

Message describe(const TraceError& error, std::string_view file_name) {
  Message text;
  text << file_name;
  if (error.where) {
    // The braces select the uint64_t overload and reject a narrowing conversion.
    text << ':' << std::uint64_t{error.where->line} << ':' << std::uint64_t{error.where->column};
  }
  text << ": ";
  switch (error.kind) {
    case TraceErrorKind::bad_number:
      text << "expected " << expected_text(error.expected) << " (an unsigned decimal), found "
           << printable_byte(error.byte);
      break;
    case TraceErrorKind::number_too_large:
      text << (error.expected == Expected::count ? "the command count" : "the distance")
           << " exceeds 4294967295";
      break;
    case TraceErrorKind::bad_command:
      text << "FAIL: unknown command " << printable_byte(error.byte) << ", expected T, K or L";
      break;
    case TraceErrorKind::unexpected_end:
      text << "unexpected end of file, expected " << expected_text(error.expected);
      // Command number 0 means that no command had been started, so there is no progress to tell
      // and the suffix at the end is left out as well.
      if (error.command != 0) {
        text << " (" << std::uint64_t{error.commands_read()} << " of "
             << std::uint64_t{error.announced} << " commands read)";
      }
      break;
    case TraceErrorKind::store_full:
      text << "more than " << std::uint64_t{store_capacity}
           << (error.orientation == Orientation::horizontal ? " horizontal" : " vertical")
           << " moves";
      break;
    case TraceErrorKind::read_failed:
      text << "read error: " << std::strerror(error.system_error);
      break;
  }
  // A full text reads, for example, "walk.txt:3:5: expected a distance after T (an unsigned
  // decimal), found 'x', command 2 of 10".
  if (error.command != 0) {
    text << ", command " << std::uint64_t{error.command} << " of "
         << std::uint64_t{error.announced};
  }
  return text;
}

}  // namespace zufra
