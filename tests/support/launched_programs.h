// The programs started from a test's installation folder (the renderer stand-in's launcher, and
// the updater it may start), found by the executable they run, so that a renderer the plug-in
// launched a second time (after the first crashed) is found as well.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zv::test {

// The processes whose first argument lies in `folder`; a process that has ended (a zombie) has
// none and is left out.
inline std::vector<pid_t> programsStartedFrom(const std::filesystem::path& folder) {
  const std::string prefix = folder.string() + "/";
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string first;
    std::getline(cmdline, first, '\0');
    if (first.starts_with(prefix)) found.push_back(std::stoi(name));
  }
  return found;
}

// Asks each program started from `folder` to end and waits until none is left, killing what is
// left after 10 seconds (a bound for a stuck process, not a speed goal). Those that are this
// process's children are collected.
inline void stopProgramsStartedFrom(const std::filesystem::path& folder) {
  std::vector<pid_t> stopped = programsStartedFrom(folder);
  for (const pid_t pid : stopped) ::kill(pid, SIGTERM);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    for (const pid_t pid : stopped) ::waitpid(pid, nullptr, WNOHANG);
    const std::vector<pid_t> left = programsStartedFrom(folder);
    stopped.insert(stopped.end(), left.begin(), left.end());
    if (left.empty()) return;
    if (std::chrono::steady_clock::now() >= giveUp) {
      for (const pid_t pid : left) ::kill(pid, SIGKILL);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace zv::test
