// Every message the man pages list, and every one the README shows, is one
// the tools print: each has a recipe here that makes the tool print it,
// byte for byte where the page shows it whole, or names the test that
// does; a message added to a page without one fails.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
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

// A message as a man page lists it: its text as the page shows it, with
// each placeholder between angle brackets, and the literal parts around its
// placeholders (the first before any, each next one after a placeholder).
struct ListedMessage {
  std::string shown;
  std::vector<std::string> parts;
};

// Whether `text` is one of the messages `parts` stands for: a placeholder
// stands for one or more characters.
bool matches(std::span<const std::string> parts, std::string_view text) {
  if (!text.starts_with(parts[0])) return false;
  text.remove_prefix(parts[0].size());
  if (parts.size() == 1) return text.empty();
  for (std::size_t taken = 1; taken <= text.size(); ++taken) {
    if (matches(parts.subspan(1), text.substr(taken))) return true;
  }
  return false;
}

// The roff escapes the pages' messages use, as the characters they show.
std::string unescape(std::string text) {
  const std::pair<std::string_view, std::string_view> escapes[] = {
      {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""}};
  for (const auto& [escape, shown] : escapes) {
    for (std::size_t at; (at = text.find(escape)) != std::string::npos;) {
      text.replace(at, escape.size(), shown);
    }
  }
  return text;
}

// The messages of the man pages' DIAGNOSTICS and FILES: each `.B` or `.BI`
// line whose text starts with a tool's name and a colon. In a `.BI` line,
// the italic arguments (every second) are placeholders.
std::vector<ListedMessage> man_page_messages() {
  std::vector<ListedMessage> messages;
  for (const char* page : {"zufra", "zufra-draw", "zufra-walk"}) {
    const std::string text = read_file(std::string(ZUFRA_SOURCE_DIR "/docs/") + page + ".1.in");
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      const bool alternating = line.starts_with(".BI ");
      if (!alternating && !line.starts_with(".B ")) continue;
      std::vector<std::string> arguments;
      for (std::size_t at = line.find(' ') + 1; at < line.size();) {
        if (line[at] == ' ') {
          ++at;
        } else if (line[at] == '"') {
          const std::size_t close = line.find('"', at + 1);
          arguments.push_back(line.substr(at + 1, close - at - 1));
          at = close + 1;
        } else {
          const std::size_t close = std::min(line.find(' ', at), line.size());
          arguments.push_back(line.substr(at, close - at));
          at = close;
        }
      }
      if (arguments.empty() || !arguments[0].starts_with(std::string(page) + ": ")) continue;
      ListedMessage message{"", {""}};
      for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string shown = unescape(arguments[i]);
        if (alternating && i % 2 == 1) {
          message.shown += "<" + shown + ">";
          message.parts.emplace_back();
        } else {
          message.shown += shown;
          message.parts.back() += shown;
        }
        if (!alternating && i + 1 < arguments.size()) {
          message.shown += ' ';
          message.parts.back() += ' ';
        }
      }
      messages.push_back(std::move(message));
    }
  }
  return messages;
}

