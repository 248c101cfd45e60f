// The main dialog's operations through its buttons and the host's core messages: a live sync
// against the renderer stand-in running as a real process, what each button sends (as the
// renderer recorded it) and reports (as a local GA4 server and a local legacy collector received
// it), the document check by identity, the exports through the host's file and progress dialogs,
// and the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/document_builder.h"
#include "diagnostic_output.h"
#include "document_list.h"
#include "file_dialog.h"
#include "file_size_bucket.h"
#include "ga4_recorder.h"
#include "ge_resource.h"
#include "host_camera.h"
#include "host_events.h"
#include "host_utf8.h"
#include "legacy_recorder.h"
#include "live_renderer.h"
#include "main_thread_queue.h"
#include "message_dialogs.h"
#include "progress_dialog.h"
#include "session/session_tag.h"
#include "session/sync_pass_scope.h"
#include "session/sync_session.h"
#include "ui/converter_dialog.h"
#include "ui/setting_dialog.h"
#include "ui/ui_jobs.h"

namespace Zv {
namespace {

namespace fs = std::filesystem;
using cinema::HostObject;
using cinema::utf8Of;
using nlohmann::json;
using zv::test::Ga4Event;
using zv::test::LegacyEvent;
using zv::test::namesOf;

// The legacy sender reads its collector once per process: set before any test runs.
[[maybe_unused]] const testing::Environment* const legacyCollector =
    testing::AddGlobalTestEnvironment(new zv::test::LegacyCollector);

const std::string documentName = "scene \"one\".c4d";

std::string text(int32_t id) { return utf8Of(cinema::GeLoadString(id)); }

const Ga4Event& find(const std::vector<Ga4Event>& events, const std::string& name, size_t nth = 0) {
  static const Ga4Event missing;
  for (const Ga4Event& event : events) {
    if (event.name == name && nth-- == 0) return event;
  }
  ADD_FAILURE() << "no " << name;
  return missing;
}

// The legacy report of a file's size: whole MiB, labelled with their bucket.
LegacyEvent fileSizeEvent(const std::string& category, const std::string& action, const fs::path& file) {
  const uint64_t mebibytes = fs::file_size(file) >> 20;
  return {category, action, fileSizeLabel(mebibytes), std::to_string(mebibytes)};
}

// The status line: the dot's state, the text and the detail (UTF-8).
struct Shown {
  int32_t state;
  std::string text;
  std::string detail;
  bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& shown, std::ostream* os) {
  *os << "{" << shown.state << ", \"" << shown.text << "\", \"" << shown.detail << "\"}";
}

// The status texts, as the resource file words them.
const std::string notConnected = "Not connected";
const std::string connected = "Connected to Zo Rudeda";
const std::string connecting = "Connecting to Zo Rudeda...";
const std::string updatingView = "Updating the view...";
const std::string sendingLights = "Sending the lights...";
const std::string sendingModel = "Sending the model...";
const std::string sendingAnimation = "Sending the camera animation...";
const std::string linked = "View linked";
const std::string unlinked = "View not linked";

// A session tag of each test's own: a file's size is reported once per tag in the process.
std::string newTagSuffix() {
  static int made = 0;
  return "[T" + std::to_string(++made) + "]";
}

class ConverterDialogOperationsTest : public zv::test::LiveRendererTest {
 protected:
  ConverterDialogOperationsTest() {
    cinema::g_resource.Init();
    clearModuleEnd();
    cinema::dialogLog().clear();
    cinema::clearDiagnostics();
    cinema::clearOpenCalls();
    cinema::setProgressDriver({});
    cinema::setFileSaveResponder({});
    syncSession() = &session_;
    document_ = buildDocument(documentName);
    dialog_ = converterDialog();
    EXPECT_TRUE(dialog_->Open(cinema::DialogType::Async, converterDialogId, -1, -1));
  }
  ~ConverterDialogOperationsTest() override {
    cinema::setEventAddObserver({});
    cinema::setProgressDriver({});
    cinema::setFileSaveResponder({});
    cinema::setDialogDriver(SettingDialog::kPluginId, {});
    removeUpdateCheck();
    cinema::GetMainThreadQueue().drain();
    freeConverterDialog();
    session_.closeSession();
    syncSession() = nullptr;
    cinema::documentList().clear();
  }

