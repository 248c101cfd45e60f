// The plug-in's main window: one row of nine image buttons (start or stop the live sync, send the
// model, link the view, send the scene cameras, the lights, the camera animation, export the whole
// document or the selection, settings) above a one-line status area.
//
// The dialog is one object for the whole run of the module (converterDialog); opening and closing
// the window neither creates nor destroys it, so its state survives a reopening. CreateLayout runs
// on every opening and rebuilds the buttons from two state variables:
//   syncing        a live sync runs: 10001 shows "stop.png", 10002, 10004, 10005 and 10006 are
//                  enabled (10006 only until the first core message checks for a selected camera);
//   viewSyncState  0 idle, 1 live sync with the view unlinked, 3 with the view linked; the view
//                  toggle adds 2 modulo 4, so 2 arises only from a toggle while a start is under way
//                  (syncing set, state still 0). 10003 shows "viewport_connect_on.png" in 0 and 1,
//                  "viewport_connect_off.png" in 2 and 3, and is enabled while the state is odd.
// 10007, 10008 and 10009 are always enabled; 10009 starts with "setting.png" at every layout and
// only updateSettingsIcon switches it.
//
// The update check: the first layout of a run starts one check; later layouts start none. The
// dialog reaches the module's check through checkForUpdate of ui_jobs.h: whoever owns the check
// installs it there (installUpdateCheck), and without one the call does nothing.
//
// The operations (converter_dialog_operations.cpp) start and stop the live sync, send the model,
// the scene cameras, the lights and the camera animation, switch the view link, export and open
// the settings; the buttons and the renderer's commands call them. Each one that works on the
// session first checks that the session's document (by its serial) is still the active one, and
// otherwise returns the dialog to idle. While an export owns the session (passActive) they, and
// the core messages, leave the session alone and print a diagnostic line.
//
// Thread rules: the host's main thread, like every dialog.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ge_dialog.h"
#include "host_object.h"
#include "resource_image.h"
#include "ui/status_user_area.h"

namespace Zv {

// The id the dialog is opened and its command registered under.
inline constexpr int32_t converterDialogId = 1055557;

// The status line's strings: idle, connected, and the view link on or off.
inline constexpr int32_t statusIdleString = 10028;
inline constexpr int32_t statusConnectedString = 10029;
inline constexpr int32_t viewLinkedString = 10035;
inline constexpr int32_t viewUnlinkedString = 10036;

// Gadget ids.
inline constexpr int32_t buttonRowGroup = 10000;
inline constexpr int32_t syncButton = 10001;
inline constexpr int32_t sendModelButton = 10002;
inline constexpr int32_t viewLinkButton = 10003;
inline constexpr int32_t sendCamerasButton = 10004;
inline constexpr int32_t sendLightsButton = 10005;
inline constexpr int32_t sendCameraAnimationButton = 10006;
inline constexpr int32_t exportAllButton = 10007;
inline constexpr int32_t exportSelectionButton = 10008;
inline constexpr int32_t settingsButton = 10009;
inline constexpr int32_t statusAreaGadget = 10010;

// The button images the dialog loads.
enum class ButtonImage {
  play, stop, sync, viewConnectOn, viewConnectOff, cameraSync, lightsSync, cameraAnimationSync,
  exportAll, exportSelection, setting, settingUpdate,
};
inline constexpr size_t buttonImageCount = 12;

class ConverterDialog : public cinema::GeDialog {
 public:
  // Loads the twelve button images from the resource folder; one that does not load stays empty.
  ConverterDialog();
  ~ConverterDialog() override;

  // The title, the button row, the status area; starts the update check on the first layout of
  // the run; shows the status of the current state. Always true.
  bool CreateLayout() override;

  // 10009 shows "setting_update.png" while the global session reports an available update, else
  // "setting.png". Called by the update check's main-thread job when its answer arrived.
  void updateSettingsIcon();

  // Shows `which` on button `id`; nothing when the button does not exist (no layout yet) or the
  // image did not load.
  void showImage(int32_t id, ButtonImage which);

  // The buttons: 10001 stops a running sync, or sets `syncing` and starts one; 10002 to 10006 the
  // operations below (10006 only above renderer 2000500099999, else message box 10005); 10007 and
  // 10008 export the document or its selection; 10009 opens the settings modally. True.
  bool Command(int32_t id, const cinema::BaseContainer& msg) override;
  // On 'drcl', 'edmv' and 'tchg': back to idle when another document became active (only when
  // there is something to reset), the view camera again while the view is linked, and 10006
  // enabled while a live sync runs and a camera is selected. Then the host's default handling.
  bool CoreMessage(int32_t id, const cinema::BaseContainer& msg) override;

  // Starts a live sync of the active document: the session, the model (sent only while `syncing`
  // is set), the view camera, and the view linked. False, and back to idle, when any step fails
  // or there is no active document.
  bool startSync();
  // Ends the live sync (no document check). True.
  bool stopSync();
  // Sends the model while `syncing`; reports either way. False when the document check or the
  // send failed (the status then stays busy).
  bool syncModel();
  // While `syncing`: view state 1 <-> 3; linking sends the view camera once. False only when the
  // document check failed.
  bool toggleViewSync();
  // Each sends while `syncing` and reports the count (0 when not syncing). False only when the
  // document check failed.
  bool syncCameras();
  bool syncLights();
  bool syncCameraAnimation();

 private:
  // Declared before the state: the dialog frees the selection and the status area first.
  std::array<cinema::ResourceImage, buttonImageCount> images_;

 public:
  int32_t viewSyncState = 0;
  bool syncing = false;
  ZvStatusUserArea statusArea;
  bool updateCheckDone = false;
  // The selected objects the core messages collect (to find a selected camera).
  std::vector<cinema::HostObject*> selection;

 private:
  void addButton(int32_t id, int32_t layoutFlags, int32_t tooltipString, ButtonImage shown, bool toggle, bool enabled);
  void addButtonRow();
  void showStatus();

  // The operations' helpers (converter_dialog_operations.cpp).
  bool passesDocumentGuard();
  bool failStart(std::unordered_map<std::string, std::string>& parameters);
  void showBusy(int32_t textString);
  void showDone();
  void exportDocument(bool selectedOnly);
  void openSettings();
  void trackSelectedCameras();
};

// The dialog of the run, created by the first call; null when it cannot be created (the next call
// tries again).
ConverterDialog* converterDialog();
// The dialog when one exists; never creates one. For work queued to the main thread, which must not
// bring a dialog back after the module freed it.
ConverterDialog* existingConverterDialog();
// Frees the dialog (the command object's destructor, when the host unloads the module); a later
// converterDialog() makes a new one.
void freeConverterDialog();

// Back to idle: syncing false and view state 0, the idle status (without a host redraw event),
// "play.png" on 10001 and "viewport_connect_on.png" on 10003, 10002 to 10006 disabled, and the
// global session (when there is one) closed.
void resetSyncState(ConverterDialog& dialog);

}  // namespace Zv