// The messages between backquotes in the README: those that start with a
// tool's name.
std::set<std::string> readme_messages() {
  const std::string readme = read_file(ZUFRA_SOURCE_DIR "/README.md");
  std::set<std::string> messages;
  for (std::size_t open = readme.find("`zufra"); open != std::string::npos;
       open = readme.find("`zufra", open + 1)) {
    const std::size_t close = readme.find('`', open + 1);
    const std::string message = readme.substr(open + 1, close - open - 1);
    if (message.starts_with("zufra: ") || message.starts_with("zufra-draw: ") ||
        message.starts_with("zufra-walk: ")) {
      messages.insert(message);
    }
    open = close;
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

TEST_F(Docs, EveryMessageOfTheManPagesAndTheReadmeIsOneTheToolsPrint) {
  const char* const zufra = testing::chosen_executable("ZUFRA_TEST_EXECUTABLE", ZUFRA_EXECUTABLE);
  const char* const draw =
      testing::chosen_executable("ZUFRA_TEST_DRAW_EXECUTABLE", ZUFRA_DRAW_EXECUTABLE);
  const char* const walk =
      testing::chosen_executable("ZUFRA_TEST_WALK_EXECUTABLE", ZUFRA_WALK_EXECUTABLE);
  const auto moves_past_capacity = [](const char* turn) {
    std::string text = std::to_string(store_capacity + 1 + (*turn != 0 ? 1 : 0)) + "\n" + turn;
    for (std::size_t i = 0; i <= store_capacity; ++i) text += "T 1\n";
    return text;
  };
  const auto picture = [](const fs::path& f) { write_file(f / "zufra.svg", "<svg/>\n"); };
  // Each message, as the tool prints it, and how to make it print it.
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
       {zufra, moves_past_capacity("")}},
      {"zufra: zufra.dat:300003:1: more than 300000 vertical moves, command 300002 of 300002",
       {zufra, moves_past_capacity("K\n")}},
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
      {"zufra-draw: zufra.dat:3:1: FAIL: unknown command 't', expected T, K or L, command 2 of 5",
       {draw, "5\nK\nt 3\nK\nK\nK\n"}},
      {"zufra-draw: absent/p.svg: cannot open for writing: No such file or directory",
       {draw, "1 T 1", nullptr, {.arguments = {"-o", "absent/p.svg"}}}},
      {"zufra-draw: /dev/full: write failed: No space left on device",
       {draw, "1 T 1", nullptr, {.arguments = {"-o", "/dev/full"}}}},
      {"zufra-draw: zufra.svg: cannot replace: Input/output error",
       {draw, "1 T 1", picture, {.faults = {{"ZUFRA_FAULT_RENAME", "io"}}}}},
      {"zufra-draw: <stdout>: write failed: No space left on device",
       {draw, "1 T 1", nullptr, {.arguments = {"-o", "-"}, .standard_output = "/dev/full"}}},
      {"zufra-draw: zufra.dat: the picture would replace the command file",
       {draw, "1 T 1", nullptr, {.arguments = {"-o", "zufra.dat"}}}},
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
      {"zufra-walk: unknown shape 'spirals' (try --help)",
       {walk, std::nullopt, nullptr, {.arguments = {"spirals", "5"}}}},
      {"zufra-walk: MOVES of random is at most 600000, which zufra counts, not 600001 (try "
       "--help)",
       {walk, std::nullopt, nullptr, {.arguments = {"random", "600001"}}}},
      {"zufra-walk: MOVES is an unsigned decimal, not '5x' (try --help)",
       {walk, std::nullopt, nullptr, {.arguments = {"random", "5x"}}}},
      {"zufra-walk: absent/w.dat: cannot open for writing: No such file or directory",
       {walk, std::nullopt, nullptr, {.arguments = {"-o", "absent/w.dat", "random", "5"}}}},
      {"zufra-walk: /dev/full: write failed: No space left on device",
       {walk, std::nullopt, nullptr, {.arguments = {"-o", "/dev/full", "random", "5"}}}},
      {"zufra-walk: w.dat: cannot replace: Input/output error",
       {walk,
        std::nullopt,
        [](const fs::path& f) { write_file(f / "w.dat", "0\n"); },
        {.arguments = {"-o", "w.dat", "random", "5"}, .faults = {{"ZUFRA_FAULT_RENAME", "io"}}}}},
      {"zufra-walk: <stdout>: write failed: No space left on device",
       {walk,
        std::nullopt,
        nullptr,
        {.arguments = {"random", "5"}, .standard_output = "/dev/full"}}},
  };
  // Messages whose making needs a race or a limit that a test elsewhere
  // sets up, and where; as the pages show them.
  const std::map<std::string, std::string> made_elsewhere = {
      {"zufra: zufra.rez: created by another process meanwhile; kept as it is",
       "ReplaceFile.KeepsAFileThatAppearsAtTheNewName and Messages.NameTheStepOfAFailedWrite"},
      {"zufra-draw: <picture>: created by another process meanwhile; kept as it is",
       "ReplaceFile.KeepsAFileThatAppearsAtTheNewName, with the picture's name"},
      {"zufra-walk: <file>: created by another process meanwhile; kept as it is",
       "ReplaceFile.KeepsAFileThatAppearsAtTheNewName, with zufra-walk's file"},
      {"zufra-walk: out of memory for the walk",
       "a ulimit -v between the address space zufra-walk starts in and the one its arguments "
       "need; the handler is the one ResultFile.EveryFailureIsToldFromTheSmallestAddressSpace "
       "runs for zufra"},
      {"zufra-draw: out of memory for the picture",
       "a ulimit -v between the address space zufra-draw starts in and the one its picture "
       "needs, as zufra-draw(1) says; not a test, since sanitizers take no such limit"},
  };
  std::set<std::string> printed;
  for (const auto& [message, recipe] : recipes) {
    SCOPED_TRACE(message);
    const fs::path folder = folder_ / std::to_string(std::hash<std::string>{}(message));
    fs::create_directories(folder);
    if (recipe.walk) write_file(folder / "zufra.dat", *recipe.walk);
    if (recipe.lay_out) recipe.lay_out(folder);
    const Outcome outcome = testing::run_program(recipe.tool, folder, recipe.launch);
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(outcome.err, message + "\n");
    printed.insert(message);
  }
  // Each message a page lists stands for one that a recipe makes.
  const std::vector<ListedMessage> listed = man_page_messages();
  EXPECT_GE(listed.size(), made_elsewhere.size() + 30);
  for (const ListedMessage& message : listed) {
    SCOPED_TRACE(message.shown);
    if (made_elsewhere.count(message.shown) != 0) continue;
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [&](const std::string& p) {
      return matches(message.parts, p);
    })) << "no recipe makes a message of this form";
  }
  // Each message the README shows is one a recipe makes, as it shows it.
  for (const std::string& message : readme_messages()) {
    EXPECT_TRUE(printed.count(message) != 0 || made_elsewhere.count(message) != 0)
        << "no recipe makes " << message;
  }
}

