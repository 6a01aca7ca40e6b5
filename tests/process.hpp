#pragma once
// Runs one of the built executables in a temporary folder, as a user or a
// script would, with faults and limits where a test asks for them.

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zufra::testing {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  int signal = 0;   // the signal that ended it, or 0
  std::string out;
  std::string err;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// How to start the tool, beyond its folder.
struct Launch {
  std::vector<std::string> arguments = {};
  // Variables for the io_fault shim: it is preloaded when there are any.
  std::vector<std::pair<std::string, std::string>> faults = {};
  std::optional<rlim_t> file_size_limit = {};      // bytes
  std::optional<rlim_t> stack_limit = {};          // bytes
  std::optional<rlim_t> address_space_limit = {};  // bytes
  bool stderr_to_closed_pipe = false;
  std::optional<fs::path> standard_input = {};   // else the test's own
  std::optional<fs::path> standard_output = {};  // appended to; else captured
  std::optional<uid_t> user = {};                // run as this user (and group of the same number)
  std::chrono::milliseconds limit = std::chrono::seconds(300);  // after which it hung
};

inline void set_limit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  if (setrlimit(resource, &limit) != 0) _exit(126);
}

// The program and options that run the tool in a cross build; empty for a
// native one.
inline std::vector<std::string> emulator() {
  std::vector<std::string> parts;
  const std::string_view list = ZUFRA_EMULATOR;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find(' ', at), list.size());
    if (end != at) parts.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// Writes "test helper: WHAT: the system's text" to stderr and ends this
// child of the test, so that a tool that could not be started says why.
[[noreturn]] inline void give_up(const std::string& what) {
  const std::string line = "test helper: " + what + ": " + std::strerror(errno) + "\n";
  if (write(2, line.data(), line.size()) < 0) _exit(127);
  _exit(127);
}

// A copy of `program` that any user may run, for runs as another user: the
// built one may lie in a folder only its owner can enter (a clone under a
// 0700 /root). One folder per test process, removed when it ends.
inline std::string runnable_by_anyone(const std::string& program) {
  static const struct Folder {
    fs::path path = fs::temp_directory_path() / ("zufra-tools-" + std::to_string(getpid()));
    Folder() {
      fs::create_directories(path);
      fs::permissions(path, fs::perms(0755));
    }
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } folder;
  const fs::path copy = folder.path / fs::path(program).filename();
  if (!fs::exists(copy)) {
    fs::copy_file(program, copy);
    fs::permissions(copy, fs::perms(0755));
  }
  return copy.string();
}

// Waits at most `limit` for process `pid` to end: its wait status, or none
// after it was killed for hanging, which fails the test naming `what`.
inline std::optional<int> wait_for(pid_t pid, const std::string& what,
                                   std::chrono::milliseconds limit = std::chrono::seconds(300)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int wait_status = 0;
  while (waitpid(pid, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wait_status, 0);
      ADD_FAILURE() << what << " hung: killed after " << limit.count() << " ms";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return wait_status;
}

inline fs::path output_path(const fs::path& folder, const char* stream) {
  return folder.parent_path() / (folder.filename().string() + stream);
}

// Starts `program` in `folder`, its output captured for finish_program.
inline pid_t start_program(const char* program, const fs::path& folder, const Launch& launch = {}) {
  const fs::path out_path = output_path(folder, ".out");
  const fs::path err_path = output_path(folder, ".err");
  const std::string run = launch.user ? runnable_by_anyone(program) : std::string(program);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(folder.c_str()) != 0) give_up("cannot enter " + folder.string());
    if (launch.standard_output) {
      const int appended = open(launch.standard_output->c_str(), O_WRONLY | O_APPEND);
      if (appended < 0) give_up("cannot open " + launch.standard_output->string());
      dup2(appended, 1);
    }
    if (launch.standard_input) {
      const int in = open(launch.standard_input->c_str(), O_RDONLY);
      if (in < 0) give_up("cannot open " + launch.standard_input->string());
      dup2(in, 0);
    }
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
        waitpid(tool, &tool_status, 0);  // the test waits for this process, with a limit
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
    if (launch.address_space_limit) set_limit(RLIMIT_AS, *launch.address_space_limit);
    set_limit(RLIMIT_CORE, 0);  // a SIGQUIT leaves no core file in the folder
    if (launch.user) {
      const gid_t group = static_cast<gid_t>(*launch.user);
      if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 ||
          setresuid(*launch.user, *launch.user, *launch.user) != 0) {
        give_up("cannot become user " + std::to_string(*launch.user));
      }
    }
    arguments.emplace_back(run);
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    give_up("cannot run " + run);
  }
  return child;
}

// Waits at most `limit` for `child`, started in `folder`, and collects how
// it ended; a child that hangs is killed and fails the test.
inline Outcome finish_program(pid_t child, const fs::path& folder,
                              std::chrono::milliseconds limit = std::chrono::seconds(300)) {
  const std::optional<int> wait_status =
      wait_for(child, "the tool run in " + folder.string(), limit);
  Outcome outcome;
  outcome.status = wait_status && WIFEXITED(*wait_status) ? WEXITSTATUS(*wait_status) : -1;
  outcome.signal = wait_status && WIFSIGNALED(*wait_status) ? WTERMSIG(*wait_status) : 0;
  outcome.out = read_file(output_path(folder, ".out"));
  outcome.err = read_file(output_path(folder, ".err"));
  return outcome;
}

// Runs `program` in `folder`, capturing its output.
inline Outcome run_program(const char* program, const fs::path& folder, const Launch& launch = {}) {
  return finish_program(start_program(program, folder, launch), folder, launch.limit);
}

// The executable named by the variable `variable` if set (so that the
// shipped build can be tested), else the one built beside the tests.
inline const char* chosen_executable(const char* variable, const char* built) {
  const char* chosen = std::getenv(variable);
  return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

// A fresh folder per test, removed afterwards with the files beside it
// that run_program writes (FOLDER.out, FOLDER.err).
class TemporaryFolderTest : public ::testing::Test {
 protected:
  explicit TemporaryFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    std::random_device seed;
    folder_ = fs::temp_directory_path() /
              (prefix_ + std::to_string(getpid()) + "-" + std::to_string(seed()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
    fs::remove(folder_.string() + ".out");
    fs::remove(folder_.string() + ".err");
  }

  std::string prefix_;
  fs::path folder_;
};

}  // namespace zufra::testing
