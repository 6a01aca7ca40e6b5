// zufra-draw, the built executable: the picture of small walks against
// their cell sets, the size of walks at capacity, options and failures.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/utf8.hpp"
#include "fixtures.hpp"
#include "process.hpp"
#include "walk_oracle.hpp"
#include "walk_shapes.hpp"

namespace zufra {
namespace {

namespace fs = std::filesystem;
using testing::CellSet;
using testing::Command;
using testing::Launch;
using testing::Outcome;
using testing::read_file;
using testing::write_file;

Outcome run_draw(const fs::path& folder, Launch launch = {}) {
  return testing::run_program(
      testing::chosen_executable("ZUFRA_TEST_DRAW_EXECUTABLE", ZUFRA_DRAW_EXECUTABLE), folder,
      launch);
}

// The value of attribute `name` in the tag that starts at `tag`.
std::int64_t attribute(const std::string& svg, std::size_t tag, const std::string& name) {
  const std::size_t at = svg.find(" " + name + "=\"", tag);
  EXPECT_LT(at, svg.find('>', tag)) << name << " missing in " << svg.substr(tag, 80);
  return std::stoll(svg.substr(at + name.size() + 3));
}

// The cells of the rects in <g id="`group`" ...>: each rect's x, y, width
// and height are cells there.
CellSet drawn_cells(const std::string& svg, const std::string& group) {
  CellSet cells;
  const std::size_t begin = svg.find("<g id=\"" + group + "\"");
  if (begin == std::string::npos) return cells;
  const std::size_t end = svg.find("</g>", begin);
  for (std::size_t tag = svg.find("<rect ", begin); tag < end; tag = svg.find("<rect ", tag + 1)) {
    const std::int64_t x = attribute(svg, tag, "x");
    const std::int64_t y = attribute(svg, tag, "y");
    const std::int64_t width = attribute(svg, tag, "width");
    const std::int64_t height = attribute(svg, tag, "height");
    for (std::int64_t dx = 0; dx < width; ++dx) {
      for (std::int64_t dy = 0; dy < height; ++dy) cells.emplace(x + dx, y + dy);
    }
  }
  return cells;
}

// The count the picture's title gives.
std::string title_count(const std::string& svg) {
  const std::string mark = "<title>count ";
  const std::size_t at = svg.find(mark);
  if (at == std::string::npos) return "none";
  const std::size_t digits = at + mark.size();
  return svg.substr(digits, svg.find(':', digits) - digits);
}

class Draw : public testing::TemporaryFolderTest {
 protected:
  Draw() : TemporaryFolderTest("zufra-draw-") {}
};

// Every cell the picture draws is an entered one and the other way round;
// the crossing cells are exactly those entered by both a horizontal and a
// vertical move; the title's count is the walk's.
TEST_F(Draw, SmallWalksShowExactlyTheirCellsAndCrossings) {
  std::mt19937_64 random(41);
  std::vector<std::vector<Command>> walks = {
      {},
      {{'T', 5}, {'K'}, {'T', 2}},
      {{'T', 3}, {'K'}, {'T', 2}, {'K'}, {'T', 1}, {'K'}, {'T', 4}},
      {{'K'}, {'K'}, {'T', 2}, {'L'}, {'T', 1}, {'K'}, {'K'}, {'T', 1}},
      {{'T', 0}, {'K'}, {'T', 0}},
  };
  for (int round = 0; round < 150; ++round) {
    std::vector<Command> walk;
    for (auto i = static_cast<std::size_t>(1 + random() % 40); i > 0; --i) {
      if (random() % 3 != 0) walk.push_back({random() % 2 == 0 ? 'K' : 'L'});
      walk.push_back({'T', static_cast<std::uint32_t>(random() % (round % 2 == 0 ? 4 : 12))});
    }
    walks.push_back(walk);
  }
  for (const std::vector<Command>& walk : walks) {
    const std::string text = testing::to_text(walk, true);
    SCOPED_TRACE(text);
    write_file(folder_ / "walk.dat", text);
    const Outcome outcome = run_draw(folder_, {.arguments = {"walk.dat", "-o", "-"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto [horizontal, vertical] = testing::cells_by_orientation(walk);
    CellSet entered = horizontal;
    entered.insert(vertical.begin(), vertical.end());
    CellSet both;
    for (const auto& cell : horizontal) {
      if (vertical.count(cell) != 0) both.insert(cell);
    }
    EXPECT_EQ(drawn_cells(outcome.out, "cells"), entered);
    EXPECT_EQ(drawn_cells(outcome.out, "crossings"), both);
    EXPECT_EQ(title_count(outcome.out), std::to_string(entered.size()));
  }
}

// At capacity, of every shape, the picture stays small and its title gives
// zufra's count.
RunStores stores;

TEST_F(Draw, WalksAtCapacityStayWithinTheSizeBound) {
  for (const std::string_view shape : bench::shape_names) {
    SCOPED_TRACE(std::string(shape));
    const std::string text = bench::make_walk(
        shape, shape == "turns" ? 5'000'000 : 2 * store_capacity, 1, bench::Layout::lines);
    write_file(folder_ / "zufra.dat", text);
    const Outcome outcome = run_draw(folder_);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string svg = read_file(folder_ / "zufra.svg");
    EXPECT_LT(svg.size(), 4'000'000U);
    EXPECT_EQ(title_count(svg), std::to_string(testing::count_text(stores, text)));
  }
}

TEST_F(Draw, ReadsStandardInputAndWritesTheDefaultPicture) {
  write_file(folder_ / "walk.dat", "3 T 5 K T 2");
  Outcome outcome = run_draw(folder_, {.arguments = {"-"}, .standard_input = folder_ / "walk.dat"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(title_count(read_file(folder_ / "zufra.svg")), "7");
  EXPECT_TRUE(outcome.out.empty());

  outcome = run_draw(folder_, {.arguments = {"--output=other.svg", "walk.dat"}});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(title_count(read_file(folder_ / "other.svg")), "7");
}

TEST_F(Draw, HelpAndVersion) {
  for (const char* help : {"--help", "-h"}) {
    const Outcome outcome = run_draw(folder_, {.arguments = {help}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("usage: zufra-draw", 0), 0U) << outcome.out;
    for (const char* form : {"-oPICTURE", "--output=PICTURE", "--output PICTURE", "  --  "}) {
      EXPECT_NE(outcome.out.find(form), std::string::npos) << form;
    }
  }
  Outcome outcome = run_draw(folder_, {.arguments = {"--version"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "zufra-draw " ZUFRA_VERSION "\n");
  // Standard output that takes nothing: one line, status 2.
  for (const char* option : {"--help", "--version"}) {
    outcome = run_draw(folder_, {.arguments = {option}, .standard_output = "/dev/full"});
    EXPECT_EQ(outcome.status, 2) << option;
    EXPECT_EQ(outcome.err, "zufra-draw: <stdout>: write failed: No space left on device\n");
  }
}

// A file name that is not UTF-8 makes a well-formed picture; names with
// controls reach standard error escaped, on one line.
TEST_F(Draw, NamesOfAnyBytesMakeWellFormedPicturesAndMessages) {
  write_file(folder_ / "caf\xe9.dat", "1 T 3");
  Outcome outcome = run_draw(folder_, {.arguments = {"caf\xe9.dat", "-o", "-"}});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  for (std::string_view rest = outcome.out; !rest.empty();) {
    const std::size_t length = utf8_length(rest);
    ASSERT_NE(length, 0U) << "not UTF-8 at byte " << outcome.out.size() - rest.size();
    rest.remove_prefix(length);
  }
  EXPECT_NE(outcome.out.find("caf\xef\xbf\xbd.dat"), std::string::npos);

  outcome = run_draw(folder_, {.arguments = {"a\nzufra-draw: forged\x1b[31m.dat"}});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "zufra-draw: a\\x0azufra-draw: forged\\x1b[31m.dat: cannot open: No such file or "
            "directory\n");
  outcome = run_draw(folder_, {.arguments = {"-\x1b"}});
  EXPECT_EQ(outcome.err, "zufra-draw: unknown option '-\\x1b' (try --help)\n");
}

// Each failure: its status, one line in zufra-draw's form, and no picture
// written, an earlier one kept.
TEST_F(Draw, FailuresWriteNoPicture) {
  using std::string_literals::operator""s;
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {"bad letter", {"bad.dat"}, 1, "zufra-draw: bad.dat:1:3: FAIL: unknown command 'x'"},
      {"too short", {"short.dat"}, 1, "zufra-draw: short.dat: unexpected end of file"},
      {"missing file", {"absent.dat"}, 2, "zufra-draw: absent.dat: cannot open: "},
      {"a directory", {"."}, 2, "zufra-draw: .: cannot read: Is a directory"},
      {"unknown option", {"-x", "good.dat"}, 2, "zufra-draw: unknown option '-x'"},
      {"two files", {"good.dat", "bad.dat"}, 2, "zufra-draw: more than one command file"},
      {"output name missing", {"good.dat", "-o"}, 2, "zufra-draw: option -o needs a file name"},
  };
  write_file(folder_ / "bad.dat", "2 x T 1");
  write_file(folder_ / "short.dat", "3 T 1");
  write_file(folder_ / "good.dat", "1 T 1");
  for (const auto& c : cases) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (earlier ? ", earlier picture" : ", no picture"));
      fs::remove(folder_ / "zufra.svg");
      if (earlier) write_file(folder_ / "zufra.svg", "<svg/>\n");
      const Outcome outcome = run_draw(folder_, {.arguments = c.arguments});
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_EQ(outcome.err.rfind(c.message, 0), 0U) << outcome.err;
      EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
      EXPECT_EQ(fs::exists(folder_ / "zufra.svg"), earlier);
      if (earlier) {
        EXPECT_EQ(read_file(folder_ / "zufra.svg"), "<svg/>\n");
      }
    }
  }
}

// A picture that would land on the command file, under its own name,
// through a link or on standard output, is refused and nothing is written.
TEST_F(Draw, RefusesToWriteOverItsCommandFile) {
  const std::string walk = "1 T 1";
  const fs::path dat = folder_ / "walk.dat";
  write_file(dat, walk);
  fs::create_symlink("walk.dat", folder_ / "link.svg");
  const struct {
    Launch launch;
    const char* named;
  } cases[] = {
      {{.arguments = {"-o", "walk.dat", "walk.dat"}}, "walk.dat"},
      {{.arguments = {"-o", "link.svg", "walk.dat"}}, "link.svg"},
      {{.arguments = {"-o", "walk.dat", "-"}, .standard_input = dat}, "walk.dat"},
      {{.arguments = {"-o", "-", "walk.dat"}, .standard_output = dat}, "<stdout>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const Outcome outcome = run_draw(folder_, c.launch);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "zufra-draw: " + std::string(c.named) +
                               ": the picture would replace the command file\n");
    EXPECT_EQ(read_file(dat), walk);
  }
}

}  // namespace
}  // namespace zufra
