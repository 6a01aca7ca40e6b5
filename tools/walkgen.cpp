// walkgen SHAPE MOVES [SEED] [lines|spaced|packed|zeros|blank|crlf|tabs|mixed]: writes a command
// file of the given shape to standard output.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "walk_shapes.hpp"

namespace {

// Turns a shape name, a move count, an optional seed and an optional layout into a walk on
// standard output. Arguments are checked from left to right, and the first bad one ends the run
// through this function, whose result, 2, becomes the exit status. A null problem prints the usage
// text alone.
int usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "walkgen: %s\n", problem);
  std::fputs(
      "usage: walkgen SHAPE MOVES [SEED] [lines|spaced|packed|zeros|blank|crlf|tabs|mixed]\n"
      "shapes: random box spiral comb straight turns wide two_lines u_turns lattice column\n"
      "MOVES and SEED: unsigned decimals\n",
      stderr);
  return 2;
}

// An unsigned decimal and nothing else.
bool parse_number(const char* text, std::uint64_t& value) {
  // strtoull would skip leading spaces and accept a sign, turning "-5" into a huge number, so the
  // first character must be a digit.
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success.
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) return usage(nullptr);
  const std::string_view shape = argv[1];
  std::uint64_t moves = 0;
  std::uint64_t seed = 1;
  if (!parse_number(argv[2], moves)) return usage("MOVES is not an unsigned decimal");
  if (argc > 3 && !parse_number(argv[3], seed)) return usage("SEED is not an unsigned decimal");
  const std::string_view layout_name = argc > 4 ? argv[4] : "lines";
  const auto* const named =
      std::find_if(std::begin(zufra::bench::layout_names), std::end(zufra::bench::layout_names),
                   [&](const zufra::bench::NamedLayout& l) { return l.name == layout_name; });
  // Must come before named->layout is read, as the end pointer refers to no entry.
  if (named == std::end(zufra::bench::layout_names)) {
    return usage("the layout is not lines, spaced, packed, zeros, blank, crlf, tabs or mixed");
  }
  const std::string text = zufra::bench::make_walk(shape, moves, seed, named->layout);
  // The shape is not checked earlier; an empty text is the sign of an unknown one.
  if (text.empty()) return usage("unknown shape");
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
