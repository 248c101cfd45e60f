/*
 * Lays out the settings dialog and carries a picked bake resolution over to the texture
 * conversion. CreateLayout decides from the session's state whether the update row exists,
 * InitValues then selects the current resolution, and Command hands the two active gadgets on to
 * checkForUpdate or chooseResolution. A combo entry's id is the pixel count itself, so one number
 * travels from the list to the setter.
 */
#include "ui/setting_dialog.h"

#include <algorithm>
#include <string>

#include "analytics_api.h"
#include "conversion/textures/texture_files.h"
#include "ge_resource.h"
#include "host_text.h"
#include "session/sync_session.h"
#include "ui/ui_jobs.h"

namespace Zv {
namespace {

constexpr int32_t kTitleString = 10000;
constexpr int32_t kSettingsTitleString = 10042;
constexpr int32_t kResolutionLabelString = 10043;
constexpr int32_t kUpdateButtonString = 10044;

// The session's last answer of the update check (written on the main thread by its job).
bool updateKnown() {
  // Without a session the answer is false, and the update row is left out.
  const SyncSession* session = syncSession();
  return session && session->updateAvailable;
}

}  // namespace

bool SettingDialog::CreateLayout() {
  if (!GeDialog::CreateLayout()) return false;
  SetTitle(cinema::String(toUtf8String(cinema::GeLoadString(kTitleString)) +
                          toUtf8String(cinema::GeLoadString(kSettingsTitleString))));
  int32_t topBorder = 15;
  // Read once per layout: an answer that arrives later adds no button to a dialog already laid
  // out.
  if (updateKnown()) {
    addUpdateButtonGroup();
    topBorder = 5;  // the button row above already keeps the distance to the title
  }
  addResolutionGroup(topBorder);
  return true;
}

void SettingDialog::addUpdateButtonGroup() {
  GroupBegin(kGroupId, 0, 1, 1, cinema::String(), 0);
  GroupBorderSpace(5, 15, 5, 0);
  GroupSpace(3, 3);
  AddButton(kUpdateButtonId, 0, 300, 20, cinema::GeLoadString(kUpdateButtonString));
  GroupEnd();
}

void SettingDialog::addResolutionGroup(int32_t topBorder) {
  GroupBegin(kGroupId, 0, 2, 1, cinema::String(), 0);
  GroupBorderSpace(5, topBorder, 5, 5);
  GroupSpace(3, 3);
  AddStaticText(kResolutionLabelId, 0, 200, 10, cinema::GeLoadString(kResolutionLabelString), 0);
  AddComboBox(kResolutionComboId, cinema::layoutAlignLeft, 100, 10);
  for (const int32_t pixels : kResolutions) {
    // With the pixel count as id, reading the combo yields 1024 for the third entry, not its
    // position 2.
    AddChild(kResolutionComboId, pixels, cinema::String(std::to_string(pixels)));
  }
  GroupEnd();
}

bool SettingDialog::InitValues() {
  SetInt32(kResolutionComboId, conversion::bakeResolution());
  return GeDialog::InitValues();
}

bool SettingDialog::Command(int32_t id, const cinema::BaseContainer& msg) {
  if (id == kUpdateButtonId) checkForUpdate();
  if (id == kResolutionComboId) chooseResolution();
  return GeDialog::Command(id, msg);
}

// The bake allocates a square of this edge length, so only the combo's own entries are taken.
void SettingDialog::chooseResolution() {
  int32_t pixels = 0;
  if (!GetInt32(kResolutionComboId, pixels)) return;
  // An unlisted value such as 300 ends here, before both the setter and the event.
  if (std::find(kResolutions.begin(), kResolutions.end(), pixels) == kResolutions.end()) return;
  conversion::setBakeResolution(pixels);
  sendGaEvent("P_C4D_setting_mapping_bake_resolution", {{"bake_pixel", std::to_string(pixels)}}, false);
}

}  // namespace Zv
