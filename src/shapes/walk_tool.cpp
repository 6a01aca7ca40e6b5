/*
 * Turns the command line into one call of make_walk and sends the resulting text to standard
 * output or a file. run_walk_tool first collects options and up to four operands in one pass, then
 * checks them in the order shape, moves, seed, layout, and only then builds the walk. A wrong
 * argument therefore ends the run with one diagnostic before any of the walk is written. The shape
 * and layout tables serve both the help text and these checks, so a new entry there is listed and
 * accepted without a change here.
 */
#include "shapes/walk_tool.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "files/load_walk.hpp"
#include "files/messages.hpp"
#include "files/replace_file.hpp"
#include "shapes/walk_shapes.hpp"

namespace zufra {
namespace {

constexpr std::string_view tool_name = "zufra-walk";

std::string usage() {
  std::string text =
      "usage: zufra-walk [-o FILE] [--] SHAPE MOVES [SEED [LAYOUT]]\n"
      "Writes a command file for zufra: MOVES moves of SHAPE (for turns, MOVES\n"
      "turns), from the random seed SEED (default 1), in LAYOUT (default lines), to\n"
      "standard output or FILE. With k = MOVES / 4 and h = MOVES / 2, rounded down,\n"
      "comb makes 4k moves (4k + 1 for odd k), lattice 2h (2h + 1 for odd\n"
      "h - min(100, k)) and column 2h - 1 (1 for MOVES below 2). Every file it\n"
      "writes is one zufra counts. Exit status 0, 2 for a wrong argument or a file\n"
      "that could not be written.\n"
      "  -o FILE, -oFILE,\n"
      "  --output FILE, --output=FILE\n"
      "                  where the file goes (- for standard output)\n"
      "  -h, --help      this text\n"
      "      --version   the version\n"
      "  --              what follows are arguments, even if one starts with -\n"
      "Shapes (MOVES up to 600000; for turns up to 100000000):\n";
  // Pads each name to a column of 12 characters. A name must not be longer than that: the
  // subtraction is unsigned and would wrap to a huge count. "two_lines", at 9 characters, gets 3
  // spaces.
  const auto line = [&](std::string_view name, std::string_view summary) {
    text += "  ";
    text += name;
    text.append(12 - name.size(), ' ');
    text += summary;
    text += '\n';
  };
  for (const NamedShape& shape : walk_shapes) line(shape.name, shape.summary);
  text += "Layouts:\n";
  for (const NamedLayout& layout : walk_layouts) line(layout.name, layout.summary);
  return text;
}

// Returns the failure status so that a caller can report and leave in one statement.
ExitStatus usage_error(std::FILE* diagnostics, const Message& text) {
  report(diagnostics, tool_name, Message() << text << " (try --help)");
  return ExitStatus::failure;
}

// `text` as an unsigned decimal of 64 bits, digits alone.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "18446744073709551616" (2^64) sets ec, while "12x" parses as 12 without
  // an error but stops at the x, short of the end.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Writes `text` to standard output, with its status.
ExitStatus print(std::FILE* output, std::string_view text, std::FILE* diagnostics) {
  return print_all(output, text, diagnostics, tool_name) ? ExitStatus::success
                                                         : ExitStatus::failure;
}

}  // namespace

ExitStatus run_walk_tool(std::span<const char* const> arguments, std::FILE* output,
                         std::FILE* diagnostics) {
  ignore_write_signals();
  std::optional<std::string_view> file;
  // No failure needs the heap: at most the four operands, held in place.
  std::array<std::string_view, 4> operands;
  std::size_t operand_count = 0;
  bool options_end = false;
  // Options may stand before, between or after the operands until "--" ends them. Help and version
  // act as soon as they are reached, so a wrong option before them is reported and anything after
  // them is not looked at.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (!options_end && (a == "-o" || a == "--output")) {
      if (i + 1 == arguments.size()) {
        return usage_error(diagnostics, Message() << "option " << a << " needs a file name");
      }
      // Steps over the file name, so that it is not read again as an option or operand, even if it
      // starts with "-". A later -o replaces an earlier one.
      file = arguments[++i];
    } else if (!options_end && a.starts_with("--output=")) {
      // Cuts only from the front, which keeps the argument's terminating NUL at the end of the
      // view for replace_file.
      file = a.substr(9);
    } else if (!options_end && a.starts_with("-o") && a.size() > 2) {
      file = a.substr(2);
    } else if (!options_end && (a == "--help" || a == "-h")) {
      return print(output, usage(), diagnostics);
    } else if (!options_end && a == "--version") {
      return print(output, "zufra-walk " ZUFRA_VERSION "\n", diagnostics);
    } else if (!options_end && a == "--") {
      options_end = true;
    } else if (!options_end && a.size() > 1 && a[0] == '-') {
      // A lone "-" fails the size test and so counts as an operand.
      return usage_error(diagnostics, Message() << "unknown option '" << printable_name(a) << "'");
    } else {
      if (operand_count < operands.size()) operands[operand_count] = a;
      // Counts past the four that are stored, so that the check after the loop can tell a fifth
      // operand.
      ++operand_count;
    }
  }
  if (operand_count < 2) return usage_error(diagnostics, Message("SHAPE and MOVES are needed"));
  if (operand_count > operands.size()) {
    return usage_error(diagnostics, Message("more arguments than SHAPE MOVES SEED LAYOUT"));
  }
  // Reached by "--output=" or by -o with an empty argument.
  if (file && file->empty()) return usage_error(diagnostics, Message("the file name is empty"));
  const std::string_view shape = operands[0];
  // Must come before the limit check: max_walk_moves gives 600000 for an unknown name too, and
  // make_walk would return an empty text.
  if (std::none_of(std::begin(walk_shapes), std::end(walk_shapes),
                   [&](const NamedShape& s) { return s.name == shape; })) {
    return usage_error(diagnostics, Message() << "unknown shape '" << printable_name(shape) << "'");
  }
  const std::optional<std::uint64_t> moves = unsigned_decimal(operands[1]);
  if (!moves) {
    return usage_error(diagnostics, Message() << "MOVES is an unsigned decimal, not '"
                                              << printable_name(operands[1]) << "'");
  }
  // The limit depends on the shape: 600001 is refused for "box" but accepted for "turns". The
  // operand can be printed as it is, since it has parsed as digits alone.
  if (*moves > max_walk_moves(shape)) {
    return usage_error(diagnostics, Message() << "MOVES of " << shape << " is at most "
                                              << max_walk_moves(shape)
                                              << ", which zufra counts, not " << operands[1]);
  }
  std::uint64_t seed = 1;
  if (operand_count > 2) {
    const std::optional<std::uint64_t> given = unsigned_decimal(operands[2]);
    if (!given) {
      return usage_error(diagnostics, Message() << "SEED is an unsigned decimal below 2^64, not '"
                                                << printable_name(operands[2]) << "'");
    }
    seed = *given;
  }
  WalkLayout layout = WalkLayout::lines;
  if (operand_count > 3) {
    const auto* const named =
        std::find_if(std::begin(walk_layouts), std::end(walk_layouts),
                     [&](const NamedLayout& l) { return l.name == operands[3]; });
    if (named == std::end(walk_layouts)) {
      return usage_error(diagnostics,
                         Message() << "unknown layout '" << printable_name(operands[3]) << "'");
    }
    layout = named->layout;
  }
  // The whole text is held in memory before the first byte is written.
  const std::string text = make_walk(shape, *moves, seed, layout);
  if (!file || *file == "-") return print(output, text, diagnostics);
  // The name ends in a NUL: an argument or a suffix of one.
  if (const auto failure = replace_file(file->data(), text)) {
    report(diagnostics, tool_name, describe(*failure, printable_name(*file).view()));
    return ExitStatus::failure;
  }
  return ExitStatus::success;
}

}  // namespace zufra
