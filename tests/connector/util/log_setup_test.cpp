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

// The log is process-wide: each test starts without it (a connector of an earlier test, or an
// earlier run of this one, may have set it up) and ends it again, leaving the process's default
// logger as it found it.
class LogSetUp : public testing::Test {
 protected:
  void SetUp() override {
    endLog();
    original_ = spdlog::default_logger();
  }
  void TearDown() override {
    endLog();
    spdlog::set_default_logger(original_);
  }

 private:
  std::shared_ptr<spdlog::logger> original_;
};

}  // namespace

TEST_F(LogSetUp, AnUnopenableFileLeavesTheLogUnreadyWithoutThrowing) {
  zv::test::TempDir dir;
  dir.write("blocker", "a file where a folder should be");
  EXPECT_NO_THROW(setUpLog({dir / "blocker/dcc_zvplugin.log", 4096, 3}));
  EXPECT_FALSE(isLogReady());
}

// One test walks set-up, the line format and rotation in order.
TEST_F(LogSetUp, WritesThePatternWithCrLfAndRotatesKeepingThreeFiles) {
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

TEST_F(LogSetUp, PathLiesUnderTheLocalApplicationDataFolder) {
  zv::test::ScopedEnv appData("LOCALAPPDATA", "/home/u/AppData/Local");
  EXPECT_EQ(logFilePath(), "/home/u/AppData/Local/ve_zudeduz/Saved/Logs/dcc_zvplugin.log");
}

// The module ends its log before it is unloaded: the process's log registry keeps nothing of it,
// the flushing thread has stopped, and the default logger is the process's own again unless
// another replaced ours meanwhile. A module loaded again sets its log up again.
TEST_F(LogSetUp, EndingGivesBackTheDefaultLoggerAndLeavesNothingOfItsOwn) {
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
}
