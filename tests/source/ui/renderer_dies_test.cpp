// The main dialog's start of a live sync against a renderer that dies under it: it crashes during
// the attach or the data phase, or closes its connection at the handshake or after the first
// block. Whether the button or the renderer's "StartSync" command started it, the start ends with
// the failure's message box and analytics event, the dialog idle, the session and its connection
// closed and the main thread free; the next start against a working renderer then succeeds. The
// command sends the model only during a live sync, so it meets a death in the model's sync there.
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

#include "dialog_command_fixture.h"
#include "ga4_recorder.h"
#include "hang_guard.h"
#include "host_utf8.h"
#include "link/local_socket_client.h"
#include "message_dialogs.h"
#include "util/result_codes.h"
#include "session/connect_error_report.h"
#include "ui/converter_dialog.h"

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

// Who starts the live sync: the user's click on 10001 (with the model), the renderer's command
// with no live sync running (without), or the command again during the live sync the command
// started (with the model).
enum class Starter { Button, Command, CommandDuringALiveSync };

// The GA4 events of a start that succeeded.
const std::vector<std::string> startEvents{"P_C4D_sync_model", "P_C4D_start", "S_start"};

class RendererDiesTest : public DialogCommandFixture,
                         public testing::WithParamInterface<std::tuple<DeathCase, Starter>> {
 protected:
  RendererDiesTest() {
    cinema::dialogLog().clear();
    dialog_ = converterDialog();
    EXPECT_TRUE(dialog_->Open(cinema::DialogType::Async, converterDialogId, -1, -1));
  }

  // Starts the live sync as `starter` does; the main thread is the test's again when it returns.
  void start(Starter starter) {
    if (starter == Starter::Button) {
      ASSERT_TRUE(dialog_->click(syncButton));
      return;
    }
    if (starter == Starter::CommandDuringALiveSync) {
      run("StartSync");
      ASSERT_TRUE(dialog_->syncing) << "the first start, without the model";
    }
    run("StartSync");
  }

  // The GA4 events of the starts that succeeded before the one that may fail.
  static std::vector<std::string> eventsBefore(Starter starter) {
    return starter == Starter::CommandDuringALiveSync ? startEvents : std::vector<std::string>{};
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

  // A hung main thread fails the suite instead of holding it.
  zv::test::HangGuard hangGuard_{std::chrono::seconds(240),
                                 "RendererDies: the host's main thread did not come back; the start hangs"};
  zv::test::ScopedEnv readyTimeout_{"ZV_RENDERER_READY_TIMEOUT_MS", "10000"};
  zv::test::ScopedEnv attachTimeout_{"ZV_RENDERER_ATTACH_TIMEOUT_MS", "2000"};
  zv::test::ScopedEnv ackTimeout_{"ZV_ACK_TIMEOUT_MS", "1000"};
  zv::test::Ga4Recorder ga4_;
  ConverterDialog* dialog_ = nullptr;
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
  std::vector<std::string> expected = eventsBefore(starter);
  const size_t failedFrom = expected.size();
  expected.push_back(report->event);
  expected.insert(expected.end(), c.events.begin(), c.events.end());

  replaceRenderer();
  start(starter);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(dialog_->syncing);
  EXPECT_EQ(dialog_->viewSyncState, 3);
  EXPECT_EQ(image(syncButton), "stop.png");
  if (starter == Starter::Command) {
    // The renderer takes one connection at a time: a model sent before the view camera is recorded.
    EXPECT_EQ(notifications(5, 1).size(), 1u);
    EXPECT_EQ(record().value("syncs", json::array()), json::array()) << "the command alone sends no model";
  } else {
    EXPECT_EQ(finishedSync(0).value("outcome", ""), "complete");
  }
  EXPECT_EQ(cinema::dialogLog().records(), box) << "no box for the start that worked";

  const size_t failedTo = expected.size();
  for (const std::vector<std::string>& more : {eventsBefore(starter), startEvents})
    expected.insert(expected.end(), more.begin(), more.end());
  const std::vector<zv::test::Ga4Event> events = ga4_.events(expected.size());
  expectFailedStartReported(
      {events.begin() + std::min(failedFrom, events.size()), events.begin() + std::min(failedTo, events.size())},
      {expected.begin() + failedFrom, expected.begin() + failedTo});
  ASSERT_EQ(namesOf(events), expected);
  EXPECT_TRUE(events[expected.size() - 2].params.contains("connected"));
}

void PrintTo(const DeathCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> attachFailed{"P_C4D_start", "S_start"};
const std::vector<std::string> syncFailed{"P_C4D_sync_model", "P_C4D_start", "S_start"};

// The dead renderer's mappings went with it: the retry launches it again, and the new one is not
// ready in the time left.
const DeathCase crashesDuringTheAttach{"CrashesDuringTheAttach", {{"dieAt", "attach"}}, resultUnknownError,
                                       attachFailed, nullptr};
const DeathCase deathsInTheModelsSync[] = {
    {"HangsUpAtTheHandshake", {{"handshakeAnswer", "hangup"}}, resultUnknownError, syncFailed, "hung up"},
    {"ClosesAfterTheFirstBlock", {{"ackMode", "partial"}, {"ackLimit", 1}}, resultNetworkError, syncFailed,
     "closed after 1 acks"},
    {"CrashesInTheDataPhase", {{"dieAt", "dataPhase"}}, resultNetworkError, syncFailed, "died in the data phase"},
};

// Each death with each start that reaches it.
std::vector<std::tuple<DeathCase, Starter>> deaths() {
  std::vector<std::tuple<DeathCase, Starter>> all{{crashesDuringTheAttach, Starter::Button},
                                                  {crashesDuringTheAttach, Starter::Command}};
  for (const DeathCase& c : deathsInTheModelsSync) {
    all.emplace_back(c, Starter::Button);
    all.emplace_back(c, Starter::CommandDuringALiveSync);
  }
  return all;
}

std::string starterName(Starter starter) {
  switch (starter) {
    case Starter::Button: return "ByTheButton";
    case Starter::Command: return "ByTheCommand";
    case Starter::CommandDuringALiveSync: return "ByTheCommandDuringALiveSync";
  }
  return "";
}

void PrintTo(Starter starter, std::ostream* out) { *out << starterName(starter); }

INSTANTIATE_TEST_SUITE_P(RendererDies, RendererDiesTest, testing::ValuesIn(deaths()), [](const auto& info) {
  return std::string(std::get<0>(info.param).name) + starterName(std::get<1>(info.param));
});

}  // namespace
}  // namespace Zv
