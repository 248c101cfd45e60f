// Starting programs, and the table of the processes that run.
//
// Programs are started from an argument vector, never through a shell: each argument reaches the
// program exactly as given, spaces and quotes included.
//
// A process runs "under" a name when that name is the base name of its executable, the base name
// of its first argument, or its command name (which Linux cuts to 15 bytes); on Windows only the
// first, as the system's process table holds it ("upkeep.exe"). A process that has ended, even one
// whose parent has not yet collected it, runs under no name.
//
// Processes are looked for by name within one shared-memory namespace (ZV_SHM_PREFIX, see
// shared_memory.h): a renderer or updater started under another prefix cannot be the one whose
// mappings this process reads, so two test runs, or a test run and a user's session, never see
// each other's processes. A process counts as started with the prefix its environment held at
// its start (on Windows: the environment it has now, read from its process parameters); one whose
// environment cannot be read (another user's) counts as having none.
//
// Any thread may call these functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::os {

using ProcessId = int64_t;

// Starts the program at `programPath` (a relative path is taken from this process's current
// folder; PATH is not searched). Its first argument is `programPath`, followed by `arguments`.
// It runs in `workingFolder` when that is not empty (this process keeps its own folder), with
// this process's environment and (Linux) every signal at its default action and unblocked. On
// Windows the arguments are quoted into one command line that the C runtime's parser splits back
// into exactly these arguments.
// Empty when the program cannot be started: missing, not executable, or the working folder cannot
// be entered. The child is this process's to collect with `waitForExit`.
std::optional<ProcessId> startProgram(const std::string& programPath, const std::vector<std::string>& arguments,
                                      const std::string& workingFolder);

// Blocks until the child `pid` ends and collects it. Its exit code, or on Linux 128 + the signal
// number when a signal ended it (on Windows a process ended from outside has the exit code that
// was given for it); empty when `pid` is no child of this process that is still to collect.
std::optional<int> waitForExit(ProcessId pid);

// The names under which the running processes run, up to three per process on Linux (without
// repeats within one process) and one on Windows, in no particular order. Processes that end
// while the table is read are left out. Empty when the process table cannot be read.
std::optional<std::vector<std::string>> runningProcessNames();

// True when some running process of this process's shared-memory namespace (its ZV_SHM_PREFIX
// now) runs under exactly `name`: whole name, byte for byte, letter case included. False when the
// process table cannot be read.
bool isProcessRunning(std::string_view name);

}  // namespace zv::os
