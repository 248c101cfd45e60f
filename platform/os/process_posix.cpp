// Programs start through posix_spawn; the process table is read from /proc, where each process
// has a folder named by its id holding `stat` (its state after the parenthesised command name),
// `exe` (a link to its executable), `cmdline` (its arguments, each ended by a NUL byte), `comm`
// (its command name and a line feed) and `environ` (the environment it was started with,
// "NAME=value" entries each ended by a NUL byte; readable for the same user's processes only).
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "known_folders.h"
#include "process.h"
#include "whole_file.h"

extern char** environ;

namespace zv::os {
namespace {

// Owns the spawn attributes and file actions of one start.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // A host process may block signals on its threads or ignore some (SIGPIPE, typically); both
  // would be inherited, so the child starts with none blocked and every one at its default.
  bool resetSignals() {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    return posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  // The child changes folder between fork and exec, so this process's folder never moves.
  bool changeFolder(const std::string& folder) {
    return posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()) == 0;
  }
  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

std::string baseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool isProcessFolder(const char* name) {
  return *name != '\0' && std::all_of(name, name + std::char_traits<char>::length(name),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

// True for a live process; false for an ended one (zombie or dead) or one that is already gone.
// The state letter follows the command name, which may itself hold parentheses.
bool isAlive(const std::string& folder) {
  const auto stat = readWholeFile(folder + "/stat");
  const size_t close = stat ? stat->rfind(')') : std::string::npos;
  if (close == std::string::npos || close + 2 >= stat->size()) return false;
  const char state = (*stat)[close + 2];
  return state != 'Z' && state != 'X';
}

// The base name of the executable; empty when the link cannot be read (another user's process).
std::string executableName(const std::string& folder) {
  std::error_code error;
  std::string target = std::filesystem::read_symlink(folder + "/exe", error).string();
  // An executable replaced or removed since the start is shown with this suffix.
  constexpr std::string_view deleted = " (deleted)";
  if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  return baseName(target);
}

std::string firstArgumentName(const std::string& folder) {
  const auto arguments = readWholeFile(folder + "/cmdline");
  return arguments ? baseName(arguments->c_str()) : std::string();
}

// The ZV_SHM_PREFIX a process was started with; empty when it had none or its environment cannot
// be read.
std::string shmPrefixOf(const std::string& folder) {
  const auto environment = readWholeFile(folder + "/environ");
  if (!environment) return {};
  constexpr std::string_view key = "ZV_SHM_PREFIX=";
  for (size_t start = 0; start < environment->size();) {
    const size_t end = std::min(environment->find('\0', start), environment->size());
    const std::string_view entry(environment->data() + start, end - start);
    if (entry.starts_with(key)) return std::string(entry.substr(key.size()));
    start = end + 1;
  }
  return {};
}

// Calls `visit` with the /proc folder of every process; false when the table cannot be read.
template <typename Visit>
bool forEachProcess(Visit visit) {
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return false;
  while (const dirent* entry = ::readdir(proc.get())) {
    if (isProcessFolder(entry->d_name)) visit(std::string("/proc/") + entry->d_name);
  }
  return true;
}

void addNamesOf(const std::string& folder, std::vector<std::string>& names) {
  if (!isAlive(folder)) return;
  std::vector<std::string> own = {executableName(folder), firstArgumentName(folder)};
  // The command name is readable for every process while it exists; failing to read it means the
  // process went away meanwhile, and whatever was read of it is dropped.
  auto command = readWholeFile(folder + "/comm");
  if (!command) return;
  if (command->ends_with('\n')) command->pop_back();
  own.push_back(std::move(*command));
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  for (auto& name : own) {
    if (!name.empty()) names.push_back(std::move(name));
  }
}

}  // namespace

std::optional<ProcessId> startProgram(const std::string& programPath, const std::vector<std::string>& arguments,
                                      const std::string& workingFolder) {
  std::error_code error;
  const std::string executable = std::filesystem::absolute(programPath, error).string();
  if (error) return std::nullopt;
  SpawnSettings settings;
  if (!settings.resetSignals()) return std::nullopt;
  if (!workingFolder.empty() && !settings.changeFolder(workingFolder)) return std::nullopt;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programPath.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // glibc reports a failed folder change or exec in the child as the result of posix_spawn.
  if (posix_spawn(&pid, executable.c_str(), settings.actions(), settings.attributes(), argv.data(), environ) != 0) {
    return std::nullopt;
  }
  return pid;
}

std::optional<int> waitForExit(ProcessId pid) {
  // waitpid reads zero and negative ids as "any child" and "a process group".
  if (pid <= 0) return std::nullopt;
  int status = 0;
  pid_t result = 0;
  do {
    result = ::waitpid(static_cast<pid_t>(pid), &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result <= 0) return std::nullopt;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

std::optional<std::vector<std::string>> runningProcessNames() {
  std::vector<std::string> names;
  if (!forEachProcess([&](const std::string& folder) { addNamesOf(folder, names); })) return std::nullopt;
  return names;
}

bool isProcessRunning(std::string_view name) {
  const std::string ownPrefix = environmentValue("ZV_SHM_PREFIX");
  bool found = false;
  forEachProcess([&](const std::string& folder) {
    if (found) return;
    std::vector<std::string> names;
    addNamesOf(folder, names);
    found = std::find(names.begin(), names.end(), name) != names.end() && shmPrefixOf(folder) == ownPrefix;
  });
  return found;
}

}  // namespace zv::os
