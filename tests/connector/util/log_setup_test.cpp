#include "util/log_setup.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "scoped_env.h"
#include "temp_dir.h"

using namespace Zv;
namespace fs = std::filesystem;

// Declared first so that a run of the whole program reaches it before the log is set up.
TEST(LogSetUp, AnUnopenableFileLeavesTheLogUnreadyWithoutThrowing) {
  zv::test::TempDir dir;
  dir.write("blocker", "a file where a folder should be");
  if (isLogReady()) GTEST_SKIP() << "the log of this process is already set up";
  EXPECT_NO_THROW(setUpLog({dir / "blocker/dcc_zvplugin.log", 4096, 3}));
  EXPECT_FALSE(isLogReady());
}

// The logger is process-wide, so one test walks set-up, the line format and rotation in order.
TEST(LogSetUp, WritesThePatternWithCrLfAndRotatesKeepingThreeFiles) {
  zv::test::TempDir dir;
  const std::string path = dir / "Logs/dcc_zvplugin.log";
  setUpLog({path, 4096, 3});
  ASSERT_TRUE(isLogReady());
  setUpLog({dir / "other.log", 4096, 3});  // a second set-up opens no second sink
  EXPECT_EQ(spdlog::default_logger()->name(), "Zvplugin");

  spdlog::info("sync success.");
  spdlog::default_logger()->flush();
  const std::string text = zv::test::readFile(path);
  const std::regex line(R"(\[\d\d-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[I\] \[(\d+)\] \[\d+\] <:#> sync success\.\r\n)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, line)) << text;
  EXPECT_EQ(std::stoi(match[1]), getpid());
  EXPECT_FALSE(fs::exists(dir / "other.log"));

  for (int i = 0; i < 400; ++i) spdlog::info("filler line {}", i);
  spdlog::default_logger()->flush();
  EXPECT_TRUE(fs::exists(dir / "Logs/dcc_zvplugin.1.log"));
  EXPECT_TRUE(fs::exists(dir / "Logs/dcc_zvplugin.3.log"));
  EXPECT_FALSE(fs::exists(dir / "Logs/dcc_zvplugin.4.log"));
  EXPECT_LE(fs::file_size(path), 4096u);
}

TEST(LogSetUp, PathLiesUnderTheLocalApplicationDataFolder) {
  zv::test::ScopedEnv appData("LOCALAPPDATA", "/home/u/AppData/Local");
  EXPECT_EQ(logFilePath(), "/home/u/AppData/Local/ve_zudeduz/Saved/Logs/dcc_zvplugin.log");
}
