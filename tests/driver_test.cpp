// The built executable, run in temporary folders.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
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

// The executable under test: the one built beside the tests, or the one
// named by ZUFRA_TEST_EXECUTABLE (so that the shipped build can be tested).
const char* tool_path() {
  const char* chosen = std::getenv("ZUFRA_TEST_EXECUTABLE");
  return chosen != nullptr && *chosen != '\0' ? chosen : ZUFRA_EXECUTABLE;
}

// How to start the tool, beyond its folder.
struct Launch {
  std::vector<std::string> arguments = {};
  // Variables for the io_fault shim: it is preloaded when there are any.
  std::vector<std::pair<std::string, std::string>> faults = {};
  std::optional<rlim_t> file_size_limit = {};  // bytes
  std::optional<rlim_t> stack_limit = {};      // bytes
  bool stderr_to_closed_pipe = false;
};

void set_limit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  if (setrlimit(resource, &limit) != 0) _exit(126);
}

// The program and options that run the tool in a cross build; empty for a
// native one.
std::vector<std::string> emulator() {
  std::vector<std::string> parts;
  const std::string_view list = ZUFRA_EMULATOR;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find(' ', at), list.size());
    if (end != at) parts.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// Runs the tool in `folder`, capturing its output.
Outcome run_tool(const fs::path& folder, const Launch& launch = {}) {
  const fs::path out_path = folder.parent_path() / (folder.filename().string() + ".out");
  const fs::path err_path = folder.parent_path() / (folder.filename().string() + ".err");
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (launch.file_size_limit) {
      // stderr through a pipe, which no file size limit applies to: this
      // process copies it to the file and passes on how the tool ended.
      int ends[2];
      if (pipe(ends) != 0) _exit(127);
      const pid_t tool = fork();
      if (tool != 0) {
        close(ends[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
          if (write(err, buffer, static_cast<std::size_t>(n)) != n) _exit(127);
        }
        int tool_status = 0;
        waitpid(tool, &tool_status, 0);
        if (WIFSIGNALED(tool_status)) {
          signal(WTERMSIG(tool_status), SIG_DFL);
          raise(WTERMSIG(tool_status));
        }
        _exit(WIFEXITED(tool_status) ? WEXITSTATUS(tool_status) : 127);
      }
      close(ends[0]);
      dup2(ends[1], 2);
      close(ends[1]);
    }
    if (launch.stderr_to_closed_pipe) {
      int ends[2];
      if (pipe(ends) != 0) _exit(127);
      close(ends[0]);
      dup2(ends[1], 2);
    }
    std::vector<std::string> arguments = emulator();
    if (!launch.faults.empty()) {
      // Under qemu, the preload is the guest's, not the emulator's.
      const bool qemu = !arguments.empty() && arguments[0].find("qemu") != std::string::npos;
      setenv(qemu ? "QEMU_SET_ENV" : "LD_PRELOAD",
             qemu ? "LD_PRELOAD=" ZUFRA_IO_FAULT : ZUFRA_IO_FAULT, 1);
      setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
      for (const auto& [name, value] : launch.faults) setenv(name.c_str(), value.c_str(), 1);
    }
    if (launch.file_size_limit) set_limit(RLIMIT_FSIZE, *launch.file_size_limit);
    if (launch.stack_limit) set_limit(RLIMIT_STACK, *launch.stack_limit);
    arguments.emplace_back(tool_path());
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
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
  const Outcome outcome = run_tool(folder_, {.arguments = {"ignored", "--arguments"}});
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

// Names in `folder` other than the two files of the tool: a failed
// replacement must not leave its new file behind.
std::vector<std::string> strays(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "zufra.dat" && name != "zufra.rez") names.push_back(name);
  }
  return names;
}

// However the write of the new result fails, the earlier zufra.rez stays
// byte for byte, with status 2 and one line.
TEST_F(Driver, FailedWriteKeepsTheEarlierResult) {
  const std::string earlier = "123456789\nnot a count, but kept as it is\n";
  const struct {
    const char* name;
    Launch launch;
    bool small_file_system;
  } cases[] = {
      {"write fails (full disk)", {.faults = {{"ZUFRA_FAULT_WRITE", "1"}}}, false},
      {"file size limit 0", {.file_size_limit = 0}, false},
      {"a full 8 KiB tmpfs", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = folder_;
    if (c.small_file_system) {
      folder = folder_ / "small";
      fs::create_directory(folder);
      // Two pages: the command file and the earlier result fill them.
      if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=8k") != 0) {
        std::cout << "no tmpfs mounted (" << std::strerror(errno) << "), case not run\n";
        continue;
      }
    }
    write_file(folder / "zufra.dat", "3 T 5 K T 2");
    write_file(folder / "zufra.rez", earlier);
    const Outcome outcome = run_tool(folder, c.launch);
    EXPECT_EQ(outcome.status, 2);
    expect_one_line(outcome, "zufra.rez");
    EXPECT_NE(outcome.err.find("write failed"), std::string::npos) << outcome.err;
    EXPECT_EQ(read_file(folder / "zufra.rez"), earlier);
    EXPECT_EQ(strays(folder), std::vector<std::string>{});
    if (c.small_file_system) umount(folder.c_str());
  }
}

