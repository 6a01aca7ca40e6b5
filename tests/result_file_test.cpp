// Where and how both tools write their result: only where a plain open for
// writing by the same user would be allowed, keeping the file's owner,
// permissions and attributes, and leaving no stray file, whatever signal
// arrives. The cases with other users need root to switch to them.

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/replace_file.hpp"
#include "fixtures.hpp"
#include "process.hpp"

namespace zufra {
namespace {

namespace fs = std::filesystem;

using testing::Launch;
using testing::Outcome;
using testing::read_file;
using testing::write_file;

constexpr uid_t user = 65534;   // who runs the tool in the cases below
constexpr uid_t other = 65533;  // another user of the machine

// One of the two tools, run so that it writes zufra.rez from zufra.dat.
struct Tool {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  // Whether `text` is a complete result of the walk in the tests' zufra.dat.
  std::function<bool(const std::string& text)> complete;
};

const Tool tools[] = {
    {"zufra",
     testing::chosen_executable("ZUFRA_TEST_EXECUTABLE", ZUFRA_EXECUTABLE),
     {},
     [](const std::string& text) { return text == "7\n"; }},
    {"zufra-draw",
     testing::chosen_executable("ZUFRA_TEST_DRAW_EXECUTABLE", ZUFRA_DRAW_EXECUTABLE),
     {"-o", "zufra.rez", "zufra.dat"},
     [](const std::string& text) {
       return text.starts_with("<?xml") && text.ends_with("</svg>\n");
     }},
};

const std::string earlier = "41\n";

Outcome run_tool(const Tool& tool, const fs::path& folder, Launch launch = {}) {
  launch.arguments = tool.arguments;
  return testing::run_program(tool.program, folder, launch);
}

// Every extended attribute of `path` (not following a link), ACLs included.
std::map<std::string, std::string> attributes(const fs::path& path) {
  std::map<std::string, std::string> found;
  std::string names(65536, '\0');
  const ssize_t size = llistxattr(path.c_str(), names.data(), names.size());
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names.c_str() + at)) + 1) {
    const char* name = names.c_str() + at;
    std::string value(65536, '\0');
    const ssize_t n = lgetxattr(path.c_str(), name, value.data(), value.size());
    value.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    found[name] = value;
  }
  return found;
}

// A POSIX ACL in the kernel's attribute form (little-endian), from entries
// of tag, permission bits and id.
std::string acl(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string text;
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFFU);
  };
  put(2, 4);  // the format's version
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return text;
}
constexpr std::uint32_t owner_entry = 0x01, user_entry = 0x02, group_entry = 0x04,
                        mask_entry = 0x10, others_entry = 0x20, no_id = 0xFFFFFFFF;

// What a plain rewrite keeps of a file.
struct Metadata {
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::map<std::string, std::string> attributes;
  bool operator==(const Metadata&) const = default;
};

Metadata metadata(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return {status.st_uid, status.st_gid, status.st_mode & 07777, attributes(path)};
}

ino_t inode(const fs::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

void own(const fs::path& path, uid_t owner, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), owner, static_cast<gid_t>(owner)), 0) << path;
  if (!fs::is_symlink(fs::symlink_status(path))) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
}

// Names in `folder` other than the tool's two files.
std::vector<std::string> strays(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "zufra.dat" && name != "zufra.rez") names.push_back(name);
  }
  return names;
}

// A kernel setting of fs.protected_* (the kernel's refusals in sticky
// folders), set for a test and restored after it.
class KernelSetting {
 public:
  KernelSetting(const char* name, const char* value)
      : path_(std::string("/proc/sys/fs/") + name), earlier_(read_file(path_)) {
    std::ofstream(path_) << value << "\n";
    active_ = read_file(path_) == std::string(value) + "\n";
  }
  ~KernelSetting() {
    if (!earlier_.empty()) std::ofstream(path_) << earlier_;
  }
  KernelSetting(const KernelSetting&) = delete;
  KernelSetting& operator=(const KernelSetting&) = delete;
  bool active() const { return active_; }

 private:
  std::string path_;
  std::string earlier_;
  bool active_ = false;
};

class ResultFile : public testing::TemporaryFolderTest {
 protected:
  ResultFile() : TemporaryFolderTest("zufra-result-") {}
  void SetUp() override {
    TemporaryFolderTest::SetUp();
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  }

  // A fresh folder for one case: `work`, where the tool runs, inside it.
  fs::path fresh_case(const std::string& name) {
    const fs::path base = folder_ / name;
    fs::create_directories(base / "work");
    write_file(base / "work" / "zufra.dat", "3\nT 5\nK\nT 2\n");
    return base;
  }
};

#define SKIP_UNLESS_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as other users"

// A case: how its folder is laid out, and the file whose contents the tool
// must leave alone (refused) or end as a complete result (allowed).
struct Layout {
  const char* name;
  std::function<void(const fs::path& base, const fs::path& work)> lay_out;
  const char* watched;  // relative to the case's folder
};

// Each is refused as a plain open by this user is: status 2, one line, the
// watched file unchanged.
TEST_F(ResultFile, WritesNothingWhereThisUserMayNotWrite) {
  SKIP_UNLESS_ROOT();
  const KernelSetting protection("protected_symlinks", "1");
  const Layout cases[] = {
      {"a write-protected zufra.rez",
       [](const fs::path&, const fs::path& work) {
         own(work, user, 0755);
         write_file(work / "zufra.rez", earlier);
         own(work / "zufra.rez", user, 0444);
       },
       "work/zufra.rez"},
      {"a link to a file of root's",
       [](const fs::path& base, const fs::path& work) {
         own(work, user, 0755);
         write_file(base / "roots", earlier);
         fs::create_symlink("../roots", work / "zufra.rez");
         own(work / "zufra.rez", user, 0);
       },
       "roots"},
      {"another user's link in a sticky folder",
       [&](const fs::path& base, const fs::path& work) {
         own(work, 0, 01777);
         fs::create_directory(base / "home");
         own(base / "home", user, 0755);
         write_file(base / "home" / "precious", earlier);
         own(base / "home" / "precious", user, 0644);
         fs::create_symlink("../home/precious", work / "zufra.rez");
         own(work / "zufra.rez", other, 0);
       },
       "home/precious"},
  };
  for (const Tool& tool : tools) {
    for (const Layout& c : cases) {
      if (std::string_view(c.name).find("sticky") != std::string_view::npos &&
          !protection.active()) {
        std::cout << "fs.protected_symlinks cannot be set: " << c.name << " not run\n";
        continue;
      }
      SCOPED_TRACE(std::string(tool.name) + ", " + c.name);
      const fs::path base = fresh_case(std::string(tool.name) + "-" + c.name);
      c.lay_out(base, base / "work");
      const Outcome outcome = run_tool(tool, base / "work", {.user = user});
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, std::string(tool.name) +
                                 ": zufra.rez: cannot open for writing: Permission denied\n");
      EXPECT_EQ(read_file(base / c.watched), earlier);
      EXPECT_EQ(strays(base / "work"), std::vector<std::string>{});
    }
  }
}

