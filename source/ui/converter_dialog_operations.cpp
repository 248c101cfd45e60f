// What the main dialog's buttons, the renderer's commands and the host's core messages do: the
// live sync's start and stop, the sends, the view link, the exports and the settings, each with
// its status line and its usage events.
#include <memory>
#include <string>
#include <unordered_map>

#include "analytics_api.h"
#include "conversion/cameras/camera_animation.h"
#include "conversion/cameras/scene_cameras.h"
#include "conversion/lights/light_sync.h"
#include "conversion/model_sync.h"
#include "diagnostic_output.h"
#include "document_list.h"
#include "export/zva_export.h"
#include "file_size_bucket.h"
#include "ge_resource.h"
#include "host_camera.h"
#include "host_events.h"
#include "host_file_ops.h"
#include "host_text.h"
#include "message_dialogs.h"
#include "session/sync_session.h"
#include "status_bar.h"
#include "ua_event_sender.h"
#include "ui/converter_dialog.h"
#include "ui/setting_dialog.h"

namespace Zv {
namespace {

// Status strings.
constexpr int32_t connectingString = 10030;
constexpr int32_t viewChangingString = 10031;
constexpr int32_t sendingLightsString = 10032;
constexpr int32_t sendingModelString = 10033;
constexpr int32_t sendingAnimationString = 10034;
constexpr int32_t animationNeedsNewerRenderer = 10005;

// Timer keys: the start of a live sync, the model sync (also the duration of start and stop),
// the export of the selection and of the whole document.
constexpr int64_t startTimerKey = 0;
constexpr int64_t modelTimerKey = 1;
constexpr int64_t selectionExportTimerKey = 2;
constexpr int64_t documentExportTimerKey = 3;

// The first renderer version number above which the camera animation is understood.
constexpr int64_t lastVersionWithoutAnimation = 2000500099999;

std::string elapsedText(int64_t key) { return std::to_string(elapsedMs(key)); }

// The "S_start" event of a start ("sync" or "first_sync") or a stop ("stop"); without a session
// the renderer's version is empty.
void trackStart(const SyncSession* session, const char* operation) {
  trackEvent("S_start",
             {{"zv_version", session != nullptr ? session->rendererVersion : std::string()},
              {"duration", elapsedText(modelTimerKey)},
              {"operation", std::string(operation)}},
             false);
}

void trackCount(const char* event, int32_t count) { trackEvent(event, {{"value_number", count}}, false); }

// An export's event names, timer and time parameter.
struct ExportKind {
  const char* started;
  const char* saved;
  const char* cancelled;
  const char* timeParameter;
  int64_t timer;
};
constexpr ExportKind documentExport{"P_C4D_export_overall", "P_C4D_export_overall_save",
                                    "P_C4D_export_overall_cancel", "save_all_zva_time", documentExportTimerKey};
constexpr ExportKind selectionExport{"P_C4D_export_selected", "P_C4D_export_selected_save",
                                     "P_C4D_export_selected_cancel", "save_select_zva_time", selectionExportTimerKey};

// While an export's worker owns the session nothing on the main thread may use it; the user
// learns why nothing happened from the console.
bool exportOwnsSession(const char* what) {
  const SyncSession* session = syncSession();
  if (session == nullptr || !session->passActive()) return false;
  cinema::printDiagnostic(cinema::String(std::string("zvbridge: an export is running; ") + what + " skipped"));
  return true;
}

}  // namespace

bool ConverterDialog::Command(int32_t id, const cinema::BaseContainer&) {
  if (id >= syncButton && id <= exportSelectionButton && exportOwnsSession("the button")) return true;
  switch (id) {
    case syncButton:
      if (syncing) {
        stopSync();
      } else {
        syncing = true;  // before the start, so that its model step sends the model
        startSync();
      }
      break;
    case sendModelButton: syncModel(); break;
    case viewLinkButton: toggleViewSync(); break;
    case sendCamerasButton: syncCameras(); break;
    case sendLightsButton: syncLights(); break;
    case sendCameraAnimationButton: {
      const SyncSession* session = syncSession();
      if (session != nullptr && session->rendererVersionNumber > lastVersionWithoutAnimation) {
        syncCameraAnimation();
      } else {
        cinema::MessageDialog(animationNeedsNewerRenderer);
      }
      break;
    }
    case exportAllButton: exportDocument(false); break;
    case exportSelectionButton: exportDocument(true); break;
    case settingsButton: openSettings(); break;
    default: break;
  }
  return true;
}

bool ConverterDialog::CoreMessage(int32_t id, const cinema::BaseContainer& msg) {
  const bool watched = id == cinema::coreDocumentRecalculated || id == cinema::coreEditorMoved ||
                       id == cinema::coreTimeChanged;
  if (watched && !exportOwnsSession("the core message")) {
    SyncSession* session = syncSession();
    const cinema::BaseDocument* active = cinema::GetActiveDocument();
    // Also when the dialog looks idle: a command after a stop may have left the done status.
    const bool sameDocument = session != nullptr && active != nullptr && session->documentSerial == active->GetSerial();
    if (!sameDocument) resetSyncState(*this);
    if (viewSyncState == 3 && session != nullptr && session->connector != nullptr) syncViewCamera(*session);
    trackSelectedCameras();
  }
  return GeDialog::CoreMessage(id, msg);
}

// The selection is read from the active document, which a running sync has just been checked
// to be the session's: the session's own pointer may outlive its document.
void ConverterDialog::trackSelectedCameras() {
  Enable(sendCameraAnimationButton, false);
  selection.clear();
  const cinema::BaseDocument* active = cinema::GetActiveDocument();
  if (!syncing || active == nullptr) return;
  selection = active->selectedObjects();
  for (const cinema::HostObject* object : selection) {
    if (cinema::isCameraObject(*object)) Enable(sendCameraAnimationButton, true);
  }
}

bool ConverterDialog::passesDocumentGuard() {
  const SyncSession* session = syncSession();
  const cinema::BaseDocument* active = cinema::GetActiveDocument();
  if (session != nullptr && active != nullptr && session->documentSerial != 0 &&
      session->documentSerial == active->GetSerial()) {
    return true;
  }
  resetSyncState(*this);
  return false;
}

void ConverterDialog::showBusy(int32_t textString) {
  statusArea.setState(statusBusy);
  statusArea.setText(cinema::GeLoadString(textString));
  cinema::EventAdd();
}

void ConverterDialog::showDone() {
  statusArea.setState(statusConnected);
  statusArea.setText(cinema::GeLoadString(statusConnectedString));
  cinema::EventAdd();
}

bool ConverterDialog::startSync() {
  if (exportOwnsSession("the start of the live sync")) return false;
  cinema::BaseDocument* document = cinema::GetActiveDocument();
  SyncSession* session = syncSession();
  if (document == nullptr || session == nullptr) {
    resetSyncState(*this);
    return false;
  }
  std::unordered_map<std::string, std::string> parameters;
  showBusy(connectingString);
  startTimer(startTimerKey);
  if (!session->startSession(*document, parameters)) {
    resetSyncState(*this);
    sendGaEvent("P_C4D_start", parameters, false);
    trackStart(session, "first_sync");
    return false;
  }
  parameters["start_progress"] = elapsedText(startTimerKey);
  statusArea.setText(cinema::GeLoadString(sendingModelString));
  cinema::EventAdd();
  if (!syncModel()) return failStart(parameters);

  statusArea.setText(cinema::GeLoadString(viewChangingString));
  statusArea.setDetail(cinema::GeLoadString(viewLinkedString));
  cinema::EventAdd();
  viewSyncState = 3;
  if (!syncViewCamera(*session)) return failStart(parameters);

  syncing = true;
  showDone();
  showImage(syncButton, ButtonImage::stop);
  Enable(viewLinkButton, true);
  showImage(viewLinkButton, ButtonImage::viewConnectOff);
  for (const int32_t id : {sendModelButton, sendCamerasButton, sendLightsButton}) Enable(id, true);
  cinema::StatusClear();

  parameters["connected"] = "";
  sendGaEvent("P_C4D_start", parameters, false);
  trackStart(session, "sync");
  reportFileSizeOnce(toUtf8String(session->sessionTag), session->documentPath, "sync");
  uaEventSender().report("sync", "start");
  return true;
}

// A start that failed after the session opened: back to idle, with the start's events.
bool ConverterDialog::failStart(std::unordered_map<std::string, std::string>& parameters) {
  resetSyncState(*this);
  sendGaEvent("P_C4D_start", parameters, false);
  if (const SyncSession* session = syncSession()) trackStart(session, "sync");
  return false;
}

bool ConverterDialog::stopSync() {
  if (exportOwnsSession("the stop of the live sync")) return true;
  sendGaEventNoParams("P_C4D_stop", false);
  trackStart(syncSession(), "stop");
  uaEventSender().report("sync", "stop");
  resetSyncState(*this);
  return true;
}

bool ConverterDialog::syncModel() {
  if (exportOwnsSession("the model sync")) return false;
  startTimer(modelTimerKey);
  if (!passesDocumentGuard()) return false;
  if (syncing) {
    showBusy(sendingModelString);
    if (!syncDocumentModel(*syncSession())) {
      sendGaEventNoParams("P_C4D_sync_model", false);
      return false;
    }
    showDone();
  }
  uaEventSender().report("sync", "sync");
  sendGaEvent("P_C4D_sync_model", {{"sync_model_time", elapsedText(modelTimerKey)}}, false);
  return true;
}

// The legacy actions say the opposite of the GA4 events of the same step; the dashboards know
// them so.
bool ConverterDialog::toggleViewSync() {
  if (exportOwnsSession("the view link")) return false;
  if (!passesDocumentGuard()) return false;
  if (!syncing) return true;
  showBusy(viewChangingString);
  viewSyncState = (viewSyncState + 2) % 4;
  Enable(viewLinkButton, viewSyncState % 2 != 0);
  if (viewSyncState == 1) {
    sendGaEventNoParams("P_C4D_view_off", false);
    trackEvent("S_sync_view", {{"operation", std::string("unsync")}}, false);
    uaEventSender().report("sync", "viewOn");
    statusArea.setDetail(cinema::GeLoadString(viewUnlinkedString));
    showImage(viewLinkButton, ButtonImage::viewConnectOn);
  } else if (viewSyncState == 3) {
    sendGaEventNoParams("P_C4D_view_on", false);
    trackEvent("S_sync_view", {{"operation", std::string("sync")}}, false);
    uaEventSender().report("sync", "viewOff");
    statusArea.setDetail(cinema::GeLoadString(viewLinkedString));
    showImage(viewLinkButton, ButtonImage::viewConnectOff);
    syncViewCamera(*syncSession());
  }
  showDone();
  return true;
}

bool ConverterDialog::syncCameras() {
  if (exportOwnsSession("the scene cameras")) return false;
  if (!passesDocumentGuard()) return false;
  sendGaEventNoParams("P_C4D_sync_scene", false);
  uaEventSender().report("sync", "sendScenes");
  trackCount("S_sync_camera", syncing ? syncSceneCameras(*syncSession()) : 0);
  return true;
}

bool ConverterDialog::syncLights() {
  if (exportOwnsSession("the lights")) return false;
  if (!passesDocumentGuard()) return false;
  sendGaEventNoParams("P_C4D_sync_light", false);
  uaEventSender().report("sync", "sendLights");
  showBusy(sendingLightsString);
  trackCount("S_sync_light", syncing ? Zv::syncLights(*syncSession()) : 0);
  showDone();
  return true;
}

bool ConverterDialog::syncCameraAnimation() {
  if (exportOwnsSession("the camera animation")) return false;
  if (!passesDocumentGuard()) return false;
  sendGaEventNoParams("P_C4D_send_camera_animation", false);
  showBusy(sendingAnimationString);
  trackCount("S_sync_camera_keyframes", syncing ? Zv::syncCameraAnimation(*syncSession()) : 0);
  statusArea.setState(statusConnected);
  statusArea.setText(cinema::GeLoadString(statusConnectedString));
  return true;
}

// A size that cannot be read although the file exists is left out of the save event, which
// still carries the time.
void ConverterDialog::exportDocument(bool selectedOnly) {
  const ExportKind& kind = selectedOnly ? selectionExport : documentExport;
  sendGaEventNoParams(kind.started, false);
  startTimer(kind.timer);
  SyncSession* session = syncSession();
  cinema::BaseDocument* document = cinema::GetActiveDocument();
  if (session == nullptr || document == nullptr) return;
  cinema::Filename target;
  if (!runZvaExport(*session, *document, selectedOnly, target)) return;
  if (selectedOnly) uaEventSender().report("export", "zva_select");
  if (!target.IsPopulated() || !cinema::GeFExist(target)) {
    sendGaEventNoParams(kind.cancelled, false);
    return;
  }
  GaParams parameters{{kind.timeParameter, elapsedText(kind.timer)}};
  if (const auto size = cinema::GeGetFileSize(target)) parameters["zva_file_size"] = kibibytesText(*size);
  sendGaEvent(kind.saved, parameters, false);
  trackEvent("S_export", {{"if_select", int32_t(selectedOnly ? 1 : 0)}, {"group", int32_t(0)}}, false);
  if (!selectedOnly) {
    reportFileSizeOnce(toUtf8String(session->sessionTag), filenameToWide(target), "export");
    uaEventSender().report("export", "zva_all");
  }
}

void ConverterDialog::openSettings() {
  sendGaEventNoParams("P_C4D_setting", false);
  const auto settings = std::make_unique<SettingDialog>();
  settings->Open(cinema::DialogType::Modal, SettingDialog::kPluginId, -1, -1);
}

}  // namespace Zv
