// zufra-walk, the built executable: every shape and layout makes a file
// that zufra counts and zufra-draw draws, up to the limits, and every wrong
// argument is one line and status 2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.hpp"
#include "shapes/walk_shapes.hpp"

namespace zufra {
namespace {

namespace fs = std::filesystem;
using testing::Launch;
using testing::Outcome;
using testing::read_file;

// Starts the walk generator as a separate process in a temporary folder and checks its exit
// status, its output and the files it leaves there. Each program run goes through this helper,
// which takes the argument list by value, so a caller's own list stays unchanged. Walks pass
// between programs as files in that folder: the generator writes one, then the counter or the
// drawer is started in the same folder to read it. The generator must therefore run first, and its
// status is asserted before the reader starts.
Outcome run(const char* program, const fs::path& folder, std::vector<std::string> arguments) {
  return testing::run_program(program, folder, {.arguments = std::move(arguments)});
}

// The pointer is kept for the whole run, so the text behind it has to outlive every test.
const char* const walk_tool =
    testing::chosen_executable("ZUFRA_TEST_WALK_EXECUTABLE", ZUFRA_WALK_EXECUTABLE);
const char* const counter = testing::chosen_executable("ZUFRA_TEST_EXECUTABLE", ZUFRA_EXECUTABLE);
const char* const drawer =
    testing::chosen_executable("ZUFRA_TEST_DRAW_EXECUTABLE", ZUFRA_DRAW_EXECUTABLE);

class WalkTool : public testing::TemporaryFolderTest {
 protected:
  WalkTool() : TemporaryFolderTest("zufra-walk-") {}
};

// Every shape from no move to its limit, and every layout: a file zufra
// counts (status 0), the same for the same arguments, written alike to a
// file and to standard output.
TEST_F(WalkTool, EveryShapeAndLayoutMakesAWalkZufraCounts) {
  for (const NamedShape& shape : walk_shapes) {
    const std::uint64_t limit = max_walk_moves(shape.name);
    for (const std::uint64_t moves :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{600'000}}) {
      for (const NamedLayout& layout : walk_layouts) {
        // The large count runs in one layout only, so each shape makes one big file; the small
        // counts run in every layout.
        if (moves == 600'000 && layout.layout != WalkLayout::mixed) continue;
        SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(moves) + " " +
                     std::string(layout.name));
        // A shape whose limit is below the wanted count gets its limit instead, because a count
        // above it is refused. For random the last round is exactly its limit, 600000.
        const std::vector<std::string> arguments = {std::string(shape.name),
                                                    std::to_string(std::min(moves, limit)), "7",
                                                    std::string(layout.name)};
        std::vector<std::string> to_file = arguments;
        to_file.insert(to_file.begin(), {"-o", "zufra.dat"});
        const Outcome written = run(walk_tool, folder_, to_file);
        // Stops the test here, since zufra.dat from the previous round would still be in the
        // folder and the counter could pass on that old walk.
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(written.out, "");
        // No file is named on this command line, which is why the walk has to be called zufra.dat.
        const Outcome counted = run(counter, folder_, {});
        EXPECT_EQ(counted.status, 0) << counted.err;
        if (moves == 3) {
          // A second process with the same shape, count, seed and layout must give the same bytes,
          // this time on standard output.
          EXPECT_EQ(run(walk_tool, folder_, arguments).out, read_file(folder_ / "zufra.dat"));
        }
      }
    }
  }
  // The longest walk of turns.
  const Outcome turns = run(walk_tool, folder_, {"-ozufra.dat", "turns", "100000000"});
  ASSERT_EQ(turns.status, 0) << turns.err;
  EXPECT_EQ(run(counter, folder_, {}).status, 0);
  EXPECT_EQ(read_file(folder_ / "zufra.rez"), "0\n");
}

// A walk it writes is drawn by zufra-draw, from a file or a pipe.
TEST_F(WalkTool, WalksAreDrawn) {
  ASSERT_EQ(run(walk_tool, folder_, {"--output=comb.dat", "comb", "800"}).status, 0);
  const Outcome drawn = run(drawer, folder_, {"comb.dat", "-o", "-"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  // The title carries the count, so this also shows that the drawer read the whole comb.
  EXPECT_NE(drawn.out.find("<title>count 121501:"), std::string::npos);
}

TEST_F(WalkTool, HelpListsEveryShapeAndLayoutAndVersionSaysWhichItIs) {
  const Outcome help = run(walk_tool, folder_, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(
      help.out.starts_with("usage: zufra-walk [-o FILE] [--] SHAPE MOVES [SEED [LAYOUT]]\n"));
  for (const NamedShape& shape : walk_shapes) {
    // The line break, two spaces and closing space tie the match to a whole name at the start of a
    // help line: turns is not found inside u_turns.
    EXPECT_NE(help.out.find("\n  " + std::string(shape.name) + " "), std::string::npos)
        << shape.name;
  }
  for (const NamedLayout& layout : walk_layouts) {
    EXPECT_NE(help.out.find("\n  " + std::string(layout.name) + " "), std::string::npos)
        << layout.name;
  }
  EXPECT_EQ(run(walk_tool, folder_, {"-h"}).out, help.out);
  EXPECT_EQ(run(walk_tool, folder_, {"--version"}).out, "zufra-walk " ZUFRA_VERSION "\n");
}

// Each wrong argument: status 2, its one line, nothing written.
TEST_F(WalkTool, WrongArgumentsWriteNothing) {
  // The pairs sit on the edges of the rules. 600001 is one over the limit of random, and
  // 18446744073709551616 is 2^64, one over the largest seed. "-5" is read as an option until "--"
  // ends the options, after which it is a bad MOVES.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{}, "SHAPE and MOVES are needed"},
      {{"random"}, "SHAPE and MOVES are needed"},
      {{"spirals", "5"}, "unknown shape 'spirals'"},
      {{"random", "-5"}, "unknown option '-5'"},
      {{"random", "--", "-5"}, "MOVES is an unsigned decimal, not '-5'"},
      {{"random", "5x"}, "MOVES is an unsigned decimal, not '5x'"},
      {{"random", "+5"}, "MOVES is an unsigned decimal, not '+5'"},
      {{"random", "600001"}, "MOVES of random is at most 600000, which zufra counts, not 600001"},
      {{"turns", "100000001"},
       "MOVES of turns is at most 100000000, which zufra counts, not 100000001"},
      {{"random", "99999999999999999999999"},
       "MOVES is an unsigned decimal, not '99999999999999999999999'"},
      {{"random", "5", "18446744073709551616"},
       "SEED is an unsigned decimal below 2^64, not '18446744073709551616'"},
      {{"random", "5", "1", "spacy"}, "unknown layout 'spacy'"},
      {{"random", "5", "1", "lines", "more"}, "more arguments than SHAPE MOVES SEED LAYOUT"},
      {{"random", "5", "-o"}, "option -o needs a file name"},
      {{"-o", "", "random", "5"}, "the file name is empty"},
      {{"-x\x1b", "random", "5"}, "unknown option '-x\\x1b'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome outcome = run(walk_tool, folder_, c.arguments);
    EXPECT_EQ(outcome.status, 2);
    // The whole of standard error is compared, so a second line would fail.
    EXPECT_EQ(outcome.err, "zufra-walk: " + std::string(c.message) + " (try --help)\n");
    EXPECT_EQ(outcome.out, "");
  }
  // A file that cannot be written.
  const Outcome outcome = run(walk_tool, folder_, {"-o", "absent/walk.dat", "random", "5"});
  EXPECT_EQ(outcome.status, 2);
  // An unwritable file also gives status 2, but without the hint to try --help.
  EXPECT_EQ(outcome.err,
            "zufra-walk: absent/walk.dat: cannot open for writing: No such file or directory\n");
}

}  // namespace
}  // namespace zufra