// Each is written, and keeps the owner, group, permission bits and extended
// attributes it had; `replaced` says whether it becomes a new file (atomic
// for readers) or is written in place.
TEST_F(ResultFile, KeepsOwnerPermissionsAndAttributes) {
  SKIP_UNLESS_ROOT();
  const struct {
    Layout layout;
    bool replaced;
  } cases[] = {
      {{"another user's 0666 file in this user's folder",
        [](const fs::path&, const fs::path& work) {
          own(work, user, 0755);
          write_file(work / "zufra.rez", earlier);
          own(work / "zufra.rez", other, 0666);
        },
        "work/zufra.rez"},
       false},
      {{"an ACL entry for another user and a user attribute",
        [](const fs::path&, const fs::path& work) {
          own(work, user, 0755);
          write_file(work / "zufra.rez", earlier);
          own(work / "zufra.rez", user, 0640);
          const std::string entries = acl({{owner_entry, 6, no_id},
                                           {user_entry, 6, other},
                                           {group_entry, 4, no_id},
                                           {mask_entry, 6, no_id},
                                           {others_entry, 0, no_id}});
          const fs::path rez = work / "zufra.rez";
          ASSERT_EQ(
              setxattr(rez.c_str(), "system.posix_acl_access", entries.data(), entries.size(), 0),
              0)
              << std::strerror(errno);
          ASSERT_EQ(setxattr(rez.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
        },
        "work/zufra.rez"},
       true},
      {{"this user's own file with another group, which the user may not give",
        [](const fs::path&, const fs::path& work) {
          own(work, user, 0755);
          write_file(work / "zufra.rez", earlier);
          own(work / "zufra.rez", user, 0644);
          ASSERT_EQ(chown((work / "zufra.rez").c_str(), user, other), 0);
        },
        "work/zufra.rez"},
       false},
      {{"an access ACL in a folder whose default ACL a new file would take",
        [](const fs::path&, const fs::path& work) {
          own(work, user, 0755);
          write_file(work / "zufra.rez", earlier);
          own(work / "zufra.rez", user, 0640);
          const std::string file_entries = acl({{owner_entry, 6, no_id},
                                                {user_entry, 4, other},
                                                {group_entry, 4, no_id},
                                                {mask_entry, 4, no_id},
                                                {others_entry, 0, no_id}});
          const std::string folder_entries = acl({{owner_entry, 7, no_id},
                                                  {user_entry, 7, other},
                                                  {group_entry, 5, no_id},
                                                  {mask_entry, 7, no_id},
                                                  {others_entry, 5, no_id}});
          const fs::path rez = work / "zufra.rez";
          ASSERT_EQ(setxattr(rez.c_str(), "system.posix_acl_access", file_entries.data(),
                             file_entries.size(), 0),
                    0)
              << std::strerror(errno);
          ASSERT_EQ(setxattr(work.c_str(), "system.posix_acl_default", folder_entries.data(),
                             folder_entries.size(), 0),
                    0)
              << std::strerror(errno);
        },
        "work/zufra.rez"},
       true},
      {{"a folder whose default ACL the file does not have",
        [](const fs::path&, const fs::path& work) {
          write_file(work / "zufra.rez", earlier);
          own(work / "zufra.rez", user, 0600);
          own(work, user, 0755);
          const std::string entries = acl({{owner_entry, 7, no_id},
                                           {user_entry, 5, other},
                                           {group_entry, 5, no_id},
                                           {mask_entry, 5, no_id},
                                           {others_entry, 5, no_id}});
          ASSERT_EQ(
              setxattr(work.c_str(), "system.posix_acl_default", entries.data(), entries.size(), 0),
              0)
              << std::strerror(errno);
        },
        "work/zufra.rez"},
       true},
  };
  for (const Tool& tool : tools) {
    for (const auto& [c, replaced] : cases) {
      SCOPED_TRACE(std::string(tool.name) + ", " + c.name);
      const fs::path base = fresh_case(std::string(tool.name) + "-" + c.name);
      c.lay_out(base, base / "work");
      const fs::path watched = base / c.watched;
      const Metadata before = metadata(watched);
      const ino_t earlier_inode = inode(watched);
      const Outcome outcome = run_tool(tool, base / "work", {.user = user});
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_TRUE(tool.complete(read_file(watched)));
      EXPECT_EQ(metadata(watched), before);
      EXPECT_EQ(inode(watched) != earlier_inode, replaced);
      EXPECT_EQ(strays(base / "work"), std::vector<std::string>{});
    }
  }
}

// Another user's file or FIFO planted in a sticky folder: refused where the
// kernel refuses a plain create of it (fs.protected_regular and
// fs.protected_fifos), else written in place as that user's own.
TEST_F(ResultFile, PlantedFilesInAStickyFolderGetTheKernelsVerdict) {
  SKIP_UNLESS_ROOT();
  const KernelSetting regular("protected_regular", "2");
  const KernelSetting fifos("protected_fifos", "2");
  if (!regular.active() || !fifos.active()) {
    GTEST_SKIP() << "fs.protected_regular and fs.protected_fifos cannot be set here";
  }
  for (const Tool& tool : tools) {
    for (const bool fifo : {false, true}) {
      SCOPED_TRACE(std::string(tool.name) + (fifo ? ", a FIFO" : ", a regular file"));
      const fs::path work =
          fresh_case(std::string(tool.name) + (fifo ? "-fifo" : "-file")) / "work";
      own(work, 0, 01777);
      const fs::path rez = work / "zufra.rez";
      if (fifo) {
        ASSERT_EQ(mkfifo(rez.c_str(), 0666), 0);
      } else {
        write_file(rez, earlier);
      }
      own(rez, other, 0666);
      const Outcome outcome =
          run_tool(tool, work, {.user = user, .limit = std::chrono::seconds(10)});
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, std::string(tool.name) +
                                 ": zufra.rez: cannot open for writing: Permission denied\n");
      if (!fifo) {
        EXPECT_EQ(read_file(rez), earlier);
      }
      EXPECT_EQ(metadata(rez).owner, other);
      EXPECT_EQ(strays(work), std::vector<std::string>{});
    }
  }
  // Unprotected, the planted file is written in place and stays its owner's.
  const KernelSetting unprotected("protected_regular", "0");
  ASSERT_TRUE(unprotected.active());
  for (const Tool& tool : tools) {
    SCOPED_TRACE(std::string(tool.name) + ", unprotected");
    const fs::path work = fresh_case(std::string(tool.name) + "-unprotected") / "work";
    own(work, 0, 01777);
    write_file(work / "zufra.rez", earlier);
    own(work / "zufra.rez", other, 0666);
    const Metadata before = metadata(work / "zufra.rez");
    const ino_t earlier_inode = inode(work / "zufra.rez");
    const Outcome outcome = run_tool(tool, work, {.user = user});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(tool.complete(read_file(work / "zufra.rez")));
    EXPECT_EQ(metadata(work / "zufra.rez"), before);
    EXPECT_EQ(inode(work / "zufra.rez"), earlier_inode);
  }
}

// A new file gets no set-user-ID or set-group-ID bit, even from root.
TEST_F(ResultFile, ReplacementDropsSetIdBits) {
  SKIP_UNLESS_ROOT();
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    const fs::path work = fresh_case(std::string(tool.name) + "-set-id") / "work";
    write_file(work / "zufra.rez", earlier);
    ASSERT_EQ(chmod((work / "zufra.rez").c_str(), 06755), 0);
    const Outcome outcome = run_tool(tool, work);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(tool.complete(read_file(work / "zufra.rez")));
    EXPECT_EQ(metadata(work / "zufra.rez").mode, 0755U);
  }
}

