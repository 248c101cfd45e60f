// The renderer's updater is recognised by its process name. These tests run real processes under
// the names "upkeep.exe" and "ru_zadireru.exe", in the test's own shared-memory namespace, within
// which alone processes are looked for: other tests and other runs on the machine never see them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "log_capture.h"
#include "os/process.h"
#include "link/renderer_link.h"
#include "renderer_stand_in.h"
#include "util/result_codes.h"
#include "temp_dir.h"

using namespace Zv;

namespace {

// A copy of the connector's test child, running under `name` until the object ends.
class NamedProcess {
 public:
  explicit NamedProcess(const std::string& name) {
    const std::string path = folder_ / name;
    std::filesystem::copy_file(ZV_CONNECTOR_CHILD_PATH, path);
    pid_ = zv::os::startProgram(path, {"sleep", "60"}, folder_.str());
    if (!pid_) throw std::runtime_error("cannot start " + name);
    waitUntil([&] { return zv::os::isProcessRunning(name); });
  }
  ~NamedProcess() {
    ::kill(static_cast<pid_t>(*pid_), SIGKILL);
    zv::os::waitForExit(*pid_);
  }
  NamedProcess(const NamedProcess&) = delete;
  NamedProcess& operator=(const NamedProcess&) = delete;

  // Waits for a condition that other processes make true (a bound for a broken test, not a speed
  // goal).
  template <typename Condition>
  static void waitUntil(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  zv::test::TempDir folder_;
  std::optional<zv::os::ProcessId> pid_;
};

class RendererUpdating : public zv::test::RendererLinkFixture {};

}  // namespace

TEST_F(RendererUpdating, MeansTheUpdaterRunsAndTheLauncherDoesNot) {
  EXPECT_FALSE(isRendererUpdating());
  {
    NamedProcess updater("upkeep.exe");
    EXPECT_TRUE(isRendererUpdating());
    NamedProcess launcher("ru_zadireru.exe");
    EXPECT_FALSE(isRendererUpdating());
  }
  EXPECT_FALSE(isRendererUpdating());
}

TEST_F(RendererUpdating, ARunningRendererIsBusyWhileItsUpdaterRuns) {
  runRenderer(4);
  NamedProcess updater("upkeep.exe");
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultBusyUpdating);
  EXPECT_EQ(log.messages().back(), "render busy updating.");
  EXPECT_FALSE(listener_.hasPendingConnection());
}

TEST_F(RendererUpdating, ARendererReplacedByItsUpdaterDuringTheAttachIsBusy) {
  runRenderer(1);
  std::optional<NamedProcess> updater;
  clock_.script([&](int) {
    updater.emplace("upkeep.exe");
    renderer_.removeStatus();
  });
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultBusyUpdating);
  EXPECT_EQ(log.messages().back(), "render busy updating.");
  EXPECT_EQ(listener_.acceptAndReadAll(), attachMessage());
}

TEST_F(RendererUpdating, ALaunchedRendererThatUpdatesInsteadIsBusy) {
  installation_->installComplete();
  installation_->installRunnableLauncher();
  NamedProcess updater("upkeep.exe");
  // The launcher stand-in ends at once; once it has, only the updater runs.
  clock_.script([&](int pause) {
    if (pause == 1) NamedProcess::waitUntil([] { return !zv::os::isProcessRunning("ru_zadireru.exe"); });
  });
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultBusyUpdating);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"render busy updating."});
  EXPECT_EQ(launchRecord(), expectedLaunchRecord());
}