  // A saved document in metres, open and active: a quad, a light, a camera that moves over two
  // frames at 4 frames per second, and an editor view.
  cinema::BaseDocument* buildDocument(const std::string& name) {
    auto owned = std::make_unique<cinema::BaseDocument>();
    cinema::BaseDocument& document = *owned;
    dir_.write(name, std::string(2047, 'c'));  // 1 KiB, rounded down
    document.SetDocumentPath(cinema::Filename(cinema::String(dir_.str())));
    document.SetDocumentName(cinema::Filename(cinema::String(name)));
    document.SetPluginData(kSessionTagPluginId, cinema::String(name + tagSuffix_));
    document.SetParameter(cinema::documentUnitScale,
                          cinema::GeData(cinema::UnitScaleData{1.0, int32_t(cinema::DocumentUnit::Metre)}));
    document.SetParameter(cinema::documentFps, cinema::GeData(int32_t{4}));
    document.SetParameter(cinema::documentMinTime, cinema::GeData(cinema::HostTime{0, 1}));
    document.SetParameter(cinema::documentMaxTime, cinema::GeData(cinema::HostTime{1, 1}));
    conversion_test::addQuad(document, "Floor");
    conversion_test::addObject(document, cinema::objectLight, "Sun");
    camera_ = conversion_test::addObject(document, cinema::objectCamera, "Dolly");
    camera_->addTrack({cinema::TrackTarget::PositionX, 0, {{{0, 4}, 0.0}, {{2, 4}, 10.0}}});
    HostObject* editor = document.setEditorCamera(std::make_unique<HostObject>(cinema::objectCamera));
    document.setActiveView(cinema::ViewSettings{0, editor});
    cinema::BaseDocument* inserted = cinema::InsertBaseDocument(std::move(owned));
    cinema::SetActiveDocument(inserted);
    return inserted;
  }

  // Also checks the start's legacy events: the model's, the document's size, then the start's.
  void startLiveSync() {
    install();
    ASSERT_TRUE(dialog_->click(syncButton));
    ASSERT_TRUE(dialog_->syncing);
    ASSERT_EQ(finishedSync(0).value("outcome", ""), "complete");
    EXPECT_EQ(legacy_.events(), (std::vector<LegacyEvent>{{"sync", "sync"},
                                                          fileSizeEvent("sync", "c4d_file_size", documentFile()),
                                                          {"sync", "start"}}))
        << "legacy events of the start";
  }

  fs::path documentFile() const { return dir_ / documentName; }

  Shown shown() const {
    const ZvStatusUserArea& area = dialog_->statusArea;
    return {area.state(), utf8Of(area.text()), utf8Of(area.detail())};
  }

  // What the status line showed at each host redraw event that `step` asked for.
  std::vector<Shown> shownAtRedraws(const std::function<void()>& step) {
    std::vector<Shown> redraws;
    cinema::setEventAddObserver([&] { redraws.push_back(shown()); });
    step();
    cinema::setEventAddObserver({});
    return redraws;
  }

  bool enabled(int32_t id) const { return dialog_->gadget(id)->enabled; }
  std::string image(int32_t id) const { return dialog_->gadget(id)->image; }

  void expectIdle(const std::string& after) {
    EXPECT_FALSE(dialog_->syncing) << after;
    EXPECT_EQ(dialog_->viewSyncState, 0) << after;
    EXPECT_EQ(session_.connector, nullptr) << after;
    EXPECT_EQ(image(syncButton), "play.png") << after;
    for (int32_t id = sendModelButton; id <= sendCameraAnimationButton; ++id) EXPECT_FALSE(enabled(id)) << id << after;
    EXPECT_EQ(utf8Of(dialog_->statusArea.text()), text(10028)) << after;
  }