// Cases of root's own: a file the folder cannot rename over, and file flags.
TEST_F(ResultFile, WritesInPlaceWhereAReplacementWouldLoseSomething) {
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    const fs::path work = fresh_case(tool.name) / "work";
    const fs::path rez = work / "zufra.rez";

    // Renaming over it refused (as over a bind-mounted file).
    write_file(rez, earlier);
    Outcome outcome = run_tool(tool, work, {.faults = {{"ZUFRA_FAULT_RENAME", "1"}}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(tool.complete(read_file(rez)));
    EXPECT_EQ(strays(work), std::vector<std::string>{});

    // A real bind mount, where this process may mount.
    const fs::path source = work.parent_path() / "source";
    write_file(source, earlier);
    if (mount(source.c_str(), rez.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      outcome = run_tool(tool, work);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      umount(rez.c_str());
      EXPECT_TRUE(tool.complete(read_file(source)));
      EXPECT_EQ(strays(work), std::vector<std::string>{});
    } else {
      std::cout << "no bind mount (" << std::strerror(errno) << "), case not run\n";
    }

    // A file flag that a new file would not have (chattr +d) is kept.
    write_file(rez, earlier);
    const int flagged = open(rez.c_str(), O_RDONLY);
    int flags = 0;
    if (ioctl(flagged, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags |= FS_NODUMP_FL, ioctl(flagged, FS_IOC_SETFLAGS, &flags) == 0)) {
      const ino_t flagged_inode = inode(rez);
      outcome = run_tool(tool, work);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_TRUE(tool.complete(read_file(rez)));
      int now = 0;
      EXPECT_EQ(ioctl(flagged, FS_IOC_GETFLAGS, &now), 0);
      EXPECT_NE(now & FS_NODUMP_FL, 0);
      EXPECT_EQ(inode(rez), flagged_inode);
    } else {
      std::cout << "no file flags here (" << std::strerror(errno) << "), case not run\n";
    }
    close(flagged);
  }
}

// Names up to NAME_MAX bytes, given directly or through a link, are written
// and replaced with no stray file.
TEST_F(ResultFile, TakesNamesOfEveryLegalLength) {
  const fs::path work = fresh_case("names") / "work";
  for (const std::size_t length : {std::size_t{240}, std::size_t{248}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'p') + ".svg";
    for (const bool through_link : {false, true}) {
      fs::remove(work / "link.svg");
      if (through_link) fs::create_symlink(name, work / "link.svg");
      for (int run = 0; run < 2; ++run) {  // created, then replaced
        const Outcome outcome = testing::run_program(
            tools[1].program, work, {.arguments = {"-o", through_link ? "link.svg" : name}});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(tools[1].complete(read_file(work / name)));
      }
    }
    fs::remove(work / name);
    fs::remove(work / "link.svg");
    EXPECT_EQ(strays(work), std::vector<std::string>{});
  }
}

// Waits until a name starting with `prefix` appears in `folder`, or 5 s.
bool appears(const fs::path& folder, const std::string& prefix) {
  for (int wait = 0; wait < 5000; ++wait) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with(prefix)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Waits until process `pid` holds an unnamed file of `folder` open (its
// link in /proc reads "FOLDER/#INODE (deleted)"), or 5 s.
bool holds_unnamed_file(pid_t pid, const fs::path& folder) {
  const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (int wait = 0; wait < 5000; ++wait) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
      const std::string target = fs::read_symlink(entry.path(), error).string();
      if (target.starts_with(folder.string() + "/") && target.ends_with(" (deleted)")) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Signals that end a process, as a user or another process may send them.
const int ending_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                              SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM};

// A signal that arrives while the new result is written ends the tool at
// once by that signal, with the earlier result and no other file: where the
// new file has a hidden name while it is written (a file system without
// unnamed files), the signal removes that name first.
TEST_F(ResultFile, SignalsLeaveNoStrayFileAndTheEarlierResult) {
  for (const Tool& tool : tools) {
    for (const int signal : ending_signals) {
      for (const bool unnamed : {false, true}) {
        SCOPED_TRACE(std::string(tool.name) + ", " + strsignal(signal) +
                     (unnamed ? ", unnamed new file" : ", named new file"));
        const fs::path work = fresh_case(std::string(tool.name) + "-" + std::to_string(signal) +
                                         (unnamed ? "-unnamed" : "-named")) /
                              "work";
        write_file(work / "zufra.rez", earlier);
        Launch launch{.faults = {{"ZUFRA_FAULT_SLOW", "300"}}};
        if (!unnamed) launch.faults.emplace_back("ZUFRA_FAULT_TMPFILE", "1");
        launch.arguments = tool.arguments;
        const pid_t child = testing::start_program(tool.program, work, launch);
        EXPECT_TRUE(unnamed ? holds_unnamed_file(child, work) : appears(work, ".zufra.rez."));
        kill(child, signal);
        const Outcome outcome = testing::finish_program(child, work);
        EXPECT_EQ(outcome.signal, signal) << outcome.status << " " << outcome.err;
        EXPECT_EQ(read_file(work / "zufra.rez"), earlier);
        EXPECT_EQ(strays(work), std::vector<std::string>{});
      }
    }
  }
}

// An open that blocks (a FIFO with no reader, which another user may have
// planted) can be interrupted: SIGINT ends the tool at once.
TEST_F(ResultFile, BlockedOpenStaysInterruptible) {
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    const fs::path work = fresh_case(std::string(tool.name) + "-blocked") / "work";
    ASSERT_EQ(mkfifo((work / "zufra.rez").c_str(), 0666), 0);
    Launch launch;
    launch.arguments = tool.arguments;
    const pid_t child = testing::start_program(tool.program, work, launch);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(child, SIGINT);
    const Outcome outcome = testing::finish_program(child, work, std::chrono::seconds(1));
    EXPECT_EQ(outcome.signal, SIGINT) << outcome.status << " " << outcome.err;
    EXPECT_TRUE(fs::is_fifo(work / "zufra.rez"));
  }
}

// SIGKILL cannot be held back: written into an unnamed file, the new result
// leaves nothing behind, and the earlier one stays.
TEST_F(ResultFile, KillWhileWritingKeepsTheEarlierResult) {
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    const fs::path work = fresh_case(std::string(tool.name) + "-kill") / "work";
    write_file(work / "zufra.rez", earlier);
    Launch launch{.faults = {{"ZUFRA_FAULT_SLOW", "300"}}};
    launch.arguments = tool.arguments;
    const pid_t child = testing::start_program(tool.program, work, launch);
    EXPECT_TRUE(holds_unnamed_file(child, work));
    kill(child, SIGKILL);
    const Outcome outcome = testing::finish_program(child, work);
    EXPECT_EQ(outcome.signal, SIGKILL);
    EXPECT_EQ(read_file(work / "zufra.rez"), earlier);
    EXPECT_EQ(strays(work), std::vector<std::string>{});
  }
}

// Signals at random moments of runs at capacity: each run ends by its signal
// or with status 0, and leaves the earlier result or the new one, whole.
TEST_F(ResultFile, SignalsAtRandomMomentsOfLongRuns) {
  std::mt19937 random(20261219);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL};
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    const fs::path work = fresh_case(std::string(tool.name) + "-random") / "work";
    write_file(work / "zufra.dat", testing::straight_moves(store_capacity, store_capacity));
    // How long a run takes: the quickest seen so far, a signal run that
    // finished first included, so that the delays follow the machine when
    // it gets faster (the first runs after a pause take twice as long).
    std::int64_t took = std::numeric_limits<std::int64_t>::max();
    const auto since = [](std::chrono::steady_clock::time_point started) {
      return std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::steady_clock::now() - started)
          .count();
    };
    for (int run = 0; run < 3; ++run) {
      const auto started = std::chrono::steady_clock::now();
      ASSERT_EQ(run_tool(tool, work).status, 0);
      took = std::min(took, since(started));
    }
    const std::string result = read_file(work / "zufra.rez");
    const std::string results[] = {earlier, result};
    int runs = 0;
    int interrupted = 0;
    // At least 24 runs, and on until 12 were interrupted (at most 96).
    for (; runs < 96 && (runs < 24 || interrupted < 12); ++runs) {
      write_file(work / "zufra.rez", earlier);
      Launch launch;
      launch.arguments = tool.arguments;
      const auto started = std::chrono::steady_clock::now();
      const pid_t child = testing::start_program(tool.program, work, launch);
      // From a tenth of the way in to a tenth past the end.
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<std::int64_t>(took / 10, took + took / 10)(random)));
      const int signal = signals[runs % 5];
      kill(child, signal);
      const Outcome outcome = testing::finish_program(child, work);
      if (outcome.status == 0) {
        took = std::min(took, since(started));
      } else {
        ++interrupted;
      }
      EXPECT_TRUE(outcome.status == 0 || outcome.signal == signal)
          << outcome.status << " " << outcome.signal;
      const std::string seen = read_file(work / "zufra.rez");
      EXPECT_TRUE(seen == results[0] || seen == results[1]) << seen.substr(0, 40);
      std::vector<std::string> left = strays(work);
      // SIGKILL in the instant between naming the complete new file and
      // renaming it leaves that name, as documented; nothing else may stay.
      if (signal == SIGKILL && left.size() == 1 && left[0].starts_with(".zufra.rez.") &&
          read_file(work / left[0]) == results[1]) {
        fs::remove(work / left[0]);
        left.clear();
      }
      EXPECT_EQ(left, std::vector<std::string>{});
    }
    std::cout << tool.name << ": " << interrupted << " of " << runs
              << " runs interrupted by their signal\n";
    EXPECT_GE(interrupted, 12) << "too few runs were interrupted to test anything";
  }
}

