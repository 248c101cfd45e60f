// The main dialog's start of a live sync against a renderer that dies under it: it crashes during
// the attach or the data phase, or closes its connection at the handshake or after the first
// block. Whether the button or the renderer's "StartSync" command started it, the start ends with
// the failure's message box and analytics event, the dialog idle, the session and its connection
// closed and the main thread free; the next start against a working renderer then succeeds.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "commands/cmd_handler.h"
#include "commands/dialog_commands.h"
#include "commands/main_thread_call.h"
#include "conversion/document_builder.h"
#include "document_list.h"
#include "ga4_recorder.h"
#include "ge_resource.h"
#include "host_camera.h"
#include "host_utf8.h"
#include "live_renderer.h"
#include "local_socket_client.h"
#include "main_thread_queue.h"
#include "message_dialogs.h"
#include "result_codes.h"
#include "session/connect_error_report.h"
#include "session/session_tag.h"
#include "session/sync_session.h"
#include "udp_sender.h"
#include "ui/converter_dialog.h"
#include "ui/ui_jobs.h"

namespace Zv {
namespace {

using cinema::utf8Of;
using nlohmann::json;
using zv::test::namesOf;

std::string text(int32_t id) { return utf8Of(cinema::GeLoadString(id)); }

// The outcome of the stand-in's last sync; "" when there was none.
std::string lastOutcome(const json& record) {
  const json syncs = record.value("syncs", json::array());
  return syncs.empty() ? std::string() : syncs.back().value("outcome", std::string());
}

struct DeathCase {
  const char* name;
  json script;
  int32_t result;                   // the code the plug-in reports
  std::vector<std::string> events;  // the failed start's GA4 events after the error's own, in order
  const char* outcome;              // the stand-in's record of the sync; null when none reached it
};

// The failed start's events, `expected` by name, its own "P_C4D_start" not reporting a connection.
void expectFailedStartReported(const std::vector<zv::test::Ga4Event>& events,
                               const std::vector<std::string>& expected) {
  ASSERT_EQ(namesOf(events), expected);
  EXPECT_FALSE(events[expected.size() - 2].params.contains("connected")) << "the failed start passed for connected";
}

// Who starts the live sync: the user's click on 10001, or the renderer's command.
enum class Starter { Button, Command };

// Ends the run when the test never gets its thread back: a hung main thread fails the suite
// instead of holding it (a bound for a broken plug-in, not a speed goal).
class HangGuard {
 public:
  explicit HangGuard(std::chrono::seconds bound)
      : thread_([this, bound](std::stop_token stop) {
          std::unique_lock lock(mutex_);
          if (!wake_.wait_for(lock, stop, bound, [] { return false; }) && !stop.stop_requested()) {
            std::fputs("RendererDies: the host's main thread did not come back; the start hangs\n", stderr);
            std::abort();
          }
        }) {}

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

class RendererDiesTest : public zv::test::LiveRendererTest,
                         public testing::WithParamInterface<std::tuple<DeathCase, Starter>> {
 protected:
  RendererDiesTest() {
    cinema::g_resource.Init();
    clearModuleEnd();
    cinema::dialogLog().clear();
    cinema::clearOpenCalls();
    syncSession() = &session_;
    buildDocument();
    EXPECT_TRUE(registerDialogCommands(server_));
    // Commands run in arrival order, so this one's run tells that every command before it ran.
    server_.registerCommand("Mark", makeDccFuncWrapper(NoArgHandler([this] {
                              runOnMainThread([this] { ++marks_; }, true, server_.stopToken());
                            })));
    EXPECT_TRUE(server_.start(0));
    dialog_ = converterDialog();
    EXPECT_TRUE(dialog_->Open(cinema::DialogType::Async, converterDialogId, -1, -1));
  }
  ~RendererDiesTest() override {
    server_.stop();
    removeUpdateCheck();
    cinema::GetMainThreadQueue().drain();
    clearModuleEnd();
    freeConverterDialog();
    session_.closeSession();
    syncSession() = nullptr;
    cinema::documentList().clear();
    stopRenderer();
  }

  // A saved document in metres, open and active: a quad, a light, a camera and an editor view.
  void buildDocument() {
    auto owned = std::make_unique<cinema::BaseDocument>();
    cinema::BaseDocument& document = *owned;
    const std::string name = "scene \"one\".c4d";
    dir_.write(name, "c4d");
    document.SetDocumentPath(cinema::Filename(cinema::String(dir_.str())));
    document.SetDocumentName(cinema::Filename(cinema::String(name)));
    document.SetPluginData(kSessionTagPluginId, cinema::String(name + "[AB12]"));
    document.SetParameter(cinema::documentUnitScale,
                          cinema::GeData(cinema::UnitScaleData{1.0, int32_t(cinema::DocumentUnit::Metre)}));
    conversion_test::addQuad(document, "Floor");
    conversion_test::addObject(document, cinema::objectLight, "Sun");
    conversion_test::addObject(document, cinema::objectCamera, "Dolly");
    cinema::HostObject* editor = document.setEditorCamera(std::make_unique<cinema::HostObject>(cinema::objectCamera));
    document.setActiveView(cinema::ViewSettings{0, editor});
    cinema::SetActiveDocument(cinema::InsertBaseDocument(std::move(owned)));
  }

  // Starts the live sync as `starter` does; the main thread is the test's again when it returns.
  void start(Starter starter) {
    if (starter == Starter::Button) {
      ASSERT_TRUE(dialog_->click(syncButton));
      return;
    }
    udp_.send(server_.port(), "StartSync");
    udp_.send(server_.port(), "Mark");
    const int wanted = ++sent_;
    ASSERT_TRUE(cinema::GetMainThreadQueue().runUntil([&] { return marks_ == wanted; },
                                                       std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        << "the command never ran";
  }

  // A well-behaved renderer in place of the one that failed, with a fresh record.
  void replaceRenderer() {
    stopRenderer();
    std::filesystem::remove(recordPath());
    install();
  }

  std::string image(int32_t id) const { return dialog_->gadget(id)->image; }

  void expectIdle() {
    EXPECT_FALSE(dialog_->syncing);
    EXPECT_EQ(dialog_->viewSyncState, 0);
    EXPECT_EQ(image(syncButton), "play.png");
    for (int32_t id = sendModelButton; id <= sendCameraAnimationButton; ++id) {
      EXPECT_FALSE(dialog_->gadget(id)->enabled) << id;
    }
    EXPECT_EQ(utf8Of(dialog_->statusArea.text()), text(statusIdleString));
    EXPECT_EQ(session_.connector, nullptr);
    EXPECT_FALSE(LocalSocketClient::instance().isOpen()) << "a connection to the dead renderer stays open";
  }

  HangGuard hangGuard_{std::chrono::seconds(240)};
  zv::test::ScopedEnv readyTimeout_{"ZV_RENDERER_READY_TIMEOUT_MS", "10000"};
  zv::test::ScopedEnv attachTimeout_{"ZV_RENDERER_ATTACH_TIMEOUT_MS", "2000"};
  zv::test::ScopedEnv ackTimeout_{"ZV_ACK_TIMEOUT_MS", "1000"};
  zv::test::Ga4Recorder ga4_;
  SyncSession session_;
  CmdHandler server_{true};
  zv::test::UdpSender udp_;
  ConverterDialog* dialog_ = nullptr;
  int marks_ = 0;  // main thread only
  int sent_ = 0;
};

TEST_P(RendererDiesTest, TheStartFailsToIdleAndTheNextStartSucceeds) {
  const auto& [c, starter] = GetParam();
  install(c.script);
  start(starter);
  if (HasFatalFailure()) return;

  expectIdle();
  const ConnectErrorReport* report = connectErrorReport(c.result);
  ASSERT_NE(report, nullptr);
  const std::vector<cinema::DialogRecord> box{
      {cinema::DialogKind::Message, report->stringId, text(report->stringId), false}};
  EXPECT_EQ(cinema::dialogLog().records(), box);
  if (c.outcome) {
    EXPECT_EQ(lastOutcome(recordWhen([&](const json& r) { return lastOutcome(r) == c.outcome; })), c.outcome);
  }
  std::vector<std::string> expected{report->event};
  expected.insert(expected.end(), c.events.begin(), c.events.end());

  replaceRenderer();
  start(starter);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(dialog_->syncing);
  EXPECT_EQ(dialog_->viewSyncState, 3);
  EXPECT_EQ(image(syncButton), "stop.png");
  EXPECT_EQ(finishedSync(0).value("outcome", ""), "complete");
  EXPECT_EQ(cinema::dialogLog().records(), box) << "no box for the start that worked";

  const size_t failedCount = expected.size();
  expected.insert(expected.end(), {"P_C4D_sync_model", "P_C4D_start", "S_start"});
  const std::vector<zv::test::Ga4Event> events = ga4_.events(expected.size());
  expectFailedStartReported({events.begin(), events.begin() + std::min(failedCount, events.size())},
                            {expected.begin(), expected.begin() + failedCount});
  ASSERT_EQ(namesOf(events), expected);
  EXPECT_TRUE(events[expected.size() - 2].params.contains("connected"));
}

void PrintTo(const DeathCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> attachFailed{"P_C4D_start", "S_start"};
const std::vector<std::string> syncFailed{"P_C4D_sync_model", "P_C4D_start", "S_start"};

INSTANTIATE_TEST_SUITE_P(
    RendererDies, RendererDiesTest,
    testing::Combine(
        testing::Values(
            // The dead renderer's mappings went with it: the retry launches it again, and the new
            // one is not ready in the time left.
            DeathCase{"CrashesDuringTheAttach", {{"dieAt", "attach"}}, resultUnknownError, attachFailed, nullptr},
            DeathCase{"HangsUpAtTheHandshake", {{"handshakeAnswer", "hangup"}}, resultUnknownError, syncFailed,
                      "hung up"},
            DeathCase{"ClosesAfterTheFirstBlock", {{"ackMode", "partial"}, {"ackLimit", 1}}, resultNetworkError,
                      syncFailed, "closed after 1 acks"},
            DeathCase{"CrashesInTheDataPhase", {{"dieAt", "dataPhase"}}, resultNetworkError, syncFailed,
                      "died in the data phase"}),
        testing::Values(Starter::Button, Starter::Command)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Starter::Button ? "ByTheButton" : "ByTheCommand");
    });

}  // namespace
}  // namespace Zv
