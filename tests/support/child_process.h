// Runs a helper program of the tests and captures what it prints on standard output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace zv::test {

struct ChildResult {
  int exitCode = -1;
  std::string output;
};

enum class ChildErrors { Apart, InOutput };

// Runs argv[0] with the arguments (no shell) in this process's environment and waits for it.
// Its standard error stays the test's own, or joins its output. The output goes through a file,
// read once the child has ended, so programs it leaves running cannot hold the wait open.
inline ChildResult runChild(const std::vector<std::string>& argv, ChildErrors errors = ChildErrors::Apart) {
  std::string path = (std::filesystem::temp_directory_path() / "zvtest-child-XXXXXX").string();
  const int outputFd = mkostemp(path.data(), O_CLOEXEC);
  if (outputFd < 0) throw std::runtime_error("cannot make a file for the output of " + argv[0]);
  unlink(path.c_str());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  if (errors == ChildErrors::InOutput) posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    close(outputFd);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  ChildResult result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  char buffer[4096];
  for (ssize_t n; (n = pread(outputFd, buffer, sizeof buffer, static_cast<off_t>(result.output.size()))) > 0;) {
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(outputFd);
  return result;
}

}  // namespace zv::test
