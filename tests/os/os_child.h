// The helper program zv_os_child (os_child.cpp), started as the other process of the
// cross-process tests.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"

namespace zv::test {

inline const std::string osChildPath = ZV_OS_CHILD_PATH;

// Runs the helper to its end; its exit code, empty when it could not be started.
inline std::optional<int> runOsChild(const std::vector<std::string>& arguments) {
  const auto pid = os::startProgram(osChildPath, arguments, {});
  return pid ? os::waitForExit(*pid) : std::nullopt;
}

// True once the child `pid` has ended; it is left to be collected.
inline bool hasEnded(os::ProcessId pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// A helper that runs until the scope ends, when it is sent SIGTERM and collected. It tells that
// it is set up by creating `readyFile`.
class RunningChild {
 public:
  RunningChild(const std::string& program, const std::vector<std::string>& arguments, const std::string& readyFile)
      : pid_(os::startProgram(program, arguments, {})) {
    // A bound for a stuck child, not a speed goal.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid_ && !hasEnded(*pid_) && std::chrono::steady_clock::now() < giveUp) {
      if (std::filesystem::exists(readyFile)) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~RunningChild() { stop(); }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  bool ready() const { return ready_; }
  const std::optional<os::ProcessId>& pid() const { return pid_; }

  // Ends the child and collects it; its exit code (128 + SIGTERM when the signal ended it).
  std::optional<int> stop() {
    if (!pid_) return std::nullopt;
    ::kill(static_cast<pid_t>(*pid_), SIGTERM);
    const auto code = os::waitForExit(*pid_);
    pid_.reset();
    return code;
  }

 private:
  std::optional<os::ProcessId> pid_;
  bool ready_ = false;
};

}  // namespace zv::test