// The writer itself, with the file system changed at its moments as another
// process (or a failing file system) could change it.
class ReplaceFile : public testing::TemporaryFolderTest {
 protected:
  ReplaceFile() : TemporaryFolderTest("zufra-replace-") {}
  void TearDown() override {
    detail::replace_hook = nullptr;
    TemporaryFolderTest::TearDown();
  }
};

const std::string result = "7\n";

// What a test does at each moment: one function, as the hook is.
std::function<int(detail::ReplaceMoment)> changes;
int run_changes(detail::ReplaceMoment moment) { return changes ? changes(moment) : 0; }

// Races in which the path is changed between the open and the rename: the
// run either fails or leaves the new result in the file the open reached,
// by its name, and nothing else is written.
TEST_F(ReplaceFile, ResultLandsInTheFileTheOpenReached) {
  using Moment = detail::ReplaceMoment;
  struct Case {
    const char* name;
    const char* path;  // what the writer is given, under the case's folder
    std::function<void(const fs::path& base, Moment moment)> change;
    // Names that must hold the new result, and names that must hold what
    // they held before.
    std::vector<const char*> written;
    std::vector<const char*> untouched;
    // The written names that are a new file renamed over the one name of the
    // file the open reached; every other written name is that file itself,
    // written in place.
    std::vector<const char*> renamed;
  };
  const Case cases[] = {
      {"a link repointed to a hard link in another folder",
       "link",
       [](const fs::path& base, Moment moment) {
         if (moment != Moment::opened) return;
         fs::create_hard_link(base / "victim/zufra.rez", base / "attacker/stolen");
         fs::remove(base / "link");
         fs::create_symlink("attacker/stolen", base / "link");
       },
       {"victim/zufra.rez", "attacker/stolen"},
       {"attacker/other"},
       {}},
      {"the file moved away and another put at its name",
       "victim/zufra.rez",
       [](const fs::path& base, Moment moment) {
         if (moment != Moment::opened) return;
         fs::rename(base / "victim/zufra.rez", base / "victim/moved");
         fs::copy_file(base / "attacker/other", base / "victim/zufra.rez");
         fs::permissions(base / "victim/zufra.rez", fs::perms(0444));
       },
       {"victim/moved"},
       {"victim/zufra.rez", "attacker/other"},
       {}},
      {"a hard link added just before the rename",
       "link",
       [](const fs::path& base, Moment moment) {
         if (moment == Moment::renaming) {
           fs::create_hard_link(base / "victim/zufra.rez", base / "attacker/kept");
         }
       },
       {"victim/zufra.rez", "attacker/kept"},
       {"attacker/other"},
       {"victim/zufra.rez"}},
      {"another file swapped in at the name just before the rename",
       "victim/zufra.rez",
       [](const fs::path& base, Moment moment) {
         if (moment != Moment::renaming) return;
         fs::copy_file(base / "attacker/other", base / "victim/swapped");
         fs::permissions(base / "victim/swapped", fs::perms(0444));
         ASSERT_EQ(renameat2(AT_FDCWD, (base / "victim/swapped").c_str(), AT_FDCWD,
                             (base / "victim/zufra.rez").c_str(), RENAME_EXCHANGE),
                   0)
             << std::strerror(errno);
       },
       {"victim/swapped"},
       {"victim/zufra.rez", "attacker/other"},
       {}},
      {"the one name moved to another folder (as a sticky folder's owner may)",
       "link",
       [](const fs::path& base, Moment moment) {
         if (moment != Moment::opened) return;
         fs::create_hard_link(base / "victim/zufra.rez", base / "attacker/stolen");
         fs::remove(base / "victim/zufra.rez");
         fs::remove(base / "link");
         fs::create_symlink("attacker/stolen", base / "link");
       },
       {"attacker/stolen"},
       {"attacker/other"},
       {"attacker/stolen"}},
  };
  detail::replace_hook = run_changes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path base = folder_ / c.name;
    fs::create_directories(base / "victim");
    fs::create_directories(base / "attacker");
    write_file(base / "victim/zufra.rez", earlier);
    write_file(base / "attacker/other", "other\n");
    fs::create_symlink("victim/zufra.rez", base / "link");
    const ino_t reached = inode(base / "victim/zufra.rez");
    changes = [&](Moment moment) {
      c.change(base, moment);
      return 0;
    };
    const auto failure = replace_file((base / c.path).c_str(), result);
    changes = nullptr;
    EXPECT_FALSE(failure.has_value()) << std::strerror(failure ? failure->error : 0);
    for (const char* name : c.written) {
      EXPECT_EQ(read_file(base / name), result) << name;
      const bool renamed = std::find_if(c.renamed.begin(), c.renamed.end(), [&](const char* r) {
                             return std::string_view(r) == name;
                           }) != c.renamed.end();
      EXPECT_EQ(inode(base / name) != reached, renamed) << name;
    }
    for (const char* name : c.untouched) {
      EXPECT_NE(read_file(base / name), result) << name;
    }
    for (const char* folder : {"victim", "attacker"}) {
      for (const auto& entry : fs::directory_iterator(base / folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
      }
    }
  }
}

