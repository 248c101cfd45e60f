/*
 * Takes the link's connect() through its outcomes and checks the result code, the log, the time
 * slept and the bytes that reach the listener. connect() first looks for a published status: an
 * attached or rendering renderer answers at once, a ready one gets message 3 and is then polled,
 * and one not yet ready is waited for. Without any status the installed launcher is started, and
 * the same waiting and attaching follow. The tests play the renderer's part by publishing status,
 * port and cancel flag, mostly from a script that runs at each pause of the clock.
 */
#include "link/renderer_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "log_capture.h"
#include "os/console.h"
#include "renderer_stand_in.h"
#include "util/result_codes.h"
#include "scoped_env.h"

using namespace Zv;
using namespace std::chrono_literals;
using Messages = std::vector<std::string>;

namespace {

// This capture spans the whole test. Where the output of single cases matters, the loop creates a
// capture of its own.
class RendererLinkTest : public zv::test::RendererLinkFixture {
 protected:
  zv::os::ConsoleCapture console_;
};

}  // namespace

// A running renderer that already holds a document, or is rendering, answers without a wait and
// without a connection; the folder is found in the registry on the way.
TEST_F(RendererLinkTest, ARunningRendererAnswersAtOnceWhenAttachedOrRendering) {
  struct Case {
    int16_t status;
    int32_t result;
    std::string message;
  };
  const Case cases[] = {
      {4, resultSuccess, "sync success."},
      {2, resultBusyRendering, "render busy rendering."},
  };
  installation_->installComplete();
  for (const auto& c : cases) {
    // The link is one shared object, so without a reset a case would start with the folder and
    // status left by the one before.
    resetLink();
    runRenderer(c.status);
    zv::test::LogCapture log;
    EXPECT_EQ(rendererLink().connect(), c.result) << c.status;
    EXPECT_EQ(log.messages(), (Messages{"No path for invoking zv was specified.", c.message}));
    // Nobody set the folder, which is why the log says that no path was specified; the link then
    // took it from the registry.
    EXPECT_EQ(rendererLink().rendererFolder, installation_->wideFolder());
    EXPECT_FALSE(listener_.hasPendingConnection());
    EXPECT_EQ(clock_.slept(), 0ms);
  }
}

// Only the status is published, so there is no port to read at all. A port that is published but
// marked as none gives a network error instead.
TEST_F(RendererLinkTest, ARunningRendererWithoutAPortIsAnUnknownError) {
  renderer_.publishStatus(1);
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultUnknownError);
  EXPECT_TRUE(log.contains("unknow error."));
  EXPECT_TRUE(console_.contains("Port share mem error!"));
}

// After message 3 the link polls the status, clearing the cancel flag at each read, until the
// renderer attached the document or its user cancelled.
TEST_F(RendererLinkTest, SendsMessage3AndWaitsForTheRenderersAnswer) {
  // What the renderer shows from one pause until the next.
  struct Poll {
    int16_t status;
    int16_t cancelFlag;
  };
  struct Case {
    const char* name;
    std::vector<Poll> polls;  // what the renderer shows at each poll
    int32_t result;
    std::string message;
  };
  // A case starts at status 1, and the link pauses before each look. In the first one it sees 1, 3
  // and 4 at pauses 1, 2 and 3 and succeeds at the third. The flag 0x100 has a low byte of 0, so
  // that case goes on until status 4, while flag 1 cancels even when status 4 shows at the same
  // look.
  const Case cases[] = {
      {"attached at the third poll", {{1, 0}, {3, 0}, {4, 0}}, resultSuccess, "sync success."},
      {"cancelled", {{1, 1}}, resultUserCancel, "user cancel."},
      {"a flag without its low byte is no cancel", {{1, 0x100}, {4, 0x100}}, resultSuccess, "sync success."},
      {"a cancel outranks the attach", {{4, 1}}, resultUserCancel, "user cancel."},
  };
  for (const auto& c : cases) {
    resetLink();
    runRenderer(1);
    clock_.script([&](int pause) {
      // Pauses count from 1. A look beyond the listed ones makes at() throw, and the count of
      // pauses checked below catches a link that stops too early.
      const Poll& poll = c.polls.at(pause - 1);
      renderer_.publishStatus(poll.status, poll.cancelFlag);
    });
    zv::test::LogCapture log;
    EXPECT_EQ(rendererLink().connect(), c.result) << c.name;
    EXPECT_EQ(log.messages(), (Messages{"No path for invoking zv was specified.", c.message})) << c.name;
    EXPECT_EQ(clock_.pauses(), static_cast<int>(c.polls.size())) << c.name;
    // The link keeps the value it read last, even though it has set the one in the mapping back to
    // 0.
    EXPECT_EQ(rendererLink().cancelFlag, c.polls.back().cancelFlag) << c.name;
    EXPECT_EQ(renderer_.cancelFlagInMapping(), 0) << c.name << ": the link clears the flag it read";
    // Reading runs until the connection closes, so this also shows that nothing follows the
    // message.
    EXPECT_EQ(listener_.acceptAndReadAll(), attachMessage()) << c.name;
    EXPECT_FALSE(LocalSocketClient::instance().isOpen());
  }
}

