/*
 * Builds the main window, keeps its pictures and status line in step with the dialog's state, and
 * holds the one dialog object. CreateLayout derives the whole window from syncing and
 * viewSyncState; between layouts, showImage and Enable change single buttons. The operations move
 * those two variables on, and resetSyncState takes them and the gadgets back to idle and closes
 * the session. Creating, finding and freeing the dialog share the pointer behind dialogSlot.
 */
#include "ui/converter_dialog.h"

#include <array>
#include <new>
#include <string>

#include "ge_resource.h"
#include "host_text.h"
#include "service_settings.h"
#include "session/sync_session.h"
#include "ui/ui_jobs.h"

namespace Zv {
namespace {

// The same number as commandNameString in plugin_main.h, so the window title starts with the
// command's name.
constexpr int32_t titleString = 10000;

// The files of the ButtonImage values, in their order.
constexpr std::array<const char*, buttonImageCount> imageFiles = {
    "play.png", "stop.png", "sync.png", "viewport_connect_on.png", "viewport_connect_off.png",
    "camera_sync.png", "lights_sync.png", "camera_anime_sync.png", "export_all.png", "export_select.png",
    "setting.png", "setting_update.png",
};

// The separator after the sync button and after the camera animation button.
constexpr int32_t separatorWidth = 5;

// The view stays linked to the editor only in state 3; 2 merely shares its image.
ButtonImage viewLinkImage(int32_t viewSyncState) {
  return viewSyncState >= 2 ? ButtonImage::viewConnectOff : ButtonImage::viewConnectOn;
}

// A toggle adds 2 modulo 4 and so keeps the parity: 1 goes to 3 and back with the button enabled,
// while 0 goes to 2 with it disabled.
bool viewLinkEnabled(int32_t viewSyncState) { return viewSyncState % 2 != 0; }

// Returns a reference so that creating and freeing change the same pointer. Being a raw pointer,
// it destroys nothing at module exit; freeConverterDialog has to run.
ConverterDialog*& dialogSlot() {
  static ConverterDialog* dialog = nullptr;
  return dialog;
}

}  // namespace

ConverterDialog::ConverterDialog() {
  // The index is also the ButtonImage value: settingUpdate is 11 and takes the twelfth name. A new
  // image needs its enum value, its file name at the same position and a higher buttonImageCount;
  // a name left out would leave a null pointer at the end of the array.
  for (size_t i = 0; i < buttonImageCount; ++i) images_[i] = cinema::ResourceImage::load(imageFiles[i]);
}

ConverterDialog::~ConverterDialog() = default;

bool ConverterDialog::CreateLayout() {
  SetTitle(cinema::String(toUtf8String(cinema::GeLoadString(titleString)) + " " + serviceSettings().pluginVersion));
  addButtonRow();
  AddUserArea(statusAreaGadget, cinema::layoutScaleFitH, 0, 15);
  AttachUserArea(statusArea, statusAreaGadget, cinema::userAreaCoreMessages);
  if (!updateCheckDone) {
    checkForUpdate();
    // Set whatever became of the call, so reopening the window does not retry; only a new dialog
    // object checks again.
    updateCheckDone = true;
  }
  showStatus();
  return true;
}

void ConverterDialog::addButtonRow() {
  using enum ButtonImage;
  GroupBegin(buttonRowGroup, cinema::layoutScaleFitH, 0, 1, cinema::String(),
             cinema::groupEqualCols | cinema::groupEqualRows);
  GroupBorderSpace(5, 5, 5, 5);
  GroupSpace(3, 3);
  // 10006 is enabled with the sync here; the first core message narrows it to a selected camera.
  addButton(syncButton, 0, 10015, syncing ? stop : play, false, true);
  AddSeparatorV(separatorWidth);
  addButton(sendModelButton, cinema::layoutAlignLeft, 10018, sync, true, syncing);
  addButton(viewLinkButton, cinema::layoutAlignLeft, 10019, viewLinkImage(viewSyncState), true,
            viewLinkEnabled(viewSyncState));
  addButton(sendCamerasButton, cinema::layoutAlignLeft, 10022, cameraSync, true, syncing);
  addButton(sendLightsButton, cinema::layoutAlignLeft, 10023, lightsSync, true, syncing);
  addButton(sendCameraAnimationButton, cinema::layoutAlignLeft, 10024, cameraAnimationSync, true, syncing);
  AddSeparatorV(separatorWidth);
  addButton(exportAllButton, cinema::layoutAlignLeft, 10025, exportAll, false, true);
  addButton(exportSelectionButton, cinema::layoutAlignLeft, 10026, exportSelection, false, true);
  addButton(settingsButton, cinema::layoutAlignLeft, 10027, setting, true, true);
  GroupEnd();
}

// A bitmap button that acts as a push button, with its tool tip. The image is set even when it
// did not load, so the button is there, only blank.
void ConverterDialog::addButton(int32_t id, int32_t layoutFlags, int32_t tooltipString, ButtonImage shown,
                                bool toggle, bool enabled) {
  cinema::BaseContainer settings;
  settings[cinema::bitmapButtonButton] = cinema::GeData(true);
  settings[cinema::bitmapButtonTooltip] = cinema::GeData(cinema::GeLoadString(tooltipString));
  AddCustomGui(id, cinema::customGuiBitmapButton, cinema::String(), layoutFlags, cinema::sizeFromContent,
               cinema::sizeFromContent, settings);
  if (auto button = bitmapButton(id)) {
    button->SetImage(images_[size_t(shown)]);
    if (toggle) button->SetToggleState(true);
  }
  Enable(id, enabled);
}

void ConverterDialog::showStatus() {
  statusArea.setState(syncing ? statusConnected : statusIdle);
  statusArea.setText(cinema::GeLoadString(syncing ? statusConnectedString : statusIdleString));
  // State 2 reads as unlinked here although viewLinkImage gives it the picture of state 3.
  statusArea.setDetail(cinema::GeLoadString(viewSyncState == 3 ? viewLinkedString : viewUnlinkedString));
}

void ConverterDialog::showImage(int32_t id, ButtonImage which) {
  const cinema::ResourceImage& shown = images_[size_t(which)];
  // Keeps the previous picture rather than blanking the button: without "stop.png", a running sync
  // still shows "play.png".
  if (!shown.loaded()) return;
  if (auto button = bitmapButton(id)) button->SetImage(shown);
}

void ConverterDialog::updateSettingsIcon() {
  const SyncSession* session = syncSession();
  // Without a session this counts as no update, so the plain icon is shown.
  const bool update = session && session->updateAvailable;
  showImage(settingsButton, update ? ButtonImage::settingUpdate : ButtonImage::setting);
}

ConverterDialog* converterDialog() {
  ConverterDialog*& dialog = dialogSlot();
  if (!dialog) dialog = new (std::nothrow) ConverterDialog();
  return dialog;
}

ConverterDialog* existingConverterDialog() { return dialogSlot(); }

void freeConverterDialog() {
  ConverterDialog*& dialog = dialogSlot();
  delete dialog;
  // Lets existingConverterDialog report null to jobs still queued, and makes a second call
  // harmless, since deleting null does nothing.
  dialog = nullptr;
}

// CoreMessage calls this on every watched message while the session's document is not the active
// one, so each step has to bear repetition.
void resetSyncState(ConverterDialog& dialog) {
  dialog.syncing = false;
  // Set before the view button is updated below, which reads it: 0 gives viewConnectOn and
  // disabled. It also makes CoreMessage, which carries on after this call, skip sending the view
  // camera.
  dialog.viewSyncState = 0;
  dialog.statusArea.setState(statusIdle);
  dialog.statusArea.setText(cinema::GeLoadString(statusIdleString));
  dialog.statusArea.setDetail(cinema::GeLoadString(viewUnlinkedString));
  dialog.showImage(syncButton, ButtonImage::play);
  dialog.showImage(viewLinkButton, viewLinkImage(dialog.viewSyncState));
  dialog.Enable(viewLinkButton, viewLinkEnabled(dialog.viewSyncState));
  // The sync, export and settings buttons are left out, so a new start remains possible from idle.
  for (const int32_t id : {sendModelButton, sendCamerasButton, sendLightsButton, sendCameraAnimationButton}) {
    dialog.Enable(id, false);
  }
  if (SyncSession* session = syncSession()) session->closeSession();
}

}  // namespace Zv