// A file that takes the new name while the writer makes it is kept, and the
// failure says so; with unnamed files and without.
TEST_F(ReplaceFile, KeepsAFileThatAppearsAtTheNewName) {
  using Moment = detail::ReplaceMoment;
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed new file" : "named new file");
    const fs::path work = folder_ / (unnamed ? "unnamed" : "named");
    fs::create_directories(work);
    const fs::path rez = work / "zufra.rez";
    changes = [&](Moment moment) {
      if (moment == (unnamed ? Moment::unnamed : Moment::renaming)) write_file(rez, "theirs\n");
      return !unnamed && moment == Moment::unnamed ? EOPNOTSUPP : 0;
    };
    detail::replace_hook = run_changes;
    const auto failure = replace_file(rez.c_str(), result);
    changes = nullptr;
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, WriteFailure::Step::appeared);
    EXPECT_EQ(read_file(rez), "theirs\n");
    EXPECT_EQ(strays(work), std::vector<std::string>{});
  }
}

// Every signal that ends a process by default, arriving while the new file
// has a name of its own (just before its rename), ends it only once the
// result is complete and no other name is left.
TEST_F(ReplaceFile, NoSignalLeavesAStrayName) {
  using Moment = detail::ReplaceMoment;
  std::vector<int> signals;
  // The standard signals, then the real-time ones (32 and 33 are the C
  // library's own).
  for (int signal = 1; signal < 32; ++signal) {
    const int not_ending[] = {SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP,
                              SIGTTIN, SIGTTOU, SIGURG,  SIGWINCH};
    if (std::find(std::begin(not_ending), std::end(not_ending), signal) == std::end(not_ending)) {
      signals.push_back(signal);
    }
  }
  // qemu-user keeps some of the host's real-time signals for itself, and
  // does not hand every one to the guest as the kernel would.
  if (std::string_view(ZUFRA_EMULATOR).find("qemu") == std::string_view::npos) {
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  }
  static int sent = 0;
  for (const bool unnamed : {true, false}) {
    for (const bool existing : {true, false}) {
      if (unnamed && !existing) continue;  // a new name is linked whole, with no other name
      for (const int signal : signals) {
        SCOPED_TRACE(std::string(strsignal(signal)) + (unnamed ? ", unnamed" : ", named") +
                     (existing ? ", replacing" : ", new name"));
        const fs::path work =
            folder_ / (std::to_string(signal) + (unnamed ? "-u" : "-n") + (existing ? "-r" : "-c"));
        fs::create_directories(work);
        const fs::path rez = work / "zufra.rez";
        if (existing) write_file(rez, earlier);
        const pid_t child = fork();
        if (child == 0) {
          prctl(PR_SET_DUMPABLE, 0);  // no core file from the signals that dump one
          std::signal(signal, SIG_DFL);
          sent = signal;
          changes = [unnamed](Moment moment) {
            if (moment == Moment::renaming) raise(sent);
            return !unnamed && moment == Moment::unnamed ? EOPNOTSUPP : 0;
          };
          detail::replace_hook = run_changes;
          const bool written = !replace_file(rez.c_str(), result).has_value();
          _exit(written ? 0 : 1);
        }
        const std::optional<int> status =
            testing::wait_for(child, "the writer", std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << *status;
        EXPECT_EQ(read_file(rez), result);
        EXPECT_EQ(strays(work), std::vector<std::string>{});
      }
    }
  }
}

// A FUSE file system (bindfs, with hard_remove: a file is forgotten once it
// has no name) over `source` at `target`, unmounted when done; inactive,
// with the reason, where bindfs is missing or cannot mount here.
class FuseMount {
 public:
  FuseMount(const fs::path& source, const fs::path& target) : target_(target) {
    fs::create_directories(source);
    fs::create_directories(target);
    if (geteuid() != 0) {
      reason_ = "mounting needs root";
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      execlp("bindfs", "bindfs", "-o", "hard_remove", source.c_str(), target.c_str(), nullptr);
      _exit(127);
    }
    const std::optional<int> status = testing::wait_for(child, "bindfs", std::chrono::seconds(30));
    active_ = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    if (!active_) reason_ = "bindfs cannot mount here (is it installed, is there /dev/fuse?)";
  }
  ~FuseMount() {
    if (active_) umount2(target_.c_str(), MNT_DETACH);
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;
  bool active() const { return active_; }
  const std::string& reason() const { return reason_; }

 private:
  fs::path target_;
  bool active_ = false;
  std::string reason_;
};

// Wherever a plain create can make or replace the result, the tools do, and
// report success: on a FUSE file system (no unnamed files, no exclusive or
// exchanging rename, a file forgotten once it has no name), and on one that
// has no hard links either, as the io_fault shim makes any folder.
TEST_F(ResultFile, EveryFileSystemAPlainCreateWorksOn) {
  const FuseMount fuse(folder_ / "fuse-source", folder_ / "fuse");
  if (!fuse.active()) std::cout << fuse.reason() << ": the FUSE cases not run\n";
  const struct {
    const char* name;
    bool on_fuse;
    bool no_links;
  } places[] = {
      {"a folder without hard links", false, true},
      {"FUSE", true, false},
      {"FUSE without hard links", true, true},
  };
  for (const auto& place : places) {
    if (place.on_fuse && !fuse.active()) continue;
    for (const Tool& tool : tools) {
      for (const bool existing : {false, true}) {
        SCOPED_TRACE(std::string(tool.name) + ", " + place.name +
                     (existing ? ", replacing" : ", a new name"));
        const fs::path work = (place.on_fuse ? folder_ / "fuse" : folder_ / "plain") /
                              (std::string(tool.name) + (existing ? "-r" : "-n"));
        fs::create_directories(work);
        write_file(work / "zufra.dat", "3\nT 5\nK\nT 2\n");
        if (existing) write_file(work / "zufra.rez", earlier);
        Launch launch;
        if (place.no_links) launch.faults = {{"ZUFRA_FAULT_NO_LINKS", "1"}};
        const Outcome outcome = run_tool(tool, work, launch);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(tool.complete(read_file(work / "zufra.rez")));
        EXPECT_EQ(strays(work), std::vector<std::string>{});
      }
    }
  }
}

// A new name through another user's link to a folder, in a sticky folder
// (fs.protected_symlinks refuses following such a link as a last
// component): made, as a plain create through the link makes it.
TEST_F(ResultFile, NewNameThroughAnotherUsersFolderLinkInAStickyFolder) {
  SKIP_UNLESS_ROOT();
  const KernelSetting symlinks("protected_symlinks", "1");
  if (!symlinks.active()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
  const fs::path base = fresh_case("link");
  const fs::path sticky = base / "sticky";
  fs::create_directories(sticky);
  own(sticky, 0, 01777);
  fs::create_directories(base / "target");
  own(base / "target", user, 0755);
  fs::create_symlink(base / "target", sticky / "link");
  own(sticky / "link", other, 0777);
  const Tool& draw = tools[1];
  const std::string picture = (sticky / "link" / "new.svg").string();
  Launch launch{.arguments = {"-o", picture, "zufra.dat"}, .user = user};
  const Outcome outcome = testing::run_program(draw.program, base / "work", launch);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(draw.complete(read_file(base / "target" / "new.svg")));
}

// Failures of a write in place are failures: a file that cannot shrink (a
// sealed memfd reached through a link) and a close that reports an error
// (a file with two names, written in place so that both see the result).
TEST_F(ResultFile, FailuresInPlaceAreReported) {
  const int sealed = memfd_create("zufra-sealed", MFD_ALLOW_SEALING);
  ASSERT_GE(sealed, 0);
  const std::string longer = "1234567890\n";
  ASSERT_EQ(write(sealed, longer.data(), longer.size()), static_cast<ssize_t>(longer.size()));
  ASSERT_EQ(fcntl(sealed, F_ADD_SEALS, F_SEAL_SHRINK), 0);
  const std::string reached = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(sealed);
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    const fs::path work = fresh_case(std::string(tool.name) + "-sealed") / "work";
    fs::create_symlink(reached, work / "zufra.rez");
    const Outcome outcome = run_tool(tool, work);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err,
              std::string(tool.name) + ": zufra.rez: write failed: Operation not permitted\n");
    char seen[32] = {};
    EXPECT_EQ(pread(sealed, seen, sizeof seen, 0), static_cast<ssize_t>(longer.size()));
    EXPECT_EQ(std::string(seen), longer);

    const fs::path linked = fresh_case(std::string(tool.name) + "-close") / "work";
    write_file(linked / "zufra.rez", earlier);
    fs::create_hard_link(linked / "zufra.rez", linked / "second");
    const Outcome closed = run_tool(tool, linked, {.faults = {{"ZUFRA_FAULT_CLOSE", "1"}}});
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err,
              std::string(tool.name) + ": zufra.rez: write failed: Input/output error\n");
  }
  close(sealed);
}