TEST_F(RendererLinkTest, ARendererThatEndsDuringTheAttachIsAnUnknownError) {
  runRenderer(1);
  // The status disappears at the first pause, when the message is already out; that is why the
  // listener still receives it whole.
  clock_.script([&](int) { renderer_.removeStatus(); });
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultUnknownError);
  EXPECT_EQ(log.messages().back(), "unknow error.");
  EXPECT_EQ(listener_.acceptAndReadAll(), attachMessage());
}

TEST_F(RendererLinkTest, ARendererThatNeverAttachesEndsAtTheAttachTimeout) {
  zv::test::ScopedEnv timeout("ZV_RENDERER_ATTACH_TIMEOUT_MS", "3000");
  // No script is set, so the status stays at 1 and each look leads to another pause.
  runRenderer(1);
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultUnknownError);
  EXPECT_EQ(log.messages().back(), "zv did not attach the document within 3000 ms (ZV_RENDERER_ATTACH_TIMEOUT_MS).");
  EXPECT_GE(clock_.slept(), 3000ms);
  // The limit may be overrun by the rest of the last pause, but by less than 300 ms.
  EXPECT_LT(clock_.slept(), 3300ms);
  EXPECT_FALSE(LocalSocketClient::instance().isOpen());
  EXPECT_EQ(listener_.acceptAndReadAll(), attachMessage());  // complete, and closed
}

TEST_F(RendererLinkTest, WaitsForARunningRendererToBecomeReady) {
  runRenderer(3);
  // The first pause belongs to the wait for readiness and turns 3 into 1, upon which the message
  // is sent. The second belongs to the attach and shows 4.
  clock_.script([&](int pause) { renderer_.publishStatus(pause == 1 ? 1 : 4); });
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultSuccess);
  EXPECT_EQ(log.messages().back(), "sync success.");
  EXPECT_EQ(clock_.pauses(), 2);
  EXPECT_EQ(listener_.acceptAndReadAll(), attachMessage());
  std::vector<std::string> console;
  for (const auto& line : console_.lines()) console.push_back(line.text);
  // The status is printed as 3, 1 and 1. The 4 that ends the attach is not among the lines.
  EXPECT_EQ(console, (Messages{"Sync status", "3", "Sync status", "1", "Sync status", "1"}));
}

TEST_F(RendererLinkTest, ARendererThatNeverGetsReadyEndsAtTheReadyTimeout) {
  zv::test::ScopedEnv timeout("ZV_RENDERER_READY_TIMEOUT_MS", "3000");
  runRenderer(3);
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultUnknownError);
  EXPECT_EQ(log.messages().back(), "zv did not become ready within 3000 ms (ZV_RENDERER_READY_TIMEOUT_MS).");
  EXPECT_GE(clock_.slept(), 3000ms);
  EXPECT_LT(clock_.slept(), 3300ms);
  // The connection is made only once the renderer is ready, so none may be waiting here.
  EXPECT_FALSE(listener_.hasPendingConnection());
}

