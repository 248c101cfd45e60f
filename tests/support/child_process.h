// Runs a helper program of the tests and captures what it prints on standard output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zv::test {

struct ChildResult {
  int exitCode = -1;
  std::string output;
};

enum class ChildErrors { Apart, InOutput };

// A helper program started with the arguments (no shell) in this process's environment. Its
// standard error stays the test's own, or joins its output. The output goes through a file, so
// programs it leaves running cannot hold a wait open, and it can be read while the child runs.
class RunningChild {
 public:
  explicit RunningChild(const std::vector<std::string>& argv, ChildErrors errors = ChildErrors::Apart) {
    std::string path = (std::filesystem::temp_directory_path() / "zvtest-child-XXXXXX").string();
    outputFd_ = mkostemp(path.data(), O_CLOEXEC);
    if (outputFd_ < 0) throw std::runtime_error("cannot make a file for the output of " + argv[0]);
    unlink(path.c_str());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd_, STDOUT_FILENO);
    if (errors == ChildErrors::InOutput) posix_spawn_file_actions_adddup2(&actions, outputFd_, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      close(outputFd_);
      throw std::runtime_error("cannot start " + argv[0]);
    }
  }
  // A child still running is killed.
  ~RunningChild() {
    if (!reaped(false)) {
      kill(pid_, SIGKILL);
      reaped(true);
    }
    close(outputFd_);
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  pid_t pid() const { return pid_; }

  std::string output() const {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = pread(outputFd_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

  // True once `seen(output)` holds; false when the child ended or `timeout` passed first.
  bool waitForOutput(const std::function<bool(const std::string&)>& seen, std::chrono::milliseconds timeout) const {
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < giveUp) {
      if (seen(output())) return true;
      if (reaped(false)) return seen(output());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // True once the output holds `text`.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    return waitForOutput([&text](const std::string& output) { return output.find(text) != std::string::npos; }, timeout);
  }

  // True once the child has ended; false when `timeout` passed first.
  bool waitForEnd(std::chrono::milliseconds timeout) const {
    return waitForOutput([this](const std::string&) { return reaped(false); }, timeout);
  }

  // Waits for the child's end: its exit code (-1 when a signal ended it) and its whole output.
  ChildResult wait() {
    reaped(true);
    return {WIFEXITED(status_) ? WEXITSTATUS(status_) : -1, output()};
  }

 private:
  // True once the child has ended and its status is kept; `block` waits for that.
  bool reaped(bool block) const {
    if (!ended_ && waitpid(pid_, &status_, block ? 0 : WNOHANG) == pid_) ended_ = true;
    return ended_;
  }

  pid_t pid_ = 0;
  int outputFd_ = -1;
  mutable int status_ = 0;
  mutable bool ended_ = false;
};

// Runs the program to its end.
inline ChildResult runChild(const std::vector<std::string>& argv, ChildErrors errors = ChildErrors::Apart) {
  return RunningChild(argv, errors).wait();
}

}  // namespace zv::test
