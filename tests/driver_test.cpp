// The built executable, run in temporary folders.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "fixtures.hpp"

namespace zufra {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Runs the tool in `folder` with the given arguments, capturing its output;
// a non-zero `fault_after` makes every read fail once that many bytes are in.
Outcome run_tool(const fs::path& folder, std::vector<std::string> arguments = {},
                 std::size_t fault_after = 0) {
  const fs::path out_path = folder.parent_path() / (folder.filename().string() + ".out");
  const fs::path err_path = folder.parent_path() / (folder.filename().string() + ".err");
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (fault_after != 0) {
      setenv("LD_PRELOAD", ZUFRA_READ_FAULT, 1);
      setenv("ZUFRA_FAULT_AFTER", std::to_string(fault_after).c_str(), 1);
      setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    }
    std::vector<char*> argv{const_cast<char*>(ZUFRA_EXECUTABLE)};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(ZUFRA_EXECUTABLE, argv.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  outcome.out = read_file(out_path);
  outcome.err = read_file(err_path);
  return outcome;
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    folder_ = fs::temp_directory_path() /
              ("zufra-driver-" + std::to_string(getpid()) + "-" + std::to_string(seed()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
    fs::remove(folder_.string() + ".out");
    fs::remove(folder_.string() + ".err");
  }
  fs::path dat() const { return folder_ / "zufra.dat"; }
  fs::path rez() const { return folder_ / "zufra.rez"; }

  // One line on stderr, naming the tool and the file; nothing on stdout.
  static void expect_one_line(const Outcome& outcome, std::string_view file) {
    EXPECT_TRUE(outcome.out.empty());
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("zufra: " + std::string(file), 0), 0U) << outcome.err;
  }

  fs::path folder_;
};

TEST_F(Driver, WritesTheCountAndALineEnd) {
  write_file(dat(), "3\nT 5\nK\nT 2\n");
  const Outcome outcome = run_tool(folder_, {"ignored", "--arguments"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.out.empty());
  EXPECT_TRUE(outcome.err.empty());
  EXPECT_EQ(read_file(rez()), "7\n");
}

TEST_F(Driver, CountZeroGivesZero) {
  write_file(dat(), "0");
  EXPECT_EQ(run_tool(folder_).status, 0);
  EXPECT_EQ(read_file(rez()), "0\n");
}

TEST_F(Driver, ReplacesAnEarlierResultEntirely) {
  write_file(dat(), "1 T 3");
  write_file(rez(), "123456789012345\nold tail\n");
  EXPECT_EQ(run_tool(folder_).status, 0);
  EXPECT_EQ(read_file(rez()), "3\n");
}

TEST_F(Driver, RunsTheBundledExamples) {
  for (const auto& entry : fs::directory_iterator(ZUFRA_EXAMPLES)) {
    if (!fs::exists(entry.path() / "zufra.dat")) continue;
    SCOPED_TRACE(entry.path().string());
    fs::copy_file(entry.path() / "zufra.dat", dat(), fs::copy_options::overwrite_existing);
    EXPECT_EQ(run_tool(folder_).status, 0);
    EXPECT_EQ(read_file(rez()), read_file(entry.path() / "expected.rez"));
  }
}

struct BadInput {
  const char* name;
  std::string text;
  std::string must_contain;
};

// Each malformed file exits 1 with one line naming the place, and leaves the
// result file exactly as it was, or absent.
TEST_F(Driver, RejectsBadCommandFilesWithoutTouchingTheResult) {
  using std::string_literals::operator""s;
  const BadInput cases[] = {
      {"unknown letter", "2\nT 5\nt 3\n", "zufra.dat:3:1: FAIL"},
      {"NUL letter", "1 \0"s, "FAIL"},
      {"negative distance", "1\nT -1\n", "zufra.dat:2:3:"},
      {"distance too large", "1 T 4294967296", "zufra.dat:1:5:"},
      {"bad count", "x", "zufra.dat:1:1:"},
      {"short file", "3 T 5 K", "command 3 of 3"},
      {"empty file", "", "zufra.dat: unexpected end"},
  };
  for (const BadInput& c : cases) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (earlier ? ", earlier result" : ", no result"));
      write_file(dat(), c.text);
      fs::remove(rez());
      if (earlier) write_file(rez(), "41\n");
      const Outcome outcome = run_tool(folder_);
      EXPECT_EQ(outcome.status, 1);
      expect_one_line(outcome, "zufra.dat");
      EXPECT_NE(outcome.err.find(c.must_contain), std::string::npos) << outcome.err;
      if (earlier) {
        EXPECT_EQ(read_file(rez()), "41\n");
      } else {
        EXPECT_FALSE(fs::exists(rez()));
      }
    }
  }
}