// zufra-walk(1)'s lists of shapes and layouts as plain text: each `.TP`
// entry's name and its description, the page's metavariables in capitals
// as --help writes them.
std::map<std::string, std::string> walk_page_entries(std::string_view list) {
  const std::string page = read_file(ZUFRA_SOURCE_DIR "/docs/zufra-walk.1.in");
  const std::size_t from = page.find(".SS " + std::string(list) + "\n");
  EXPECT_NE(from, std::string::npos) << list;
  std::map<std::string, std::string> entries;
  std::string name;
  std::string* text = nullptr;
  bool in_entry = false;
  std::size_t at = page.find('\n', from) + 1;
  while (at < page.size()) {
    const std::size_t end = page.find('\n', at);
    std::string line = page.substr(at, end - at);
    at = end + 1;
    if (line.starts_with(".SS") || line.starts_with(".SH") || line.starts_with(".PP")) break;
    if (line.starts_with(".TP")) {
      in_entry = true;
      name.clear();
      continue;
    }
    if (!in_entry) continue;
    if (name.empty()) {
      name = line.substr(line.find(' ') + 1);
      text = &entries[name];
      continue;
    }
    if (line.starts_with(".I ")) line = "\\fI" + line.substr(3) + "\\fP";
    if (line.starts_with(".B ")) line = line.substr(3);
    for (const auto& [from_text, to_text] : std::vector<std::pair<std::string, std::string>>{
             {"\\fImoves\\fP", "MOVES"}, {"\\-", "-"}, {"\\~", " "}}) {
      for (std::size_t i = line.find(from_text); i != std::string::npos;
           i = line.find(from_text, i + to_text.size())) {
        line.replace(i, from_text.size(), to_text);
      }
    }
    if (!text->empty()) *text += ' ';
    *text += line;
  }
  return entries;
}

// The entries of one list of zufra-walk --help: "  NAME  SUMMARY" lines
// after the line that starts with `heading`, up to the next heading.
std::map<std::string, std::string> walk_help_entries(const std::string& help,
                                                     std::string_view heading) {
  std::map<std::string, std::string> entries;
  std::size_t at = help.find("\n" + std::string(heading));
  EXPECT_NE(at, std::string::npos) << heading;
  at = help.find('\n', at + 1) + 1;
  while (at < help.size() && help.compare(at, 2, "  ") == 0) {
    const std::size_t end = help.find('\n', at);
    const std::string line = help.substr(at + 2, end - at - 2);
    const std::size_t gap = line.find(' ');
    entries[line.substr(0, gap)] = line.substr(line.find_first_not_of(' ', gap));
    at = end + 1;
  }
  return entries;
}

// zufra-walk(1) says of every shape and layout what --help says.
TEST_F(Docs, WalkPageDescribesShapesAndLayoutsAsHelpDoes) {
  const char* const walk =
      testing::chosen_executable("ZUFRA_TEST_WALK_EXECUTABLE", ZUFRA_WALK_EXECUTABLE);
  const Outcome help = testing::run_program(walk, folder_, Launch{.arguments = {"--help"}});
  ASSERT_EQ(help.status, 0);
  const auto shapes = walk_help_entries(help.out, "Shapes");
  const auto layouts = walk_help_entries(help.out, "Layouts");
  EXPECT_EQ(shapes.size(), 11U);
  EXPECT_EQ(layouts.size(), 8U);
  EXPECT_EQ(walk_page_entries("Shapes"), shapes);
  EXPECT_EQ(walk_page_entries("Layouts"), layouts);
}

}  // namespace
}  // namespace zufra