// A reader that polls zufra.rez while runs rewrite it sees one complete
// result or the other, never an empty or partial file.
TEST_F(Driver, ReaderNeverSeesAPartialResult) {
  const std::string results[] = {"7\n", "8589934590\n"};
  const std::string walks[] = {"3 T 5 K T 2", "2 T 4294967295 T 4294967295"};
  write_file(rez(), results[0]);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t reader = fork();
  if (reader == 0) {
    close(report[0]);
    std::uint64_t reads = 0;
    std::uint64_t bad = 0;
    // Until the parent leaves the stop file.
    while (access((folder_.string() + ".stop").c_str(), F_OK) != 0) {
      const std::string seen = read_file(rez());
      ++reads;
      if (seen != results[0] && seen != results[1]) ++bad;
    }
    const std::uint64_t counts[] = {reads, bad};
    _exit(write(report[1], counts, sizeof counts) == sizeof counts ? 0 : 1);
  }
  close(report[1]);
  int failed_runs = 0;
  for (int run = 0; run < 200; ++run) {
    write_file(dat(), walks[run % 2 == 0 ? 1 : 0]);
    failed_runs += run_tool(folder_).status != 0;
  }
  write_file(folder_.string() + ".stop", "");
  EXPECT_EQ(failed_runs, 0);
  std::uint64_t counts[2] = {0, 0};
  ASSERT_EQ(read(report[0], counts, sizeof counts), static_cast<ssize_t>(sizeof counts));
  close(report[0]);
  waitpid(reader, nullptr, 0);
  fs::remove(folder_.string() + ".stop");
  EXPECT_GT(counts[0], 0U);
  EXPECT_EQ(counts[1], 0U) << "of " << counts[0] << " reads";
}

// What the result file is decides how it is written; in each case its
// contents end as the new count.
TEST_F(Driver, ResultFileKindsKeepWhatCallersRelyOn) {
  write_file(dat(), "3 T 5 K T 2");
  const mode_t mask = umask(0);
  umask(mask);

  // A new file: the mode a plain create gives.
  ASSERT_EQ(run_tool(folder_).status, 0);
  EXPECT_EQ(read_file(rez()), "7\n");
  EXPECT_EQ(fs::status(rez()).permissions(), static_cast<fs::perms>(0666 & ~mask));

  // An existing file keeps its permission bits.
  fs::permissions(rez(), static_cast<fs::perms>(0640));
  write_file(dat(), "1 T 3");
  ASSERT_EQ(run_tool(folder_).status, 0);
  EXPECT_EQ(read_file(rez()), "3\n");
  EXPECT_EQ(fs::status(rez()).permissions(), static_cast<fs::perms>(0640));

  // Hard links: written in place, so every name sees the new count.
  fs::create_hard_link(rez(), folder_ / "other-name");
  write_file(dat(), "1 T 4");
  ASSERT_EQ(run_tool(folder_).status, 0);
  EXPECT_EQ(read_file(rez()), "4\n");
  EXPECT_EQ(read_file(folder_ / "other-name"), "4\n");
  fs::remove(folder_ / "other-name");

  // A symbolic link, to a file in another folder: the file gets the count,
  // the link stays a link.
  fs::create_directory(folder_ / "elsewhere");
  write_file(folder_ / "elsewhere" / "target", "41\n");
  fs::remove(rez());
  fs::create_symlink("elsewhere/target", rez());
  write_file(dat(), "1 T 5");
  ASSERT_EQ(run_tool(folder_).status, 0);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(rez())));
  EXPECT_EQ(read_file(folder_ / "elsewhere" / "target"), "5\n");
  fs::remove(rez());
  fs::remove_all(folder_ / "elsewhere");

  // A folder that takes no new file while zufra.rez is writable: in place.
  write_file(rez(), "41\n");
  write_file(dat(), "1 T 6");
  EXPECT_EQ(run_tool(folder_, {.faults = {{"ZUFRA_FAULT_TEMP", "1"}}}).status, 0);
  EXPECT_EQ(read_file(rez()), "6\n");
  EXPECT_EQ(strays(folder_), std::vector<std::string>{});
}

TEST_F(Driver, ResultIntoAFifoIsWrittenInPlace) {
  write_file(dat(), "3 T 5 K T 2");
  ASSERT_EQ(mkfifo(rez().c_str(), 0600), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t reader = fork();
  if (reader == 0) {
    close(report[0]);
    const std::string seen = read_file(rez());
    _exit(write(report[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size()) ? 0 : 1);
  }
  close(report[1]);
  EXPECT_EQ(run_tool(folder_).status, 0);
  char seen[32] = {};
  const ssize_t n = read(report[0], seen, sizeof seen);
  close(report[0]);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(std::string(seen, n > 0 ? static_cast<std::size_t>(n) : 0), "7\n");
  EXPECT_TRUE(fs::is_fifo(rez()));
}

TEST_F(Driver, ClosedPipeOnStandardErrorKeepsTheStatus) {
  write_file(dat(), "1 x");
  EXPECT_EQ(run_tool(folder_, {.stderr_to_closed_pipe = true}).status, 1);
  fs::remove(dat());
  EXPECT_EQ(run_tool(folder_, {.stderr_to_closed_pipe = true}).status, 2);
}

TEST_F(Driver, CountsAtCapacityOnA64KiBStack) {
  write_file(dat(), testing::straight_moves(store_capacity, store_capacity));
  const Outcome outcome = run_tool(folder_, {.stack_limit = 64 * 1024});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(read_file(rez()), std::to_string(2 * store_capacity) + "\n");
}

TEST_F(Driver, ReadErrorInMidFileExitsTwo) {
  std::string text = "200000\n";
  while (text.size() < 200'000) text += "T 1\nK\n";
  write_file(dat(), text);
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "earlier result" : "no result");
    fs::remove(rez());
    if (earlier) write_file(rez(), "41\n");
    const Outcome outcome = run_tool(folder_, {.faults = {{"ZUFRA_FAULT_AFTER", "70000"}}});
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
