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
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "fixtures.hpp"
#include "process.hpp"

namespace zufra {
namespace {

namespace fs = std::filesystem;

using testing::Launch;
using testing::Outcome;
using testing::read_file;
using testing::write_file;

// The zufra under test: ZUFRA_TEST_EXECUTABLE, or the one built here.
Outcome run_tool(const fs::path& folder, const Launch& launch = {}) {
  // The executable is chosen again for each run, and folder becomes its working folder, which is
  // how the tool finds its two files without being given a path.
  return testing::run_program(testing::chosen_executable("ZUFRA_TEST_EXECUTABLE", ZUFRA_EXECUTABLE),
                              folder, launch);
}

// Each test gets a fixture of its own, so nothing in folder_ carries over between tests. Runs
// inside one test do share the folder, which is why many of them remove or rewrite the two files
// between steps.
class Driver : public testing::TemporaryFolderTest {
 protected:
  Driver() : TemporaryFolderTest("zufra-driver-") {}
  fs::path dat() const { return folder_ / "zufra.dat"; }
  fs::path rez() const { return folder_ / "zufra.rez"; }

  // One line on stderr, naming the tool and the file; nothing on stdout.
  static void expect_one_line(const Outcome& outcome, std::string_view file) {
    EXPECT_TRUE(outcome.out.empty());
    // This has to come before the line check. For an empty string, size() - 1 wraps round to npos,
    // which is also what find() returns when there is no line end, so the comparison would pass.
    // On failure ASSERT returns from this helper only, and the calling test goes on.
    ASSERT_FALSE(outcome.err.empty());
    // The first line end must also be the last character, which rules out both a second line and
    // an unfinished one.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    // With a start position of 0, rfind() can match only at the very beginning, so this is a
    // starts-with test.
    EXPECT_EQ(outcome.err.rfind("zufra: " + std::string(file), 0), 0U) << outcome.err;
  }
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
  // A count of zero with no commands and no final line end is still a complete command file.
  write_file(dat(), "0");
  EXPECT_EQ(run_tool(folder_).status, 0);
  EXPECT_EQ(read_file(rez()), "0\n");
}

TEST_F(Driver, ReplacesAnEarlierResultEntirely) {
  write_file(dat(), "1 T 3");
  // The old content is longer than the new "3\n", so a write that failed to cut the file would
  // leave a tail that the comparison catches.
  write_file(rez(), "123456789012345\nold tail\n");
  EXPECT_EQ(run_tool(folder_).status, 0);
  EXPECT_EQ(read_file(rez()), "3\n");
}

TEST_F(Driver, RunsTheBundledExamples) {
  for (const auto& entry : fs::directory_iterator(ZUFRA_EXAMPLES)) {
    if (!fs::exists(entry.path() / "zufra.dat")) continue;
    SCOPED_TRACE(entry.path().string());
    // The copy from the previous example is still there, and copy_file would report an error
    // without overwrite_existing.
    fs::copy_file(entry.path() / "zufra.dat", dat(), fs::copy_options::overwrite_existing);
    EXPECT_EQ(run_tool(folder_).status, 0);
    EXPECT_EQ(read_file(rez()), read_file(entry.path() / "expected.rez"));
  }
}

struct BadInput {
  const char* name;
  // A std::string rather than a plain pointer, because one case holds a NUL byte that would end a
  // C string early.
  std::string text;
  std::string must_contain;
};

// Each malformed file exits 1 with one line naming the place, and leaves the
// result file exactly as it was, or absent.
TEST_F(Driver, RejectsBadCommandFilesWithoutTouchingTheResult) {
  using std::string_literals::operator""s;
  // Places are line:column, both counted from 1. In "1 T 4294967296" the number starts at column
  // 5, and its value is one above 4294967295, a distance that ReaderNeverSeesAPartialResult has
  // accepted. "3 T 5 K" promises three commands and holds two, so the third is the one reported.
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
      // Clears what the previous pass left; removing a file that does not exist is not an error
      // here.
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
  // The hex escape ends at '[', which is no hex digit, so the command letter is the single byte
  // 0x1b. It must appear as four printable characters, since the raw byte could make a terminal
  // act on it.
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
    // Status 2 stands for files that cannot be read or written, while 1 is for a command file that
    // was read but is wrong.
    EXPECT_EQ(outcome.status, 2);
    expect_one_line(outcome, "zufra.dat");
    EXPECT_EQ(read_file(rez()), "41\n");
    fs::remove(rez());
    EXPECT_EQ(run_tool(folder_).status, 2);
    EXPECT_FALSE(fs::exists(rez()));
  }
}

// Each way the result can fail to be written, with its message; an earlier
// result stays.
TEST_F(Driver, ResultThatCannotBeWrittenExitsTwo) {
  const struct {
    const char* name;
    std::function<void(const fs::path& rez)> lay_out;
    Launch launch;
    const char* message;
  } cases[] = {
      {"a folder",
       [](const fs::path& rez) { fs::create_directory(rez); },
       {},
       "zufra: zufra.rez: cannot open for writing: Is a directory\n"},
      {"a full device",
       [](const fs::path& rez) { fs::create_symlink("/dev/full", rez); },
       {},
       "zufra: zufra.rez: write failed: No space left on device\n"},
      {"a rename that fails",
       [](const fs::path& rez) { write_file(rez, "41\n"); },
       {.faults = {{"ZUFRA_FAULT_RENAME", "io"}}},
       "zufra: zufra.rez: cannot replace: Input/output error\n"},
  };
  write_file(dat(), "1 T 3");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.lay_out(rez());
    const Outcome outcome = run_tool(folder_, c.launch);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, c.message);
    EXPECT_TRUE(outcome.out.empty());
    if (fs::is_regular_file(rez())) {
      EXPECT_EQ(read_file(rez()), "41\n");
    }
    fs::remove(rez());
  }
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
      {"the close reports an I/O error", {.faults = {{"ZUFRA_FAULT_CLOSE", "1"}}}, false},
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
  testing::wait_for(reader, "the reader of zufra.rez", std::chrono::seconds(60));
  fs::remove(folder_.string() + ".stop");
  EXPECT_GT(counts[0], 0U);
  EXPECT_EQ(counts[1], 0U) << "of " << counts[0] << " reads";
}

