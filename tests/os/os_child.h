// The helper program zv_os_child (os_child.cpp), started as the other process of the
// cross-process tests.
#pragma once

#include <signal.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"

namespace zv::test {

#ifdef _WIN32
// The helper sits beside the test program.
inline std::string besideThisProgram(const std::string& name) {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  const std::u8string path = (std::filesystem::path(std::wstring(own, length)).parent_path() / name).u8string();
  return std::string(path.begin(), path.end());
}
inline const std::string osChildPath = besideThisProgram(ZV_OS_CHILD_PATH);
#else
inline const std::string osChildPath = ZV_OS_CHILD_PATH;
#endif

// Runs the helper to its end; its exit code, empty when it could not be started.
inline std::optional<int> runOsChild(const std::vector<std::string>& arguments) {
  const auto pid = os::startProgram(osChildPath, arguments, {});
  return pid ? os::waitForExit(*pid) : std::nullopt;
}

// True once the child `pid` has ended; it is left to be collected.
inline bool hasEnded(os::ProcessId pid) {
#ifdef _WIN32
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return true;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
#else
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
#endif
}

// Ends the child `pid` at once, without letting it clean up. On Windows it exits with the code a
// SIGTERM gives on Linux, so callers see the same code on both.
inline void terminate(os::ProcessId pid) {
#ifdef _WIN32
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!process) return;
  TerminateProcess(process, 128 + SIGTERM);
  CloseHandle(process);
#else
  ::kill(static_cast<pid_t>(pid), SIGTERM);
#endif
}

// Waits until the file `path` exists, while `stillWorth` holds; false when it never came. The
// bound is for a stuck peer, not a speed goal.
template <typename Condition>
bool waitForFile(const std::string& path, Condition stillWorth) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (stillWorth() && std::chrono::steady_clock::now() < giveUp) {
    if (std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A helper that runs until the scope ends, when it is ended with `terminate` and collected. It
// tells that it is set up by creating `readyFile`.
class RunningChild {
 public:
  RunningChild(const std::string& program, const std::vector<std::string>& arguments, const std::string& readyFile)
      : pid_(os::startProgram(program, arguments, {})) {
    ready_ = pid_ && waitForFile(readyFile, [&] { return !hasEnded(*pid_); });
  }
  ~RunningChild() { stop(); }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  bool ready() const { return ready_; }
  const std::optional<os::ProcessId>& pid() const { return pid_; }

  // Ends the child and collects it; its exit code (128 + SIGTERM when the signal ended it).
  std::optional<int> stop() {
    if (!pid_) return std::nullopt;
    terminate(*pid_);
    const auto code = os::waitForExit(*pid_);
    pid_.reset();
    return code;
  }

 private:
  std::optional<os::ProcessId> pid_;
  bool ready_ = false;
};

}  // namespace zv::test
