/*
 * Checks how command durations are recorded: the file name comes from a local time, seconds are
 * formatted as short text, and each record goes both to the file and to the console. The tests
 * work in temporary folders and capture the console, then compare the whole file content with the
 * expected text.
 */
#include "commands/command_timing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/console.h"
#include "temp_dir.h"

using namespace Zv;

TEST(CommandTiming, NamesTheFileAfterTheLocalTime) {
  std::tm time{};
  // tm_year counts from 1900 and tm_mon from 0, so month 0 appears as 01 in the name.
  time.tm_year = 2024 - 1900;
  time.tm_mon = 0;
  time.tm_mday = 31;
  time.tm_hour = 23;
  time.tm_min = 59;
  time.tm_sec = 58;
  EXPECT_EQ(timingFileName(time), "20240131-235958.csv");
  time.tm_mday = 2;
  time.tm_hour = 3;
  time.tm_min = 4;
  time.tm_sec = 5;
  EXPECT_EQ(timingFileName(time), "20240102-030405.csv");
}

TEST(CommandTiming, WritesSecondsWithSixSignificantDigitsInTheShortestForm) {
  // Six digits are kept whatever the magnitude: 123456.4 loses its fraction, and 1234567 needs an
  // exponent.
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"}, {0.25, "0.25"}, {2.0, "2"}, {0.0, "0"}, {0.000123456789, "0.000123457"},
      {1234567.0, "1.23457e+06"}, {123456.4, "123456"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(formatSeconds(seconds), text) << seconds;
}

TEST(CommandTiming, AppendsEveryRecordOfARunToOneLineAndPrintsEach) {
  zv::test::TempDir dir;
  zv::os::ConsoleCapture console;
  const CommandTiming timing(dir / "run.csv");
  timing.writeCommandTime("StartSync", 1.5);
  timing.writeCommandTime("OpenScene", 0.25);
  EXPECT_EQ(zv::test::readFile(dir / "run.csv"), "StartSyncTime:, 1.5, OpenSceneTime:, 0.25, ");
  EXPECT_TRUE(console.contains("StartSyncTime:1.5"));
  EXPECT_TRUE(console.contains("OpenSceneTime:0.25"));
}

// Each record here is "StartSyncTime:, 1.5, " (21 bytes). The one that brings the file to its
// limit (exactly, or past it) is the last, followed by one line that says so; every command still
// reaches the console.
TEST(CommandTiming, StopsAtItsSizeLimitWithOneLineSayingSo) {
  // Three records make exactly 63 bytes and end a file limited to 63. With a limit of 64 they
  // leave one byte, so a fourth is still written whole, to 84 bytes. A limit of 1 still lets the
  // first record in.
  const std::pair<std::uintmax_t, int> cases[] = {{63, 3}, {64, 4}, {1, 1}};
  for (const auto& [limit, written] : cases) {
    zv::test::TempDir dir;
    zv::os::ConsoleCapture console;
    const CommandTiming timing(dir / "run.csv", limit);
    for (int i = 0; i < 6; ++i) timing.writeCommandTime("StartSync", 1.5);
    std::string expected;
    for (int i = 0; i < written; ++i) expected += "StartSyncTime:, 1.5, ";
    expected += "\nThe timing file reached its limit of " + std::to_string(limit) +
                " bytes; later commands are not recorded.\n";
    EXPECT_EQ(zv::test::readFile(dir / "run.csv"), expected) << limit;
    EXPECT_EQ(console.lines().size(), 6u) << limit;
  }
  EXPECT_EQ(CommandTiming::defaultSizeLimit, 1048576u);
}

TEST(CommandTiming, StartingARunMakesTheFolderOrReportsWhyItCannot) {
  zv::test::TempDir dir;
  {
    zv::os::ConsoleCapture console;
    const CommandTiming timing = CommandTiming::startRun(dir / "a/b");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
    EXPECT_EQ(std::filesystem::path(timing.filePath()).parent_path(), std::filesystem::path(dir / "a/b"));
    EXPECT_TRUE(console.lines().empty());
  }
  {
    // A fresh capture for each block keeps one run's messages from satisfying the next run's
    // checks.
    zv::os::ConsoleCapture console;
    CommandTiming::startRun(dir / "a/b");
    EXPECT_TRUE(console.contains("Directory already exists."));
  }
  {
    zv::os::ConsoleCapture console;
    // The parent of "sub" is a regular file, so the folder cannot be made. The returned object
    // stays usable: a command still reaches the console, followed by the failure to open the file.
    const CommandTiming timing = CommandTiming::startRun(dir.write("file", "x") + "/sub");
    EXPECT_TRUE(console.contains("Create Directory Failed."));
    timing.writeCommandTime("SyncLight", 0.5);
    EXPECT_TRUE(console.contains("SyncLightTime:0.5"));
    EXPECT_TRUE(console.contains("Failed to open the file!"));
  }
}