// A name in a message reaches the terminal as printable text only: a C1
// control, a right-to-left override and a line separator in the picture's
// and the walk's file names, each as \xHH, on one line.
TEST_F(ResultFile, NamesInMessagesCannotReorderOrBreakTheLine) {
  const std::string folder =
      "a\xc2\x9f"
      "b\xe2\x80\xae"
      "c\xe2\x80\xa8"
      "d";
  const std::string shown = "a\\xc2\\x9fb\\xe2\\x80\\xaec\\xe2\\x80\\xa8d/out";
  const std::string missing = ": cannot open for writing: No such file or directory\n";
  const fs::path work = fresh_case("names") / "work";
  const struct {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
  } cases[] = {
      {"zufra-draw", tools[1].program, {"-o", folder + "/out", "zufra.dat"}},
      {"zufra-walk",
       testing::chosen_executable("ZUFRA_TEST_WALK_EXECUTABLE", ZUFRA_WALK_EXECUTABLE),
       {"-o", folder + "/out", "comb", "20"}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = testing::run_program(c.program, work, {.arguments = c.arguments});
    EXPECT_EQ(outcome.status, 2) << c.name;
    EXPECT_EQ(outcome.err, std::string(c.name) + ": " + shown + missing);
  }
}

// What the kernel says process `pid` (any of its threads) waits for.
bool waits_in(pid_t pid, std::string_view where) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code missing;
  for (const auto& task : fs::directory_iterator(tasks, missing)) {
    if (read_file(task.path() / "wchan") == where) return true;
  }
  return false;
}