TEST_F(RendererLinkTest, ARendererWithoutAPortIsANetworkErrorWithoutAConnection) {
  renderer_.publishStatus(1);
  // The port mapping exists but says that there is no port. The link must notice this before
  // connecting, so the log names no failed connect.
  renderer_.publishPort(noRendererPort);
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultNetworkError);
  EXPECT_EQ(log.messages(), (Messages{"No path for invoking zv was specified.", "network error."}));
  EXPECT_FALSE(listener_.hasPendingConnection());
}

TEST_F(RendererLinkTest, ARefusedConnectionIsANetworkErrorNamingTheCause) {
  // A port that refuses connections: here the link does try, and the system's reason is logged
  // ahead of the fixed line.
  const zv::test::LoopbackPort refusing(false);
  renderer_.publishStatus(1);
  renderer_.publishPort(refusing.port());
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultNetworkError);
  EXPECT_EQ(log.messages(), (Messages{"No path for invoking zv was specified.", "Connect failed: Connection refused.",
                                      "network error."}));
  EXPECT_FALSE(LocalSocketClient::instance().isOpen());
}

// Without a status mapping the renderer is started, and only a complete, supported installation
// whose launcher runs gets that far. Each failure is logged with what was looked at ("<dir>" is
// the installation's folder), then with its fixed line.
TEST_F(RendererLinkTest, AFailedLaunchEndsWithItsOwnResultAndSaysWhy) {
  struct Case {
    const char* name;
    // Brings the fresh, empty installation into the state of the case.
    std::function<void(zv::test::FakeInstallation&)> install;
    int32_t result;
    std::string why;
    std::string message;
    // Whether the start was announced on the console; true only for the case that passes the
    // checks of registration, files and version.
    bool launcherTried;
  };
  const std::string key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zo Rudeda";
  const Case cases[] = {
      {"no uninstall entry", [](auto&) {}, resultNotInstalled,
       "No renderer installation is registered: no text value DisplayIcon under HKEY_CURRENT_USER" + key +
           " or HKEY_LOCAL_MACHINE" + key + " in the in-memory registry.",
       "not installed zv.", false},
      {"no viewer",
       [](auto& installation) {
         installation.installComplete();
         std::filesystem::remove(installation.dir() / "zv_view.exe");
       },
       resultNotInstalled,
       "The renderer installation <dir> registered in the in-memory registry is incomplete: <dir>/zv_view.exe is "
       "missing.",
       "not installed zv.", false},
      {"version 1.7.1", [](auto& installation) { installation.installComplete("1.7.1"); }, resultUnsupportedVersion,
       "The installed renderer cannot be started: the version 1.7.1 in <dir>/config.ini is not above 1.7.1.",
       "unsupported version.", false},
      {"no InstallerVersion",
       [](auto& installation) {
         installation.installComplete();
         installation.dir().write("config.ini", "[Version]\r\n");
       },
       resultUnsupportedVersion,
       "The installed renderer cannot be started: <dir>/config.ini has no InstallerVersion in its section [Version].",
       "unsupported version.", false},
      {"no config.ini",
       [](auto& installation) {
         installation.installComplete();
         std::filesystem::remove(installation.dir() / "config.ini");
       },
       resultUnsupportedVersion, "The installed renderer cannot be started: there is no <dir>/config.ini.",
       "unsupported version.", false},
      {"a launcher that cannot start", [](auto& installation) { installation.installComplete(); }, resultUnknownError,
       "The renderer's launcher <dir>/ru_zadireru.exe cannot be started.",
       "Check whether an unknown error occurred during the installation of zv.", true},
  };
  for (const auto& c : cases) {
    resetLink();
    // The old installation is destroyed before the new one is built. That order matters, because
    // the destructor removes the process's registry and would otherwise take away the one just
    // installed.
    installation_.emplace();
    c.install(*installation_);
    // The folder is known only now, since each case has its own, so the placeholder in the table
    // is filled in here.
    const std::string why = std::regex_replace(c.why, std::regex("<dir>"), installation_->folder());
    zv::os::ConsoleCapture console;
    zv::test::LogCapture log;
    EXPECT_EQ(rendererLink().connect(), c.result) << c.name;
    EXPECT_EQ(log.messages(), (Messages{why, c.message})) << c.name;
    EXPECT_EQ(console.contains("StartZvRender\n"), c.launcherTried) << c.name;
    // No failure may cost waiting time, not even the launcher that was tried and could not start.
    EXPECT_EQ(clock_.slept(), 0ms) << c.name;
  }
}

