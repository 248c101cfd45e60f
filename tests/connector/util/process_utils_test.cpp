/*
 * Starts a small child program through runProgram and checks, from the file the child writes, that
 * its working folder and argument arrived intact.
 */
#include "util/process_utils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "util/string_utils.h"
#include "temp_dir.h"

using namespace Zv;

TEST(ProcessUtils, RunProgramPassesWideArgumentsUnchangedAndDoesNotWait) {
  zv::test::TempDir dir;
  const std::string out = dir / "args.txt";
  // The space, both kinds of quotes and the non-ASCII letter would break if the argument were
  // split or re-encoded wrongly.
  const std::u16string argument = u"-pluginFile=/scenes/caf\u00e9 \"quoted\" 'x'.c4d";
  ASSERT_TRUE(runProgram(utf8ToWide(ZV_CONNECTOR_CHILD_PATH), {u"write-args", utf8ToWide(out), argument},
                         utf8ToWide(dir.str())));
  // A bound for a stuck child, not a speed goal.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string written;
  // The file can exist before it is complete, so the loop waits for the argument's end and its
  // line break.
  while ((written = zv::test::readFile(out)).find(".c4d\n") == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The folder is made canonical because the child reports its path with symbolic links resolved.
  EXPECT_EQ(written, std::filesystem::canonical(dir.path()).string() + "\n" + toUtf8(argument) + "\n");
}

TEST(ProcessUtils, RunProgramReportsAProgramThatCannotStart) {
  zv::test::TempDir dir;
  EXPECT_FALSE(runProgram(utf8ToWide(dir / "missing.exe"), {}, utf8ToWide(dir.str())));
  EXPECT_FALSE(runProgram(utf8ToWide(ZV_CONNECTOR_CHILD_PATH), {}, utf8ToWide(dir / "no-folder")));
}