// The command file is closed before the result is written: with zufra.dat
// a FIFO and zufra.rez a link to it, the result's open waits for a reader
// (as a plain create would) instead of writing into the tool's own read
// end, where the result would be lost.
TEST_F(ResultFile, ClosesTheCommandFileBeforeWritingTheResult) {
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    const fs::path work = folder_ / (std::string(tool.name) + "-fifo");
    fs::create_directories(work);
    const fs::path fifo = work / "zufra.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("zufra.dat", work / "zufra.rez");
    const pid_t child = testing::start_program(tool.program, work, {.arguments = tool.arguments});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int commands = -1;
    while (commands < 0 && std::chrono::steady_clock::now() < deadline) {
      commands = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO until the tool reads
      if (commands < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(commands, 0) << "the tool never opened zufra.dat";
    const std::string walk = "3\nT 5\nK\nT 2\n";
    ASSERT_EQ(write(commands, walk.data(), walk.size()), static_cast<ssize_t>(walk.size()));
    close(commands);
    int wait_status = 0;
    bool ended = false;
    while (!(ended = waitpid(child, &wait_status, WNOHANG) == child) &&
           !waits_in(child, "wait_for_partner") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(ended) << "the tool ended before anything read its result, with status "
                        << wait_status;
    if (ended) continue;
    const int results = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(results, 0);
    fcntl(results, F_SETFL, 0);
    std::string seen;
    char buffer[65536];
    for (ssize_t n; (n = read(results, buffer, sizeof buffer)) > 0;) {
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    close(results);
    const Outcome outcome = testing::finish_program(child, work, std::chrono::seconds(30));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(tool.complete(seen)) << seen.substr(0, 40);
  }
}

// The fallbacks where the file system has no exclusive rename (FUSE): a
// link to the new name, and where links are refused too, the name created
// exclusively and written in place. Either keeps a file that took the name
// meanwhile, and no hidden name is left either way.
TEST_F(ReplaceFile, LinkFallbackKeepsAFileThatAppearsAndLeavesNoHiddenName) {
  const FuseMount fuse(folder_ / "source", folder_ / "fuse");
  if (!fuse.active()) GTEST_SKIP() << fuse.reason();
  using Moment = detail::ReplaceMoment;
  const struct {
    const char* name;
    bool appearing;
    int link_error;  // what the link fails with, else 0
  } cases[] = {
      {"free", false, 0},
      {"appearing", true, 0},
      {"free-without-links", false, EPERM},
      {"appearing-without-links", true, EPERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = folder_ / "fuse" / c.name;
    fs::create_directories(work);
    const fs::path rez = work / "zufra.rez";
    changes = [&](Moment moment) {
      if (moment != Moment::linking) return 0;
      // After the kernel's own check for an exclusive rename.
      if (c.appearing) write_file(rez, "theirs\n");
      return c.link_error;
    };
    detail::replace_hook = run_changes;
    const auto failure = replace_file(rez.c_str(), result);
    changes = nullptr;
    detail::replace_hook = nullptr;
    if (c.appearing) {
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(failure->step, WriteFailure::Step::appeared);
      EXPECT_EQ(read_file(rez), "theirs\n");
    } else {
      EXPECT_FALSE(failure.has_value()) << std::strerror(failure ? failure->error : 0);
      EXPECT_EQ(read_file(rez), result);
    }
    EXPECT_EQ(strays(work), std::vector<std::string>{});
  }
}

// A name that names nothing fails as a plain create of it fails, with the
// same errno (a name ending in a slash, a missing folder, a file where a
// folder should be), and nothing is made; the kernel's verdict is taken in
// a twin folder.
TEST_F(ReplaceFile, MissingNamesFailAsAPlainCreateFails) {
  const char* paths[] = {"new/", "new//", "gone/new/", "gone/new", "file/new", "file/new/", ""};
  for (const char* twin : {"kernel", "tool"}) {
    fs::create_directories(folder_ / twin);
    write_file(folder_ / twin / "file", "x\n");
  }
  const fs::path here = fs::current_path();
  for (const char* path : paths) {
    SCOPED_TRACE(std::string("'") + path + "'");
    fs::current_path(folder_ / "kernel");
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int expected = fd < 0 ? errno : 0;
    if (fd >= 0) close(fd);
    fs::current_path(folder_ / "tool");
    const auto failure = replace_file(path, result);
    fs::current_path(here);
    ASSERT_NE(expected, 0);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, WriteFailure::Step::open);
    EXPECT_EQ(failure->error, expected)
        << std::strerror(failure->error) << " instead of " << std::strerror(expected);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_ / "tool")) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"file"});
  }
}