  zv::test::Ga4Recorder ga4_;
  zv::test::LegacyRecorder legacy_;
  const std::string tagSuffix_ = newTagSuffix();
  SyncSession session_;
  HostObject* camera_ = nullptr;
  cinema::BaseDocument* document_ = nullptr;
  ConverterDialog* dialog_ = nullptr;
};

TEST_F(ConverterDialogOperationsTest, TheSyncButtonStartsALiveSyncAndStopsIt) {
  startLiveSync();
  EXPECT_EQ(dialog_->viewSyncState, 3);
  EXPECT_EQ(image(syncButton), "stop.png");
  EXPECT_EQ(image(viewLinkButton), "viewport_connect_off.png");
  for (const int32_t id : {sendModelButton, viewLinkButton, sendCamerasButton, sendLightsButton}) {
    EXPECT_TRUE(enabled(id)) << id;
  }
  EXPECT_EQ(dialog_->statusArea.state(), statusConnected);
  EXPECT_EQ(utf8Of(dialog_->statusArea.text()), text(10029));
  EXPECT_EQ(utf8Of(dialog_->statusArea.detail()), text(10035));
  EXPECT_EQ(notifications(5, 1).size(), 1u) << "the view camera";

  ASSERT_TRUE(dialog_->click(syncButton));
  expectIdle("the stop");
  EXPECT_EQ(legacy_.events(), (std::vector<LegacyEvent>{{"sync", "stop"}})) << "legacy events of the stop";

  const std::vector<Ga4Event> events = ga4_.events(5);
  EXPECT_EQ(namesOf(events),
            (std::vector<std::string>{"P_C4D_sync_model", "P_C4D_start", "S_start", "P_C4D_stop", "S_start"}));
  const json& start = find(events, "P_C4D_start").params;
  EXPECT_TRUE(start.contains("start_progress"));
  EXPECT_EQ(start.value("connected", "absent"), "");
  EXPECT_EQ(start.value("dcc_file_size", ""), "1");
  EXPECT_EQ(find(events, "S_start", 0).params.value("operation", ""), "sync");
  EXPECT_EQ(find(events, "S_start", 0).params.value("zv_version", ""), session_.rendererVersion);
  EXPECT_EQ(find(events, "S_start", 1).params.value("operation", ""), "stop");
}

TEST_F(ConverterDialogOperationsTest, AnUnsavedDocumentEndsTheStartWithFirstSyncEvents) {
  cinema::BaseDocument* unsaved = cinema::InsertBaseDocument(std::make_unique<cinema::BaseDocument>());
  cinema::SetActiveDocument(unsaved);
  ASSERT_TRUE(dialog_->click(syncButton));
  expectIdle("a refused start");
  EXPECT_EQ(legacy_.events(), std::vector<LegacyEvent>{}) << "no legacy start when the session refused";
  const std::vector<Ga4Event> events = ga4_.events(2);
  EXPECT_EQ(namesOf(events), (std::vector<std::string>{"P_C4D_start", "S_start"}));
  EXPECT_EQ(find(events, "S_start").params.value("operation", ""), "first_sync");
}

// Each button of a running sync: what the renderer receives and which events follow.
TEST_F(ConverterDialogOperationsTest, EachButtonOfALiveSyncSendsAndReports) {
  startLiveSync();
  struct Step {
    int32_t button;
    std::vector<std::string> events;  // after P_C4D_sync_model, P_C4D_start, S_start of the start
    const char* key;                  // a parameter of the last event, with its value
    const char* value;
    std::vector<LegacyEvent> legacy;
  };
  // The view link's legacy actions name the state it leaves, unlike its GA4 events.
  const Step steps[] = {
      {sendModelButton, {"P_C4D_sync_model"}, "sync_model_time", nullptr, {{"sync", "sync"}}},
      {sendCamerasButton, {"P_C4D_sync_scene", "S_sync_camera"}, "value_number", "1", {{"sync", "sendScenes"}}},
      {sendLightsButton, {"P_C4D_sync_light", "S_sync_light"}, "value_number", "1", {{"sync", "sendLights"}}},
      {viewLinkButton, {"P_C4D_view_off", "S_sync_view"}, "operation", "unsync", {{"sync", "viewOn"}}},
      {viewLinkButton, {"P_C4D_view_on", "S_sync_view"}, "operation", "sync", {{"sync", "viewOff"}}},
  };
  std::vector<std::string> expected{"P_C4D_sync_model", "P_C4D_start", "S_start"};
  std::vector<std::pair<size_t, const Step*>> checks;
  for (const Step& step : steps) {
    ASSERT_TRUE(dialog_->click(step.button)) << step.button;
    expected.insert(expected.end(), step.events.begin(), step.events.end());
    checks.emplace_back(expected.size() - 1, &step);
    EXPECT_EQ(utf8Of(dialog_->statusArea.text()), text(10029)) << step.button;
    EXPECT_EQ(legacy_.events(), step.legacy) << "legacy events of button " << step.button << " (step "
                                             << &step - steps << ")";
  }
  EXPECT_EQ(finishedSync(1).value("outcome", ""), "complete") << "the model again";
  EXPECT_EQ(notifications(4, 1).size(), 1u) << "the scene cameras";
  EXPECT_EQ(notifications(14, 1).size(), 1u) << "the lights, in the form of renderer 2.7";
  EXPECT_EQ(notifications(5, 2).size(), 2u) << "the view camera at the start and once more on linking";
  EXPECT_EQ(dialog_->viewSyncState, 3);
  EXPECT_EQ(image(viewLinkButton), "viewport_connect_off.png");

  const std::vector<Ga4Event> events = ga4_.events(expected.size());
  ASSERT_EQ(namesOf(events), expected);
  for (const auto& [index, step] : checks) {
    const json& params = events[index].params;
    ASSERT_TRUE(params.contains(step->key)) << step->button;
    if (step->value) {
      EXPECT_EQ(params[step->key], step->value) << step->button;
    }
  }
}

// Each step of a live sync: the status line at every host redraw event it asks for, and after it.
// A step that shows its busy text ends on the connected text; the camera animation's end and the
// stop change the status line without a redraw event.
TEST_F(ConverterDialogOperationsTest, EachStepShowsItsStatusAtItsRedrawEvents) {
  install();
  session_.rendererVersionNumber = 2000500100000;
  document_->setSelectedObjects({camera_});
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<Shown> redraws;
    Shown after;
  };
  const auto click = [this](int32_t id) { return [this, id] { EXPECT_TRUE(dialog_->click(id)) << id; }; };
  const Step steps[] = {
      {"start",
       click(syncButton),
       {{2, connecting, unlinked},
        {2, sendingModel, unlinked},
        {2, sendingModel, unlinked},
        {1, connected, unlinked},
        {1, updatingView, linked},
        {1, connected, linked}},
       {1, connected, linked}},
      {"model", click(sendModelButton), {{2, sendingModel, linked}, {1, connected, linked}}, {1, connected, linked}},
      {"cameras", click(sendCamerasButton), {}, {1, connected, linked}},
      {"lights", click(sendLightsButton), {{2, sendingLights, linked}, {1, connected, linked}}, {1, connected, linked}},
      {"unlink", click(viewLinkButton), {{2, updatingView, linked}, {1, connected, unlinked}}, {1, connected, unlinked}},
      {"link", click(viewLinkButton), {{2, updatingView, unlinked}, {1, connected, linked}}, {1, connected, linked}},
      {"core message", [] { cinema::broadcastCoreMessage(cinema::coreEditorMoved); }, {}, {1, connected, linked}},
      {"animation", click(sendCameraAnimationButton), {{2, sendingAnimation, linked}}, {1, connected, linked}},
      {"stop", click(syncButton), {}, {0, notConnected, unlinked}},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(shownAtRedraws(step.act), step.redraws) << step.name;
    EXPECT_EQ(shown(), step.after) << step.name;
  }
  EXPECT_EQ(notifications(18, 1).size(), 1u) << "the animation was sent";
}

// The renderer's start leaves `syncing` unset: the model step shows nothing of its own.
TEST_F(ConverterDialogOperationsTest, AStartWithoutTheModelShowsNoModelStep) {
  install();
  const std::vector<Shown> redraws = shownAtRedraws([this] { EXPECT_TRUE(dialog_->startSync()); });
  EXPECT_EQ(redraws, (std::vector<Shown>{{2, connecting, unlinked},
                                         {2, sendingModel, unlinked},
                                         {2, updatingView, linked},
                                         {1, connected, linked}}));
  EXPECT_EQ(shown(), (Shown{1, connected, linked}));
}

// A model that did not reach the renderer leaves the busy status and the live sync as they are.
TEST_F(ConverterDialogOperationsTest, AFailedModelSendKeepsTheBusyStatus) {
  startLiveSync();
  stopRenderer();
  EXPECT_EQ(shownAtRedraws([this] { EXPECT_TRUE(dialog_->click(sendModelButton)); }),
            (std::vector<Shown>{{2, sendingModel, linked}}));
  EXPECT_EQ(shown(), (Shown{2, sendingModel, linked}));
  EXPECT_TRUE(dialog_->syncing);
  EXPECT_EQ(dialog_->viewSyncState, 3);
  const std::vector<Ga4Event> events = ga4_.events(5);
  ASSERT_EQ(namesOf(events), (std::vector<std::string>{"P_C4D_sync_model", "P_C4D_start", "S_start",
                                                       "P_C4D_error_unknow", "P_C4D_sync_model"}));
  EXPECT_FALSE(events.back().params.contains("sync_model_time")) << "no time for a model that was not sent";
  EXPECT_EQ(legacy_.events(), std::vector<LegacyEvent>{}) << "no legacy event for a model that was not sent";
}

// The view camera follows the editor only while the view is linked (state 3); state 2 merely
// looks linked. The lights sent after each message show that the renderer has read it.
TEST_F(ConverterDialogOperationsTest, CoreMessagesResendTheViewCameraOnlyWhileLinked) {
  startLiveSync();
  size_t lights = 0;
  size_t viewCameras = 1;  // the start's
  for (const auto& [state, resent] : {std::pair{3, true}, {1, false}, {2, false}, {3, true}}) {
    dialog_->viewSyncState = state;
    cinema::broadcastCoreMessage(cinema::coreEditorMoved);
    viewCameras += resent ? 1 : 0;
    ASSERT_TRUE(dialog_->click(sendLightsButton));
    ASSERT_EQ(notifications(14, ++lights).size(), lights);
    EXPECT_EQ(notifications(5, viewCameras).size(), viewCameras) << "state " << state;
  }
}

TEST_F(ConverterDialogOperationsTest, TheAnimationButtonFollowsTheSelectionAndTheRendererVersion) {
  startLiveSync();
  document_->setSelectedObjects({camera_});
  cinema::broadcastCoreMessage(cinema::coreDocumentRecalculated);
  ASSERT_TRUE(enabled(sendCameraAnimationButton));

  session_.rendererVersionNumber = 2000500099999;
  ASSERT_TRUE(dialog_->click(sendCameraAnimationButton));
  EXPECT_EQ(cinema::dialogLog().records(),
            (std::vector<cinema::DialogRecord>{{cinema::DialogKind::Message, 10005, text(10005), false}}));
  session_.rendererVersionNumber = 2000500100000;
  ASSERT_TRUE(dialog_->click(sendCameraAnimationButton));
  EXPECT_EQ(notifications(18, 1).size(), 1u) << "the animation";
  EXPECT_EQ(legacy_.events(), std::vector<LegacyEvent>{}) << "the camera animation has no legacy event";
  EXPECT_EQ(cinema::dialogLog().records().size(), 1u);

  document_->setSelectedObjects({});
  cinema::broadcastCoreMessage(cinema::coreTimeChanged);
  EXPECT_FALSE(enabled(sendCameraAnimationButton));

  const std::vector<Ga4Event> events = ga4_.events(5);
  EXPECT_EQ(namesOf(events), (std::vector<std::string>{"P_C4D_sync_model", "P_C4D_start", "S_start",
                                                       "P_C4D_send_camera_animation", "S_sync_camera_keyframes"}));
  EXPECT_EQ(events.back().params.value("value_number", ""), "1");
}

TEST_F(ConverterDialogOperationsTest, AnotherActiveDocumentResetsAtTheNextCoreMessage) {
  startLiveSync();
  cinema::BaseDocument* other = buildDocument("other.c4d");
  ASSERT_TRUE(dialog_->syncing) << "nothing happens before a core message";
  cinema::broadcastCoreMessage(cinema::coreEditorMoved);
  expectIdle("the switch");

  // The document check goes by identity: an operation on the other document sends nothing.
  session_.document = other;  // the address alone must not pass the check
  dialog_->syncing = true;
  EXPECT_FALSE(dialog_->syncCameras());
  expectIdle("the check");
  EXPECT_EQ(legacy_.events(), std::vector<LegacyEvent>{}) << "no legacy event past a failed document check";
  EXPECT_EQ(ga4_.events(3).size(), 3u) << "only the start's events";
}

// An idle dialog is reset too while the session's document is not the active one (here the session
// has none), without a host redraw event.
TEST_F(ConverterDialogOperationsTest, CoreMessagesResetAnIdleDialogWhileTheSessionsDocumentIsNotActive) {
  cinema::clearEventAddCount();
  for (const int32_t message : {cinema::coreDocumentRecalculated, cinema::coreEditorMoved, cinema::coreTimeChanged}) {
    dialog_->statusArea.setText(cinema::String("untouched"));
    cinema::broadcastCoreMessage(message);
    EXPECT_EQ(utf8Of(dialog_->statusArea.text()), text(10028)) << message;
  }
  EXPECT_EQ(cinema::eventAddCount(), 0);
}

TEST_F(ConverterDialogOperationsTest, WhileAnExportOwnsTheSessionTheButtonsLeaveItAlone) {
  {
    const SyncPassScope pass(session_, *document_);
    ASSERT_TRUE(dialog_->click(syncButton));
    cinema::broadcastCoreMessage(cinema::coreEditorMoved);
    EXPECT_FALSE(dialog_->syncing);
    EXPECT_EQ(cinema::diagnosticLines().size(), 2u);
  }
  EXPECT_EQ(session_.connector, nullptr);
}

// The exports through the host's dialogs: the chosen file, and what follows for a written
// package or a cancel in the file dialog.
TEST_F(ConverterDialogOperationsTest, TheExportButtonsWriteThePackageAndReport) {
  struct Row {
    int32_t button;
    bool chosen;
    std::vector<std::string> events;
    bool sizeReported;  // the package's size goes to the legacy collector ahead of `legacy`
    std::vector<LegacyEvent> legacy;
  };
  const Row rows[] = {
      {exportAllButton, true, {"P_C4D_export_overall", "P_C4D_export_overall_save", "S_export"}, true,
       {{"export", "zva_all"}}},
      {exportSelectionButton, true, {"P_C4D_export_selected", "P_C4D_export_selected_save", "S_export"}, false,
       {{"export", "zva_select"}}},
      {exportAllButton, false, {"P_C4D_export_overall"}, false, {}},
  };
  // The size is reported once per session name in the process: the session carries the
  // document's own, as after a live sync of it.
  session_.sessionTag = cinema::String(documentName + tagSuffix_);
  document_->setSelectedObjects({camera_});
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    const std::string target = dir_ / ("out" + std::to_string(expected.size()) + ".zva");
    cinema::setFileSaveResponder([&](const cinema::FileSaveRequest&) -> std::optional<cinema::Filename> {
      if (!row.chosen) return std::nullopt;
      return cinema::Filename(cinema::String(target));
    });
    ASSERT_TRUE(dialog_->click(row.button));
    EXPECT_EQ(fs::exists(target), row.chosen) << row.button;
    std::vector<LegacyEvent> legacy;
    if (row.sizeReported) legacy.push_back(fileSizeEvent("export", "zva_file_size", target));
    legacy.insert(legacy.end(), row.legacy.begin(), row.legacy.end());
    EXPECT_EQ(legacy_.events(), legacy) << "legacy events of export button " << row.button << " to " << target;
    expected.insert(expected.end(), row.events.begin(), row.events.end());
  }
  const std::vector<Ga4Event> events = ga4_.events(expected.size());
  ASSERT_EQ(namesOf(events), expected);
  const uint64_t size = fs::file_size(dir_ / "out0.zva");
  const json& saved = find(events, "P_C4D_export_overall_save").params;
  EXPECT_EQ(saved.value("zva_file_size", ""), std::to_string(size / 1024));
  EXPECT_TRUE(saved.contains("save_all_zva_time"));
  EXPECT_TRUE(find(events, "P_C4D_export_selected_save").params.contains("save_select_zva_time"));
  EXPECT_EQ(find(events, "S_export", 0).params.value("if_select", ""), "0");
  EXPECT_EQ(find(events, "S_export", 1).params.value("if_select", ""), "1");
  EXPECT_EQ(find(events, "S_export", 1).params.value("group", ""), "0");
}

TEST_F(ConverterDialogOperationsTest, TheSettingsButtonOpensTheSettingsModally) {
  bool driven = false;
  cinema::setDialogDriver(SettingDialog::kPluginId, [&](cinema::GeDialog& opened) {
    driven = dynamic_cast<SettingDialog*>(&opened) != nullptr;
  });
  ASSERT_TRUE(dialog_->click(settingsButton));
  EXPECT_TRUE(driven);
  EXPECT_EQ(cinema::openCalls().back(),
            (cinema::OpenCall{cinema::DialogType::Modal, SettingDialog::kPluginId, -1, -1, 0, 0, 0}));
  EXPECT_EQ(namesOf(ga4_.events(1)), std::vector<std::string>{"P_C4D_setting"});
  EXPECT_EQ(legacy_.events(), std::vector<LegacyEvent>{}) << "the settings have no legacy event";
}

}  // namespace
}  // namespace Zv
