/*
 * Starts copies of the helper program and checks what the process functions report about them:
 * arguments and folder as received, exit codes, and whether a name is found among the running
 * processes. Children signal through files in a TempDir, either a ready file or their printed
 * arguments, so a test waits for that file or for the exit before it looks. Lookup tests give the
 * helper a file name of its own, because the process table is shared with everything else on the
 * machine.
 */
#include "os/process.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "os_child.h"
#include "scoped_env.h"
#include "temp_dir.h"

using zv::os::isProcessRunning;
using zv::os::runningProcessNames;
using zv::os::startProgram;
using zv::os::waitForExit;

namespace {

#ifdef _WIN32
// The process id keeps names apart between test programs running at the same time.
std::string processTag() { return std::to_string(GetCurrentProcessId()); }
// A Windows process runs under its executable's name, which keeps its suffix.
constexpr std::string_view executableSuffix = ".exe";

// Blocks until the child `pid` has ended; it is left to be collected.
void awaitEnd(zv::os::ProcessId pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  ASSERT_TRUE(process);
  EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
  CloseHandle(process);
}
#else
std::string processTag() { return std::to_string(::getpid()); }
constexpr std::string_view executableSuffix = "";

void awaitEnd(zv::os::ProcessId pid) {
  siginfo_t info{};
  // WNOWAIT leaves the ended child uncollected, so its process entry stays and a later waitForExit
  // can still fetch the code. ASSERT macros return from the function on failure, which is why this
  // helper returns void.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);  // ended, still in /proc
}
#endif

// Splits the helper's print-args output: the working folder, then each argument.
std::vector<std::string> splitAtNul(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Each NUL ends a part, so empty arguments survive: "/w", NUL, "a", NUL, NUL gives "/w", "a" and
  // "". Text after the last NUL would be dropped.
  for (size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A copy of the helper under a name no other test run uses, so the process table can be searched
// for it while other tests run in parallel. The name fits the 15 bytes of a command name, so the
// copy also runs under it as its command name.
std::string uniqueHelperCopy(const zv::test::TempDir& dir) {
  static int counter = 0;
  // With a seven-digit process id and a one-digit counter the Linux name takes 3 + 7 + 1 + 1 = 12
  // bytes. A longer fixed part would use up the room left within 15.
  const std::string copy =
      dir / ("zvc" + processTag() + "-" + std::to_string(counter++) + std::string(executableSuffix));
  std::filesystem::copy_file(zv::test::osChildPath, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  return copy;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST(StartProgram, PassesEveryArgumentUnchangedInTheWorkingFolder) {
  zv::test::TempDir dir;
  const std::string folder = dir / "work folder";
  std::filesystem::create_directory(folder);
  // Each entry breaks a different kind of careless quoting: inner quotes, an empty argument, outer
  // spaces, a backslash before a quote, shell characters and a line break.
  const std::vector<std::string> arguments = {
      "-pluginFile=/home/a user/My \"Scene\" 'v2'.c4d",
      "",
      "  leading and trailing  ",
      "back\\slash\\\" and $HOME * ; | && `x`",
      "line\nbreak",
  };
  const auto parentFolder = std::filesystem::current_path();
  std::vector<std::string> childArguments = {"print-args", dir / "args"};
  childArguments.insert(childArguments.end(), arguments.begin(), arguments.end());
  // The program's own path has a space too.
  const std::string program = folder + "/zv child" + std::string(executableSuffix);
  std::filesystem::copy_file(zv::test::osChildPath, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  const auto pid = startProgram(program, childArguments, folder);
  ASSERT_TRUE(pid);
  // The working folder applies to the child alone; the parent's must not move, even for a moment
  // that outlasts the call.
  EXPECT_EQ(std::filesystem::current_path(), parentFolder);
  // Waiting for the exit also ensures that the output file is complete before it is read.
  ASSERT_EQ(waitForExit(*pid), 0);

  auto received = splitAtNul(zv::test::readFile(dir / "args"));
  ASSERT_EQ(received.size(), arguments.size() + 1);
  // The child reports its folder with links resolved, so the expected path is made canonical.
  // Comparing paths rather than strings lets either separator match on Windows.
  EXPECT_EQ(std::filesystem::path(received.front()), std::filesystem::canonical(folder));
  received.erase(received.begin());
  EXPECT_EQ(received, arguments);
}

TEST(StartProgram, FailsWhenTheProgramOrFolderIsUnusable) {
  zv::test::TempDir dir;
  const std::string notExecutable = dir.write("plain.txt", "#!/bin/sh\nexit 0\n");
  EXPECT_FALSE(startProgram(dir / "missing", {}, {}));
  EXPECT_FALSE(startProgram(notExecutable, {}, {}));
  // The program itself is usable here, so only the folder can make the start fail, and
  // startProgram has to report that itself rather than leave it to the child's exit code.
  EXPECT_FALSE(startProgram(zv::test::osChildPath, {"exit", "0"}, dir / "no such folder"));
}

TEST(StartProgram, WaitForExitReportsTheExitCodeOrTheSignal) {
  const auto exiting = startProgram(zv::test::osChildPath, {"exit", "42"}, {});
  ASSERT_TRUE(exiting);
  EXPECT_EQ(waitForExit(*exiting), 42);
  EXPECT_FALSE(waitForExit(*exiting));  // already collected

  zv::test::TempDir dir;
  // On Linux the helper executes itself again when its first argument differs from the one asked
  // for. That keeps the process id, so the child can still be stopped and collected by it.
  zv::test::RunningChild holding(zv::test::osChildPath, {"hold", dir / "ready", "zvhold", "zvhold"}, dir / "ready");
  ASSERT_TRUE(holding.ready());
  EXPECT_EQ(holding.stop(), 128 + SIGTERM);
}

TEST(ProcessTable, FindsAChildByEachOfItsNamesAndOnlyByExactNames) {
  zv::test::TempDir dir;
  const std::string program = uniqueHelperCopy(dir);
  const std::string executable = std::filesystem::path(program).filename().string();
  const std::string tag = processTag();
  // The three names differ, so each lookup below proves its own source. The command name must stay
  // within 15 bytes, since Linux cuts longer ones: 4 + 7 = 11 with a seven-digit process id.
  const std::string firstArgument = "zv-arg0-" + tag, command = "zvcm" + tag;
  zv::test::RunningChild child(program, {"hold", dir / "ready", command, firstArgument}, dir / "ready");
  ASSERT_TRUE(child.ready());

  const auto names = runningProcessNames();
  ASSERT_TRUE(names);
  // By the time the ready file exists, the helper on Linux has replaced both its first argument
  // and its command name, so this name can only come from the executable.
  EXPECT_TRUE(contains(*names, executable));
#ifndef _WIN32  // Windows knows a process by its executable alone
  EXPECT_TRUE(contains(*names, firstArgument));
  EXPECT_TRUE(contains(*names, command));
#endif

  EXPECT_TRUE(isProcessRunning(executable));
  std::string upper = executable;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_FALSE(isProcessRunning(upper));
  // One character short, so a match on the beginning of a name would show up here.
  EXPECT_FALSE(isProcessRunning(executable.substr(0, executable.size() - 1)));
  EXPECT_FALSE(isProcessRunning(program));  // a base name, never a path

  child.stop();
  EXPECT_FALSE(isProcessRunning(executable));
}

// A process started under another ZV_SHM_PREFIX belongs to another run (a test's, a user's).
TEST(ProcessTable, FindsProcessesOnlyInItsOwnSharedMemoryNamespace) {
  struct Case {
    std::optional<std::string> childPrefix;
    std::optional<std::string> ownPrefix;
    bool found;
  };
  const std::string tag = "zvtest-" + processTag() + "-";
  // An empty prefix counts the same as none, as the third case shows; otherwise a process is found
  // only when both prefixes are equal.
  const Case cases[] = {
      {tag + "a", tag + "a", true},  {std::nullopt, std::nullopt, true}, {std::string(), std::nullopt, true},
      {tag + "a", tag + "b", false}, {tag + "a", std::nullopt, false},    {std::nullopt, tag + "b", false},
  };
  for (const auto& c : cases) {
    zv::test::TempDir dir;
    const std::string program = uniqueHelperCopy(dir);
    // Optional so that the child can start inside the inner block and outlive it. Being declared
    // after dir, it is ended before dir is destroyed.
    std::optional<zv::test::RunningChild> child;
    {
      // The child takes its environment at the start, so this setting is needed only until it is
      // ready. The block ends before the test's own prefix is set.
      zv::test::ScopedEnv prefix("ZV_SHM_PREFIX", c.childPrefix);
      const std::vector<std::string> arguments{"hold", dir / "ready", "zvprefixed", "zvprefixed"};
      child.emplace(program, arguments, dir / "ready");
    }
    ASSERT_TRUE(child->ready());
    zv::test::ScopedEnv prefix("ZV_SHM_PREFIX", c.ownPrefix);
    EXPECT_EQ(isProcessRunning(std::filesystem::path(program).filename().string()), c.found)
        << c.childPrefix.value_or("(none)") << " seen from " << c.ownPrefix.value_or("(none)");
  }
}

TEST(ProcessTable, AnEndedChildNotYetCollectedIsNotRunning) {
  zv::test::TempDir dir;
  const std::string program = uniqueHelperCopy(dir);
  const auto pid = startProgram(program, {"exit", "7"}, {});
  ASSERT_TRUE(pid);
  // Without this wait the child might still be running, and the lookup below could rightly find
  // it.
  awaitEnd(*pid);

  EXPECT_FALSE(isProcessRunning(std::filesystem::path(program).filename().string()));
  // The code is still there to collect, so the lookup did not collect the child itself.
  EXPECT_EQ(waitForExit(*pid), 7);
}
