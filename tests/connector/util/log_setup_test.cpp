#include "util/log_setup.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "temp_dir.h"

using namespace Zv;
namespace fs = std::filesystem;

namespace {

// The ids of this process's threads.
std::set<std::string> threadIds() {
  std::set<std::string> ids;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) ids.insert(entry.path().filename());
  return ids;
}

// Whether the thread `id` ends within ten seconds: the kernel removes a joined thread's entry a
// moment after the join returns.
bool threadEnds(const std::string& id) {
  for (int i = 0; i < 1000; ++i) {
    if (!threadIds().contains(id)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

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

// The module ends its log before it is unloaded: the process's log registry keeps nothing of it,
// the flushing thread has stopped, and the default logger is the process's own again unless
// another replaced ours meanwhile. A module loaded again sets its log up again.
TEST(LogSetUp, EndingGivesBackTheDefaultLoggerAndLeavesNothingOfItsOwn) {
  endLog();  // the log an earlier test of this program set up
  const auto original = spdlog::default_logger();
  const auto hostLogger = std::make_shared<spdlog::logger>("host");
  spdlog::set_default_logger(hostLogger);
  zv::test::TempDir dir;
  const std::set<std::string> before = threadIds();
  setUpLog({dir / "dcc_zvplugin.log", 4096, 3});
  ASSERT_TRUE(isLogReady());
  std::vector<std::string> started;
  std::ranges::set_difference(threadIds(), before, std::back_inserter(started));
  ASSERT_EQ(started.size(), 1u);  // the periodic flush
  const std::weak_ptr<spdlog::logger> ours = spdlog::default_logger();

  endLog();
  EXPECT_FALSE(isLogReady());
  EXPECT_EQ(spdlog::default_logger(), hostLogger);
  EXPECT_EQ(spdlog::get("Zvplugin"), nullptr);
  EXPECT_TRUE(ours.expired());
  EXPECT_TRUE(threadEnds(started[0]));

  setUpLog({dir / "dcc_zvplugin.log", 4096, 3});
  ASSERT_TRUE(isLogReady());
  EXPECT_EQ(spdlog::default_logger()->name(), "Zvplugin");
  const auto replacement = std::make_shared<spdlog::logger>("replacement");
  spdlog::set_default_logger(replacement);
  endLog();
  EXPECT_EQ(spdlog::default_logger(), replacement);
  EXPECT_EQ(spdlog::get("Zvplugin"), nullptr);
  spdlog::set_default_logger(original);
}