// zufra-walk ends a write that fails by a signal's cause (a file size
// limit, a reader that closed) as every failure: one line and status 2. A
// replaced file keeps its earlier contents; one written in place (here, a
// file with two names) is left with what fitted under the limit.
TEST_F(ResultFile, WalkToolReportsSizeLimitAndClosedReader) {
  const char* walk =
      testing::chosen_executable("ZUFRA_TEST_WALK_EXECUTABLE", ZUFRA_WALK_EXECUTABLE);
  const fs::path work = fresh_case("walk") / "work";
  const std::vector<std::string> arguments = {"-o", "w.dat", "comb", "600000"};
  write_file(work / "w.dat", earlier);
  Outcome outcome =
      testing::run_program(walk, work, {.arguments = arguments, .file_size_limit = 51200});
  EXPECT_EQ(outcome.status, 2) << outcome.signal;
  EXPECT_EQ(outcome.err, "zufra-walk: w.dat: write failed: File too large\n");
  EXPECT_EQ(read_file(work / "w.dat"), earlier);

  fs::create_hard_link(work / "w.dat", work / "second");
  outcome = testing::run_program(walk, work, {.arguments = arguments, .file_size_limit = 51200});
  EXPECT_EQ(outcome.status, 2) << outcome.signal;
  EXPECT_EQ(outcome.err, "zufra-walk: w.dat: write failed: File too large\n");
  EXPECT_EQ(fs::file_size(work / "w.dat"), 51200U);
  fs::remove(work / "second");
  fs::remove(work / "w.dat");

  ASSERT_EQ(mkfifo((work / "w.dat").c_str(), 0600), 0);
  const pid_t child = testing::start_program(walk, work, {.arguments = arguments});
  // Open at once, without waiting for a writer; read from it until the tool
  // has written something.
  const int reader = open((work / "w.dat").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char some[16];
  while (read(reader, some, sizeof some) <= 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(reader);
  outcome = testing::finish_program(child, work, std::chrono::seconds(60));
  EXPECT_EQ(outcome.status, 2) << outcome.signal;
  EXPECT_EQ(outcome.err, "zufra-walk: w.dat: write failed: Broken pipe\n");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUFRA_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZUFRA_SANITIZED 1
#endif

// From the smallest address space (ulimit -v) in which a tool starts, below
// which the loader itself fails (SIGSEGV, or status 127 and its own line),
// every failure gives its one line and its status: no message needs the
// heap, and running out of it is a message too.
TEST_F(ResultFile, EveryFailureIsToldFromTheSmallestAddressSpace) {
#ifdef ZUFRA_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime takes no address space limit";
#endif
  if (!testing::emulator().empty()) GTEST_SKIP() << "the limit would be the emulator's";
  const char* walk =
      testing::chosen_executable("ZUFRA_TEST_WALK_EXECUTABLE", ZUFRA_WALK_EXECUTABLE);
  // What zufra.rez is before the run.
  enum class Result : std::uint8_t { none, folder, with_attribute };
  const struct {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    const char* commands;  // zufra.dat, where there is one
    Result result;
    int status;
    const char* message;
  } cases[] = {
      {"zufra, a malformed command file",
       tools[0].program,
       {},
       "1\nX\n",
       Result::none,
       1,
       "zufra: zufra.dat:2:1: FAIL: unknown command 'X', expected T, K or L, command 1 of 1\n"},
      {"zufra, no command file",
       tools[0].program,
       {},
       nullptr,
       Result::none,
       2,
       "zufra: zufra.dat: cannot open: No such file or directory\n"},
      {"zufra, a folder for the result",
       tools[0].program,
       {},
       "1\nT 1\n",
       Result::folder,
       2,
       "zufra: zufra.rez: cannot open for writing: Is a directory\n"},
      {"zufra, a result replaced with its attributes",
       tools[0].program,
       {},
       "1\nT 1\n",
       Result::with_attribute,
       0,
       ""},
      {"zufra-draw, a malformed command file",
       tools[1].program,
       {},
       "1\nX\n",
       Result::none,
       1,
       "zufra-draw: zufra.dat:2:1: FAIL: unknown command 'X', expected T, K or L, command 1 of "
       "1\n"},
      {"zufra-draw, no command file",
       tools[1].program,
       {},
       nullptr,
       Result::none,
       2,
       "zufra-draw: zufra.dat: cannot open: No such file or directory\n"},
      {"zufra-draw, a wrong option",
       tools[1].program,
       {"--bogus"},
       nullptr,
       Result::none,
       2,
       "zufra-draw: unknown option '--bogus' (try --help)\n"},
      {"zufra-walk, a wrong shape",
       walk,
       {"bogus", "5"},
       nullptr,
       Result::none,
       2,
       "zufra-walk: unknown shape 'bogus' (try --help)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = folder_ / std::to_string(&c - cases);
    fs::create_directories(work);
    if (c.commands != nullptr) write_file(work / "zufra.dat", c.commands);
    if (c.result == Result::folder) fs::create_directories(work / "zufra.rez");
    if (c.result == Result::with_attribute) {
      write_file(work / "zufra.rez", earlier);
      // Longer than a short string holds in place.
      const std::string attribute = "a value of an attribute that the new file takes over";
      if (setxattr((work / "zufra.rez").c_str(), "user.zufra_test_attribute", attribute.data(),
                   attribute.size(), 0) != 0) {
        std::cout << "no user attributes here (" << std::strerror(errno) << "), case not run\n";
        continue;
      }
    }
    const auto run_in = [&](rlim_t kib) {
      return testing::run_program(c.program, work,
                                  {.arguments = c.arguments,
                                   .address_space_limit = kib * 1024,
                                   .limit = std::chrono::seconds(30)});
    };
    const auto loader_fails = [&](rlim_t kib) {
      const Outcome outcome = run_in(kib);
      return outcome.signal == SIGSEGV || outcome.status == 127;
    };
    rlim_t low = 0;          // the loader fails
    rlim_t high = 1U << 22;  // 4 GiB: the tool starts
    ASSERT_FALSE(loader_fails(high));
    while (high - low > 1) {
      const rlim_t middle = (low + high) / 2;
      (loader_fails(middle) ? low : high) = middle;
    }
    for (rlim_t kib = high; kib < high + 512; kib += 4) {
      const Outcome outcome = run_in(kib);
      ASSERT_EQ(outcome.status, c.status)
          << kib << " KiB: " << outcome.signal << " " << outcome.err;
      ASSERT_EQ(outcome.err, c.message) << kib << " KiB";
    }
  }
}

// Another user exchanges a file of its own with zufra.rez again and again
// (renameat2 with RENAME_EXCHANGE), in a folder both may write (0777, not
// sticky): whatever moment the exchange hits, the tool neither replaces
// that file nor writes into it. A hidden name left behind holds the file
// the tool's open reached, with the complete result (the racer moved it
// there between the tool's exchange and its exchange back). Each run has a
// racer of its own, started just before the tool.
TEST_F(ResultFile, AFileSwappedInByAnotherUserIsKept) {
  SKIP_UNLESS_ROOT();
  constexpr int runs = 300;
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    const fs::path work = fresh_case(std::string(tool.name) + "-racer") / "work";
    own(work, 0, 0777);
    own(work / "zufra.dat", 0, 0644);
    int misdirected = 0;
    int refused = 0;
    int left_hidden = 0;
    for (int run = 0; run < runs; ++run) {
      for (const char* name : {"zufra.rez", "mine"}) fs::remove(work / name);
      for (const std::string& name : strays(work)) fs::remove(work / name);
      write_file(work / "zufra.rez", earlier);
      own(work / "zufra.rez", user, 0644);
      write_file(work / "mine", "theirs\n");
      own(work / "mine", other, 0444);
      const ino_t theirs = inode(work / "mine");
      const pid_t racer = fork();
      if (racer == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(other, other, other) != 0 ||
            setresuid(other, other, other) != 0) {
          _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
          renameat2(AT_FDCWD, (work / "zufra.rez").c_str(), AT_FDCWD, (work / "mine").c_str(),
                    RENAME_EXCHANGE);
        }
        _exit(0);
      }
      const Outcome outcome =
          run_tool(tool, work, {.user = user, .limit = std::chrono::seconds(10)});
      kill(racer, SIGKILL);
      ASSERT_TRUE(testing::wait_for(racer, "the racer", std::chrono::seconds(10)).has_value());
      if (outcome.status == 2) {
        // The tool's open reached the other user's file, which it may not write.
        EXPECT_EQ(outcome.err, std::string(tool.name) +
                                   ": zufra.rez: cannot open for writing: Permission denied\n");
        ++refused;
      } else {
        EXPECT_EQ(outcome.status, 0) << outcome.err;
      }
      bool kept = false;
      for (const auto& entry : fs::directory_iterator(work)) {
        if (inode(entry.path()) == theirs && read_file(entry.path()) == "theirs\n") kept = true;
      }
      if (!kept) ++misdirected;
      for (const std::string& name : strays(work)) {
        if (name == "mine") continue;
        ++left_hidden;
        EXPECT_TRUE(name.starts_with(".zufra.rez.")) << name;
        struct stat status {};
        ASSERT_EQ(lstat((work / name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_uid, user) << name;
        EXPECT_TRUE(tool.complete(read_file(work / name))) << name;
      }
    }
    std::cout << tool.name << ": " << misdirected << " of " << runs
              << " runs replaced or wrote the swapped-in file; " << refused
              << " refused to open it; " << left_hidden
              << " left the file the open reached, complete, under a hidden name\n";
    EXPECT_EQ(misdirected, 0);
  }
}

}  // namespace
}  // namespace zufra
