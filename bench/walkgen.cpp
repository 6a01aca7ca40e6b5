// walkgen SHAPE MOVES [SEED] [lines|spaced|packed]: writes a command file of
// the given shape to standard output.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "walk_shapes.hpp"

// Exits with 2 for a wrong argument count or when make_walk returns an empty text, with 1 when
// standard output took fewer bytes than the text holds, else with 0.
int main(int argc, char** argv) {
  using zufra::bench::Layout;
  if (argc < 3 || argc > 5) {
    std::fputs(
        "usage: walkgen SHAPE MOVES [SEED] [lines|spaced|packed]\n"
        "shapes: random box spiral comb straight turns\n",
        stderr);
    return 2;
  }
  const std::string_view shape = argv[1];
  const auto moves = std::strtoull(argv[2], nullptr, 10);
  // The fixed default makes repeated calls without a seed ask for the same walk.
  const auto seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  const std::string_view layout_name = argc > 4 ? argv[4] : "lines";
  // Names other than packed and spaced select lines, as does leaving the argument out.
  const Layout layout = layout_name == "packed"   ? Layout::packed
                        : layout_name == "spaced" ? Layout::spaced
                                                  : Layout::lines;
  const std::string text = zufra::bench::make_walk(shape, moves, seed, layout);
  if (text.empty()) {
    std::fprintf(stderr, "walkgen: unknown shape '%s'\n", argv[1]);
    return 2;
  }
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
