// Every message the README's tables show is one the tools print: each has a
// recipe here that makes the tool print it, byte for byte, or names the test
// that does; a message added to the README without one fails.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "process.hpp"

namespace zufra {
namespace {

namespace fs = std::filesystem;
using testing::Launch;
using testing::Outcome;
using testing::read_file;
using testing::write_file;

// The messages between backquotes in the README's table rows, which start
// with a tool's name and hold no placeholder ("...", PICTURE).
std::set<std::string> readme_messages() {
  const std::string readme = read_file(ZUFRA_SOURCE_DIR "/README.md");
  std::set<std::string> messages;
  std::size_t start = 0;
  for (std::size_t end; (end = readme.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = readme.substr(start, end - start);
    if (!line.starts_with("|")) continue;
    for (std::size_t open = line.find("`zufra"); open != std::string::npos;
         open = line.find("`zufra", open + 1)) {
      const std::size_t close = line.find('`', open + 1);
      const std::string message = line.substr(open + 1, close - open - 1);
      const bool tool = message.starts_with("zufra: ") || message.starts_with("zufra-draw: ") ||
                        message.starts_with("zufra-walk: ");
      if (tool && message.find("...") == std::string::npos &&
          message.find("PICTURE") == std::string::npos) {
        messages.insert(message);
      }
      open = close;
    }
  }
  return messages;
}

// How to make a tool print a message: the tool, its command file (none
// where null), how to lay out the folder, and how to start it.
struct Recipe {
  const char* tool;
  std::optional<std::string> walk;
  std::function<void(const fs::path& folder)> lay_out = nullptr;
  Launch launch = {};
};

class Docs : public testing::TemporaryFolderTest {
 protected:
  Docs() : TemporaryFolderTest("zufra-docs-") {}
};

TEST_F(Docs, EveryMessageInTheReadmeIsOneTheToolsPrint) {
  const char* const zufra = testing::chosen_executable("ZUFRA_TEST_EXECUTABLE", ZUFRA_EXECUTABLE);
  const char* const draw =
      testing::chosen_executable("ZUFRA_TEST_DRAW_EXECUTABLE", ZUFRA_DRAW_EXECUTABLE);
  const auto moves_past_capacity = [] {
    std::string walk = std::to_string(store_capacity + 1) + "\n";
    for (std::size_t i = 0; i <= store_capacity; ++i) walk += "T 1\n";
    return walk;
  };
  const std::map<std::string, Recipe> recipes = {
      {"zufra: zufra.dat:3:1: FAIL: unknown command 't', expected T, K or L, command 2 of 5",
       {zufra, "5\nK\nt 3\nK\nK\nK\n"}},
      {"zufra: zufra.dat:2:3: expected a distance after T (an unsigned decimal), found '-', "
       "command 1 of 1",
       {zufra, "1\nT -5\n"}},
      {"zufra: zufra.dat:1:1: expected the command count (an unsigned decimal), found 'x'",
       {zufra, "x"}},
      {"zufra: zufra.dat:1:5: the distance exceeds 4294967295, command 1 of 1",
       {zufra, "1 T 4294967296"}},
      {"zufra: zufra.dat:1:1: the command count exceeds 4294967295", {zufra, "4294967296 K"}},
      {"zufra: zufra.dat: unexpected end of file, expected a command letter (2 of 3 commands "
       "read), command 3 of 3",
       {zufra, "3 T 1 K"}},
      {"zufra: zufra.dat: unexpected end of file, expected a distance after T (0 of 1 commands "
       "read), command 1 of 1",
       {zufra, "1 T"}},
      {"zufra: zufra.dat: unexpected end of file, expected the command count", {zufra, ""}},
      {"zufra: zufra.dat:300002:1: more than 300000 horizontal moves, command 300001 of 300001",
       {zufra, moves_past_capacity()}},
      {"zufra: zufra.dat: cannot open: No such file or directory", {zufra, std::nullopt}},
      {"zufra: zufra.dat: cannot read: Is a directory",
       {zufra, std::nullopt, [](const fs::path& f) { fs::create_directory(f / "zufra.dat"); }}},
      {"zufra: zufra.dat: read error: Input/output error, command 3 of 5",
       {zufra, "5\nK\nK\nK\nK\nK\n", nullptr, {.faults = {{"ZUFRA_FAULT_AFTER", "6"}}}}},
      {"zufra: zufra.rez: cannot open for writing: Is a directory",
       {zufra, "1 T 1", [](const fs::path& f) { fs::create_directory(f / "zufra.rez"); }}},
      {"zufra: zufra.rez: write failed: No space left on device",
       {zufra, "1 T 1",
        [](const fs::path& f) { fs::create_symlink("/dev/full", f / "zufra.rez"); }}},
      {"zufra: zufra.rez: cannot replace: Input/output error",
       {zufra,
        "1 T 1",
        [](const fs::path& f) { write_file(f / "zufra.rez", "41\n"); },
        {.faults = {{"ZUFRA_FAULT_RENAME", "io"}}}}},
      {"zufra-draw: unknown option '-x' (try --help)",
       {draw, "1 T 1", nullptr, {.arguments = {"-x"}}}},
      {"zufra-draw: option -o needs a file name (try --help)",
       {draw, "1 T 1", nullptr, {.arguments = {"-o"}}}},
      {"zufra-draw: more than one command file given (try --help)",
       {draw, "1 T 1", nullptr, {.arguments = {"zufra.dat", "zufra.dat"}}}},
      {"zufra-draw: the picture's file name is empty (try --help)",
       {draw, "1 T 1", nullptr, {.arguments = {"-o", ""}}}},
      {"zufra-draw: bad region '1:0,0:0', expected X0:X1,Y0:Y1 with X0 <= X1, Y0 <= Y1 and every "
       "value above -2^61 and below 2^61 (try --help)",
       {draw, "1 T 1", nullptr, {.arguments = {"--region", "1:0,0:0"}}}},
      {"zufra-draw: option --region needs X0:X1,Y0:Y1 (try --help)",
       {draw, "1 T 1", nullptr, {.arguments = {"--region"}}}},
  };
  // Messages whose making needs a race or a limit that a test elsewhere
  // sets up, and where.
  const std::map<std::string, std::string> made_elsewhere = {
      {"zufra: zufra.rez: created by another process meanwhile; kept as it is",
       "ReplaceFile.KeepsAFileThatAppearsAtTheNewName and Messages.NameTheStepOfAFailedWrite"},
      {"zufra-draw: out of memory for the picture",
       "a ulimit -v between the address space zufra-draw starts in and the one its picture "
       "needs, as the README says; not a test, since sanitizers take no such limit"},
  };
  const std::set<std::string> messages = readme_messages();
  EXPECT_GE(messages.size(), recipes.size());
  for (const std::string& message : messages) {
    SCOPED_TRACE(message);
    if (made_elsewhere.count(message) != 0) continue;
    const auto recipe = recipes.find(message);
    ASSERT_NE(recipe, recipes.end()) << "no recipe makes this message";
    const fs::path folder = folder_ / std::to_string(std::hash<std::string>{}(message));
    fs::create_directories(folder);
    if (recipe->second.walk) write_file(folder / "zufra.dat", *recipe->second.walk);
    if (recipe->second.lay_out) recipe->second.lay_out(folder);
    const Outcome outcome =
        testing::run_program(recipe->second.tool, folder, recipe->second.launch);
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(outcome.err, message + "\n");
  }
}

}  // namespace
}  // namespace zufra
