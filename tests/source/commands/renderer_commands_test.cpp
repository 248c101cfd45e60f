// Renderer commands on their way from a datagram to the host's main thread: the command server with
// handlers that hop onto the main thread, which the test thread plays by pumping the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "child_process.h"
#include "commands/cmd_handler.h"
#include "commands/main_thread_call.h"
#include "commands/open_scene.h"
#include "document_list.h"
#include "host_utf8.h"
#include "main_thread_queue.h"
#include "os/console.h"
#include "scoped_env.h"
#include "shell/plugin_main.h"
#include "temp_dir.h"
#include "udp_sender.h"

using namespace Zv;
using namespace std::chrono_literals;
using zv::test::UdpSender;

namespace {

constexpr auto patience = 30s;

// Handler calls as the main thread ran them: "Name" or "Name(argument)", with "!" appended when a
// call ran on another thread.
class MainThreadLog {
 public:
  void add(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(cinema::GeIsMainThread() ? call : call + "!");
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool has(const std::string& call) const {
    const auto all = calls();
    return std::find(all.begin(), all.end(), call) != all.end();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class RendererCommands : public ::testing::Test {
 protected:
  void SetUp() override { cinema::documentList().clear(); }
  void TearDown() override {
    server.stop();
    queue.drain();
    cinema::documentList().clear();
  }

  // The five dialog commands record themselves on the main thread; "OpenScene" is the real handler.
  void registerCommands() {
    for (const char* name : {"StartSync", "StopSync", "SyncLight", "SyncCamera", "SyncScene"}) {
      server.registerCommand(name, makeDccFuncWrapper(NoArgHandler([this, name] {
                               runOnMainThread([this, name] { log.add(name); }, true, server.stopToken());
                             })));
    }
    server.registerCommand("OpenScene", makeDccFuncWrapper(StringArgHandler([this](const std::string& path) {
                             onOpenScene(path, server.stopToken());
                             log.add("OpenScene(" + path + ")");
                           })));
  }

  // Plays the host's main loop until `call` has run.
  bool pumpUntil(const std::string& call) {
    return queue.runUntil([&] { return log.has(call); }, std::chrono::steady_clock::now() + patience);
  }

  static std::string activeDocumentFile() {
    const cinema::BaseDocument* document = cinema::GetActiveDocument();
    if (!document) return "";
    return cinema::utf8Of((document->GetDocumentPath() + document->GetDocumentName()).GetString());
  }

  cinema::MainThreadQueue& queue = cinema::GetMainThreadQueue();
  zv::test::TempDir folder;
  MainThreadLog log;
  CmdHandler server{true};
};

}  // namespace

TEST_F(RendererCommands, RunAtOnceOnTheMainThreadAndQueueFromAnyOther) {
  bool ranAtOnce = false;
  EXPECT_TRUE(runOnMainThread([&] { ranAtOnce = true; }, true));
  EXPECT_TRUE(ranAtOnce);

  std::atomic<bool> ranQueued = false;
  std::thread([&] { EXPECT_TRUE(runOnMainThread([&] { ranQueued = cinema::GeIsMainThread(); }, false)); }).join();
  EXPECT_FALSE(ranQueued);
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_TRUE(ranQueued);
}

// The host decides what it can load: only a path that names no regular file is refused, and
// the console names it without its control characters.
TEST_F(RendererCommands, OpenSceneHandsEveryRegularFileToTheHostAndNamesWhatItRefuses) {
  const std::string scene = folder.write("shot 1.C4D", "scene");
  const std::string model = folder.write("model.x3d", "model");
  std::filesystem::create_directory(folder / "folder.c4d");
  struct Case {
    std::string path;
    std::string refusal;
  };
  const std::vector<Case> refused = {
      {"", "no path given"},
      {folder / "missing.c4d", "no such file: " + folder / "missing.c4d"},
      {"\x1b[2J" + folder / "gone.c4d\n", "no such file: ?[2J" + folder / "gone.c4d?"},
      {folder / "folder.c4d", "not a regular file: " + folder / "folder.c4d"},
  };
  zv::os::ConsoleCapture console;
  for (const Case& c : refused) {
    onOpenScene(c.path, {});
    EXPECT_TRUE(console.contains("OpenScene refused, " + c.refusal)) << c.path;
  }
  EXPECT_TRUE(cinema::documentList().documents().empty());

  for (const std::string& file : {scene, model}) {
    onOpenScene(file, {});
    EXPECT_EQ(activeDocumentFile(), file);
  }
}

// The table the module registers at its start: the five dialog commands without an argument and
// "OpenScene" with its path.
TEST_F(RendererCommands, TheModuleRegistersTheSixRendererCommands) {
  const zv::test::ScopedEnv port("ZV_COMMAND_PORT", std::to_string(zv::test::freeUdpPort()));
  const zv::test::ScopedEnv timing("ZV_COMMAND_TIMING_DIR", folder.str());
  Zv::registerCommands();
  const std::unique_ptr<CmdHandler> registered(std::exchange(cmdHandler(), nullptr));
  ASSERT_NE(registered, nullptr);
  EXPECT_NE(registered->port(), 0);
  EXPECT_EQ(registered->commandKinds(), (std::map<std::string, int32_t>{{"OpenScene", 1},
                                                                        {"StartSync", 0},
                                                                        {"StopSync", 0},
                                                                        {"SyncCamera", 0},
                                                                        {"SyncLight", 0},
                                                                        {"SyncScene", 0}}));
}

TEST_F(RendererCommands, CommandsFromTheRendererStandInRunOnTheMainThreadInArrivalOrder) {
  const std::string scene = folder.write("shot.c4d", "scene");
  registerCommands();
  ASSERT_TRUE(server.start(0));
  const std::string port = std::to_string(server.port());
  for (const std::string& command :
       std::vector<std::string>{"SyncLight", "OpenScene:" + scene, "OpenScene:relative.c4d", "SyncCamera", "StopSync"})
    ASSERT_EQ(zv::test::runChild({ZV_RENDERER_SIM_EXE, "command", command, "--port", port}).exitCode, 0);

  ASSERT_TRUE(pumpUntil("StopSync"));
  // The handler records "OpenScene" after its main-thread part, on the server's worker.
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"SyncLight", "OpenScene(" + scene + ")!", "OpenScene(relative.c4d)!",
                                                   "SyncCamera", "StopSync"}));
  EXPECT_EQ(activeDocumentFile(), scene);
  EXPECT_EQ(cinema::documentList().documents().size(), 1u);
}