// What the result file is decides how it is written; in each case its
// contents end as the new count.
TEST_F(Driver, ResultFileKindsKeepWhatCallersRelyOn) {
  write_file(dat(), "3 T 5 K T 2");
  // umask() can only report the mask by setting a new one, so the old value is put back at once.
  // With a mask of 022, the mode expected below is 0666 & ~022 = 0644.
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
  // A relative target is resolved from the folder that holds the link, not from the working
  // folder.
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
  // The fault makes openat() refuse new files with EACCES, while opening the existing zufra.rez
  // still works.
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
  // A tool that ended without opening the FIFO leaves the reader in its
  // open: an open for both reading and writing, which never blocks, ends it.
  close(open(rez().c_str(), O_RDWR | O_NONBLOCK));
  char seen[32] = {};
  const ssize_t n = read(report[0], seen, sizeof seen);
  close(report[0]);
  testing::wait_for(reader, "the reader of the FIFO", std::chrono::seconds(10));
  EXPECT_EQ(std::string(seen, n > 0 ? static_cast<std::size_t>(n) : 0), "7\n");
  EXPECT_TRUE(fs::is_fifo(rez()));
}

TEST_F(Driver, ClosedPipeOnStandardErrorKeepsTheStatus) {
  write_file(dat(), "1 x");
  // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. The tool
  // must still exit with 1 for the bad letter and, below, 2 for the missing file.
  EXPECT_EQ(run_tool(folder_, {.stderr_to_closed_pipe = true}).status, 1);
  fs::remove(dat());
  EXPECT_EQ(run_tool(folder_, {.stderr_to_closed_pipe = true}).status, 2);
}

TEST_F(Driver, CountsAtCapacityOnA64KiBStack) {
  write_file(dat(), testing::straight_moves(store_capacity, store_capacity));
  // The limit is 65536 bytes, so stack use must not grow with the number of moves.
  const Outcome outcome = run_tool(folder_, {.stack_limit = 64 * 1024});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(read_file(rez()), std::to_string(2 * store_capacity) + "\n");
}

TEST_F(Driver, ReadErrorInMidFileExitsTwo) {
  std::string text = "200000\n";
  while (text.size() < 200'000) text += "T 1\nK\n";
  // The first line asks for 200000 commands, but the text holds about 66666, so the tool cannot
  // finish before the fault. read() delivers 70000 bytes and then fails with EIO, and that must be
  // reported as a read error, not as a short file.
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
  close(open(dat().c_str(), O_RDWR | O_NONBLOCK));  // ends a writer the tool never met
  testing::wait_for(writer, "the writer of the FIFO", std::chrono::seconds(10));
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