TEST_F(Driver, ShowsTheOffendingByteInPrintableForm) {
  write_file(dat(), "1\n\x1b[31m");
  const Outcome outcome = run_tool(folder_);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("'\\x1b'"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos);
}

TEST_F(Driver, MissingOrUnreadableCommandFileExitsTwo) {
  for (const int variant : {0, 1}) {
    SCOPED_TRACE(variant == 0 ? "missing" : "a directory");
    fs::remove_all(dat());
    if (variant == 1) fs::create_directory(dat());
    write_file(rez(), "41\n");
    const Outcome outcome = run_tool(folder_);
    EXPECT_EQ(outcome.status, 2);
    expect_one_line(outcome, "zufra.dat");
    EXPECT_EQ(read_file(rez()), "41\n");
    fs::remove(rez());
    EXPECT_EQ(run_tool(folder_).status, 2);
    EXPECT_FALSE(fs::exists(rez()));
  }
}

TEST_F(Driver, ResultThatCannotBeWrittenExitsTwo) {
  write_file(dat(), "1 T 3");
  fs::create_directory(rez());
  Outcome outcome = run_tool(folder_);
  EXPECT_EQ(outcome.status, 2);
  expect_one_line(outcome, "zufra.rez");
  fs::remove(rez());

  // A full device fails on the write itself.
  fs::create_symlink("/dev/full", rez());
  outcome = run_tool(folder_);
  EXPECT_EQ(outcome.status, 2);
  expect_one_line(outcome, "zufra.rez");
}

TEST_F(Driver, ReadErrorInMidFileExitsTwo) {
  std::string text = "200000\n";
  while (text.size() < 200'000) text += "T 1\nK\n";
  write_file(dat(), text);
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "earlier result" : "no result");
    fs::remove(rez());
    if (earlier) write_file(rez(), "41\n");
    const Outcome outcome = run_tool(folder_, {}, 70'000);
    EXPECT_EQ(outcome.status, 2);
    expect_one_line(outcome, "zufra.dat");
    EXPECT_NE(outcome.err.find("read error"), std::string::npos) << outcome.err;
    EXPECT_EQ(fs::exists(rez()), earlier);
    if (earlier) {
      EXPECT_EQ(read_file(rez()), "41\n");
    }
  }
}

TEST_F(Driver, ReadsTheCommandFileFromAPipe) {
  ASSERT_EQ(mkfifo(dat().c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    // Small writes, so the tool sees the commands arrive in pieces.
    const int fd = open(dat().c_str(), O_WRONLY);
    for (const char* piece : {"7 T 3 K", " T 2 K T", " 1 K T 4\n"}) {
      if (write(fd, piece, std::strlen(piece)) < 0) _exit(1);
      usleep(2000);
    }
    _exit(0);
  }
  const Outcome outcome = run_tool(folder_);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(read_file(rez()), "9\n");
}

TEST_F(Driver, FillsBothStoresToCapacity) {
  write_file(dat(), testing::straight_moves(store_capacity, store_capacity));
  EXPECT_EQ(run_tool(folder_).status, 0);
  EXPECT_EQ(read_file(rez()), std::to_string(2 * store_capacity) + "\n");
}

TEST_F(Driver, RefusesOneMoveOverCapacity) {
  write_file(dat(), testing::straight_moves(store_capacity, store_capacity + 1));
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "earlier result" : "no result");
    fs::remove(rez());
    if (earlier) write_file(rez(), "41\n");
    const Outcome outcome = run_tool(folder_);
    EXPECT_EQ(outcome.status, 1);
    expect_one_line(outcome, "zufra.dat");
    EXPECT_NE(
        outcome.err.find("zufra.dat:" + std::to_string(2 * store_capacity + 3) + ":1: more than " +
                         std::to_string(store_capacity) + " vertical moves"),
        std::string::npos)
        << outcome.err;
    EXPECT_EQ(fs::exists(rez()), earlier);
    if (earlier) {
      EXPECT_EQ(read_file(rez()), "41\n");
    }
  }
}

}  // namespace
}  // namespace zufra