TEST_F(RendererCommands, AFloodLeavesTheListenerAliveAndTheFinalStopSyncRuns) {
  zv::os::ConsoleCapture console;
  registerCommands();
  ASSERT_TRUE(server.start(0));
  const std::vector<std::string> mixed = {
      "SyncLight", "", std::string(513, 'z'), "Unknown", "startsync", "SyncScene:x", ":", "OpenScene:nowhere.c4d",
  };
  std::atomic<bool> stopSyncRan = false;
  std::thread sender([&] {
    const UdpSender udp;
    for (int i = 0; i < 10000; ++i) udp.send(server.port(), mixed[i % mixed.size()]);
    // The kernel may drop datagrams of a flood itself, so the last command is sent until it runs.
    while (!stopSyncRan) {
      udp.send(server.port(), "StopSync");
      std::this_thread::sleep_for(100ms);
    }
  });
  const bool ran = pumpUntil("StopSync");
  stopSyncRan = true;
  sender.join();

  ASSERT_TRUE(ran);
  for (const std::string& call : log.calls())
    EXPECT_TRUE(call == "SyncLight" || call == "SyncScene" || call == "StopSync" || call == "OpenScene(nowhere.c4d)!")
        << call;
  EXPECT_NE(server.port(), 0);
}

TEST_F(RendererCommands, StopReturnsWhileAHandlerWaitsForTheMainThreadAndTheJobNeverRuns) {
  registerCommands();
  ASSERT_TRUE(server.start(0));
  UdpSender().send(server.port(), "StartSync");
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (queue.pending() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(queue.pending(), 1u);

  // The main thread is busy stopping the server and runs no jobs meanwhile.
  EXPECT_TRUE(server.stop(5s));
  EXPECT_EQ(queue.pending(), 0u);
  EXPECT_EQ(queue.drain(), 0u);
  EXPECT_TRUE(log.calls().empty());
}
