/*
 * Runs the zufra-draw command: it parses the arguments, loads a walk, counts its cells and
 * crossings, and writes the result as an SVG picture. Loading fills the static run stores and,
 * through a Recorder, the static list of moves; the count and the drawing then work from both. The
 * check that the picture would not replace its own input needs the device and inode found by
 * loading, so it sits between loading and writing. Because the working memory is shared and
 * static, two calls of run_draw must not overlap.
 */
#include "draw/draw_tool.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "count/count.hpp"
#include "draw/picture.hpp"
#include "files/load_walk.hpp"
#include "files/messages.hpp"
#include "files/replace_file.hpp"
#include "walk/tracer.hpp"

#ifndef ZUFRA_VERSION
#define ZUFRA_VERSION "unknown"
#endif

namespace zufra {
namespace {

// Static storage keeps these large buffers off the stack and the heap, and constinit rules out any
// constructor running at startup.
constinit RunStores run_stores;
// The count's working memory, beside the stores it counts.
constinit CountMemory count_memory{};

// Every move of a walk, for the path; a walk has at most one per run.
constinit std::array<Move, 2 * store_capacity> moves{};

// Listens while load_walk traces the commands, so the path needs no second pass over the input.
// Moves go into the shared array from index 0, so a second Recorder overwrites what the first one
// stored.
class Recorder final : public WalkObserver {
 public:
  void move(Coordinate x, Coordinate y, unsigned heading, std::uint32_t distance) override {
    // The tracer refuses a move past the stores' capacity before telling it.
    moves[count_++] = {x, y, heading, distance};
  }
  // Turns are only counted; the last heading told is kept as the walk's final one, and it stays 0
  // if no turn is reported.
  void turn(unsigned heading) override {
    ++turns_;
    heading_ = heading;
  }
  // The span points into the shared array and covers only the moves told so far, so take it after
  // loading has ended.
  std::span<const Move> moves_made() const { return {moves.data(), count_}; }
  std::uint64_t turns() const { return turns_; }
  unsigned heading() const { return heading_; }