TEST_F(RendererLinkTest, StartsTheLauncherWithTheDocumentThenAttaches) {
  installation_->installComplete();
  // Must come second: installComplete() writes a plain file as the launcher, and this call
  // overwrites it with a program that runs.
  installation_->installRunnableLauncher();
  // No status exists at first, so the launcher is started. Pause 1 then brings status and port,
  // the message goes out, and pause 2 shows the document attached.
  clock_.script([&](int pause) {
    if (pause == 1) runRenderer(1);  // the launched renderer comes up during the first pause
    else renderer_.publishStatus(4);
  });
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultSuccess);
  // Unlike with a renderer that is already running, no line about a missing path comes first.
  EXPECT_EQ(log.messages(), Messages{"sync success."});
  EXPECT_EQ(clock_.pauses(), 2);
  EXPECT_TRUE(console_.contains("StartZvRender\n"));
  EXPECT_TRUE(console_.contains("2.4.1"));
  // The launcher is a test child that writes down how it was started, so the record shows what the
  // link passed to it.
  EXPECT_EQ(launchRecord(), expectedLaunchRecord());
  EXPECT_EQ(listener_.acceptAndReadAll(), attachMessage());
}

TEST_F(RendererLinkTest, ALaunchedRendererThatPublishesNoPortEndsAtTheReadyTimeout) {
  zv::test::ScopedEnv timeout("ZV_RENDERER_READY_TIMEOUT_MS", "3000");
  installation_->installComplete();
  installation_->installRunnableLauncher();
  clock_.script([&](int pause) {
    // The status arrives but the port never does. After a launch the link waits for the port,
    // whereas a renderer found running without one fails at once.
    if (pause == 1) renderer_.publishStatus(1);
  });
  zv::test::LogCapture log;
  EXPECT_EQ(rendererLink().connect(), resultUnknownError);
  // The message names the port rather than the readiness, so the log tells which of the two was
  // missing.
  EXPECT_EQ(log.messages(), Messages{"zv published no port within 3000 ms (ZV_RENDERER_READY_TIMEOUT_MS)."});
  EXPECT_EQ(launchRecord(), expectedLaunchRecord());
  EXPECT_FALSE(listener_.hasPendingConnection());
}

// A launched renderer gets up to 16 looks for its status mapping, within the ready time-out.
TEST_F(RendererLinkTest, ALaunchedRendererThatNeverComesUpEndsAtTheReadyTimeout) {
  struct Case {
    const char* timeout;
    std::chrono::milliseconds slept;
  };
  const Case cases[] = {{"3000", 3000ms}, {"6000", 6000ms}};  // shorter and longer than the 15 pauses
  // In the first case the time-out cuts the looks short. In the second the looks run out first,
  // yet the failure comes only after the full 6000 ms.
  for (const auto& c : cases) {
    resetLink();
    installation_.emplace();
    installation_->installComplete();
    installation_->installRunnableLauncher();
    zv::test::ScopedEnv timeout("ZV_RENDERER_READY_TIMEOUT_MS", c.timeout);
    // The clock adds up over both cases, so only the difference belongs to this one.
    const auto before = clock_.slept();
    zv::test::LogCapture log;
    EXPECT_EQ(rendererLink().connect(), resultUnknownError);
    EXPECT_EQ(log.messages(), Messages{"zv did not become ready within " + std::string(c.timeout) +
                                       " ms (ZV_RENDERER_READY_TIMEOUT_MS)."});
    EXPECT_EQ(clock_.slept() - before, c.slept) << c.timeout;
    // The launch itself succeeded both times; the installation is new in each case, so the record
    // cannot stem from the one before.
    EXPECT_EQ(launchRecord(), expectedLaunchRecord());
  }
}