 private:
  std::size_t count_ = 0;
  std::uint64_t turns_ = 0;
  unsigned heading_ = 0;
};

constexpr std::string_view usage =
    "usage: zufra-draw [-o PICTURE] [--region X0:X1,Y0:Y1] [--] [COMMAND_FILE]\n"
    "Draws the walk of COMMAND_FILE (default zufra.dat, - for standard input) as an\n"
    "SVG picture in PICTURE (default zufra.svg, - for standard output): the cells it\n"
    "enters, those entered both by a horizontal and a vertical move, start, end and\n"
    "path. Exit status 0, 1 for a malformed command file, 2 otherwise.\n"
    "  -o PICTURE, -oPICTURE,\n"
    "  --output PICTURE, --output=PICTURE\n"
    "                        where the picture goes\n"
    "  --region X0:X1,Y0:Y1, --region=X0:X1,Y0:Y1\n"
    "                        draw only the cells X0..X1, Y0..Y1 (inclusive, each\n"
    "                        above -2^61 and below 2^61)\n"
    "  -h, --help            this text\n"
    "      --version         the version\n"
    "  --                    what follows is the command file, even if it starts with -\n";

constexpr std::string_view tool_name = "zufra-draw";

// Whether writing the picture to `picture` ("-" standard output; a name
// ending in a NUL) would overwrite the regular file `command` was read from,
// under any name.
bool overwrites_command_file(const LoadedFile& command, std::string_view picture) {
  // Input from a pipe or a terminal has no contents that writing the picture could destroy.
  if (!command.regular) return false;
  struct stat output {};
  // stat follows symbolic links, so a link to the command file is caught, and fstat catches
  // standard output redirected onto it. A picture that does not exist yet makes stat fail, which
  // counts as no clash.
  const int reached =
      picture == "-" ? ::fstat(STDOUT_FILENO, &output) : ::stat(picture.data(), &output);
  return reached == 0 && is_command_file(command, output.st_dev, output.st_ino);
}

// Writes `text` to standard output, with its status.
ExitStatus print(std::FILE* output, std::string_view text, std::FILE* diagnostics) {
  return print_all(output, text, diagnostics, tool_name) ? ExitStatus::success
                                                         : ExitStatus::failure;
}

// The box of --region X0:X1,Y0:Y1 (signed decimals, X0 <= X1, Y0 <= Y1,
// each side fewer than 2^62 cells), or none where the text is not one.
std::optional<CellBox> parse_region(std::string_view text) {
  CellBox box;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  // Reads one number at `at` and steps over the separator that must follow. A NUL as `then` asks
  // for no separator; the caller's at != end check then rejects trailing text. Overflowing
  // numbers, a leading plus sign and leading blanks fail in from_chars.
  const auto number = [&](Coordinate& value, char then) {
    const auto [past, ec] = std::from_chars(at, end, value);
    if (ec != std::errc{} || (then != '\0' && (past == end || *past != then))) return false;
    at = then == '\0' ? past : past + 1;
    return true;
  };
  if (!number(box.x_low, ':') || !number(box.x_high, ',') || !number(box.y_low, ':') ||
      !number(box.y_high, '\0') || at != end) {
    return std::nullopt;
  }
  // With both ends strictly inside this limit, high - low is at most 2^62 - 2, so the subtraction
  // cannot overflow 64 bits.
  constexpr Coordinate limit = Coordinate{1} << 61;
  const auto fits = [&](Coordinate low, Coordinate high) {
    return low <= high && low > -limit && high < limit;
  };
  if (!fits(box.x_low, box.x_high) || !fits(box.y_low, box.y_high)) return std::nullopt;
  return box;
}

ExitStatus usage_error(std::FILE* diagnostics, const Message& text) {
  report(diagnostics, tool_name, Message() << text << " (try --help)");
  return ExitStatus::failure;
}

}  // namespace

// Device and inode together identify a file whatever path led to it, so names are never compared.
bool is_command_file(const LoadedFile& command, dev_t device, ino_t inode) {
  return command.regular && device == command.device && inode == command.inode;
}

ExitStatus run_draw(std::span<const char* const> arguments, std::FILE* output,
                    std::FILE* diagnostics) {
  ignore_write_signals();
  std::string_view input = "zufra.dat";
  std::string_view picture = "zufra.svg";
  bool input_given = false;
  std::optional<CellBox> region;
  bool options_end = false;
  // Arguments are handled strictly left to right: a repeated option overrides the earlier one, and
  // --help or --version returns at once, leaving later arguments unchecked.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (!options_end && (a == "-o" || a == "--output")) {
      if (i + 1 == arguments.size())
        return usage_error(diagnostics,
                           Message() << "option " << printable_name(a) << " needs a file name");
      // The next argument is taken as it is, even with a leading dash, which is what lets "-o -"
      // mean standard output.
      picture = arguments[++i];
    } else if (!options_end && (a == "--region" || a.starts_with("--region="))) {
      if (a == "--region" && i + 1 == arguments.size())
        return usage_error(diagnostics, Message("option --region needs X0:X1,Y0:Y1"));
      const std::string_view text =
          a == "--region" ? std::string_view(arguments[++i]) : a.substr(9);
      region = parse_region(text);
      if (!region) {
        return usage_error(diagnostics,
                           Message() << "bad region '" << printable_name(text)
                                     << "', expected X0:X1,Y0:Y1 with X0 <= X1, Y0 <= Y1 and "
                                        "every value above -2^61 and below 2^61");
      }
    } else if (!options_end && a.starts_with("--output=")) {
      picture = a.substr(9);
    } else if (!options_end && a.starts_with("-o") && a.size() > 2) {
      picture = a.substr(2);
    } else if (!options_end && (a == "--help" || a == "-h")) {
      return print(output, usage, diagnostics);
    } else if (!options_end && a == "--version") {
      return print(output, "zufra-draw " ZUFRA_VERSION "\n", diagnostics);
    } else if (!options_end && a == "--") {
      // From here on the option tests fail, so a name such as -x reaches the command file branch.
      options_end = true;
    } else if (!options_end && a.size() > 1 && a[0] == '-') {
      return usage_error(diagnostics, Message() << "unknown option '" << printable_name(a) << "'");
    } else if (input_given) {
      return usage_error(diagnostics, Message("more than one command file given"));
    } else {
      input = a;
      input_given = true;
    }
  }
  // Reached by "--output=" or by an empty argument after -o.
  if (picture.empty()) return usage_error(diagnostics, Message("the picture's file name is empty"));

  // Both names end in a NUL: each is an argument, a suffix of one, or a
  // literal. No failure needs the heap.
  const bool from_standard_input = input == "-";
  const std::string_view input_name = from_standard_input ? "<stdin>" : input;
  // The names as messages show them (the picture keeps input_name as it is).
  const Message shown_input = printable_name(input_name);
  const Message shown_picture = printable_name(picture);
  Recorder recorder;
  // A null name selects standard input. The recorder is filled during this call, so its results
  // are read only afterwards.
  const auto loaded =
      load_walk(from_standard_input ? nullptr : input.data(), run_stores, &recorder);
  if (const auto* failure = std::get_if<LoadFailure>(&loaded)) {
    report(diagnostics, tool_name, describe(*failure, shown_input.view()));
    return status_of(*failure);
  }
  // Must come before any write, while the command file is still intact.
  if (overwrites_command_file(std::get<LoadedFile>(loaded), picture)) {
    report(diagnostics, tool_name,
           Message() << (picture == "-" ? Message("<stdout>") : shown_picture)
                     << ": the picture would replace the command file");
    return ExitStatus::failure;
  }
  RunStores& stores = run_stores;
  WalkView walk;
  walk.name = input_name;
  walk.moves = recorder.moves_made();
  walk.turn_count = recorder.turns();
  walk.final_heading = recorder.heading();
  // Where no region clips the walk, the picture's counts take the count's
  // sweep rather than prepare their own.
  std::optional<PreparedSweep> prepared;
  // With a region, prepared stays empty and draw_walk receives a null pointer for it.
  const WalkCount count =
      region ? count_walk(stores, count_memory) : count_walk(stores, count_memory, prepared);
  walk.count = count.cells;
  walk.crossings = count.crossings;
  walk.horizontal = stores.horizontal.runs();
  walk.vertical = stores.vertical.runs();
  walk.region = region;
  walk.memory = &count_memory;
  // Points into the local optional, which therefore has to outlive the draw_walk call.
  walk.prepared = prepared ? &*prepared : nullptr;
  // The whole picture is built in memory before the output is touched.
  const std::string svg = draw_walk(walk);

  if (picture == "-") {
    // Writes to the descriptor itself; the `output` stream serves only the help and version texts.
    // A nonzero result is the error number that the message reports.
    if (const int failure = write_all(STDOUT_FILENO, svg); failure != 0) {
      report(diagnostics, tool_name, system_text("<stdout>", "write failed", failure));
      return ExitStatus::failure;
    }
    return ExitStatus::success;
  }
  if (const auto failure = replace_file(picture.data(), svg)) {
    report(diagnostics, tool_name, describe(*failure, shown_picture.view()));
    return ExitStatus::failure;
  }
  return ExitStatus::success;
}

}  // namespace zufra
