/*
 * Opens the settings dialog modally through a registered driver callback that plays the user, then
 * checks its layout, the bake resolution it sets and the update check its button starts. The
 * fixture points the module-wide session at its own object and undoes every global it touched, so
 * tests stay independent. A dialog exists only inside one open call; what a test wants afterwards
 * has to be copied out by the callback.
 */
#include "ui/setting_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "conversion/textures/texture_files.h"
#include "fake_http_server.h"
#include "ga4_recorder.h"
#include "ge_resource.h"
#include "host_utf8.h"
#include "main_thread_queue.h"
#include "session/sync_session.h"
#include "ui/ui_jobs.h"
#include "ui/update_dialog.h"

namespace Zv {
namespace {

using namespace std::chrono_literals;
using cinema::Gadget;
using cinema::GadgetKind;
using cinema::utf8Of;

// Expected texts come from the same string resources the dialog loads, so the checks hold for
// whatever wording the resources contain.
std::string resourceText(int32_t id) { return utf8Of(cinema::GeLoadString(id)); }

// The settings dialog opened as the main dialog's button opens it: modal, on the stack, with the
// test as its user while it is open.
class SettingDialogTest : public testing::Test {
 protected:
  SettingDialogTest() {
    cinema::g_resource.Init();
    cinema::clearOpenCalls();
    syncSession() = &session;
  }
  // Drivers and the update check go first, while the session and the fake server still exist:
  // members are destroyed only after this body has run.
  ~SettingDialogTest() override {
    cinema::setDialogDriver(SettingDialog::kPluginId, {});
    cinema::setDialogDriver(UpdateDialog::kPluginId, {});
    removeUpdateCheck();
    syncSession() = nullptr;
    conversion::setBakeResolution(1024);  // every run of the host starts with it
  }

  // The driver holds `user` by reference, so it is only good for the duration of this call. The
  // next opening replaces it and the destructor clears it.
  void open(std::function<void(SettingDialog&)> user) {
    cinema::setDialogDriver(SettingDialog::kPluginId,
                            [&](cinema::GeDialog& dialog) { user(static_cast<SettingDialog&>(dialog)); });
    SettingDialog dialog;
    ASSERT_TRUE(dialog.Open(cinema::DialogType::Modal, SettingDialog::kPluginId, -1, -1));
  }

  // Starts from 0, which is none of the five resolutions, so a failed read cannot pass for a valid
  // choice.
  int32_t shownResolution() {
    int32_t shown = 0;
    open([&](SettingDialog& dialog) { EXPECT_TRUE(dialog.GetInt32(SettingDialog::kResolutionComboId, shown)); });
    return shown;
  }

  SyncSession session;
  // Outlives the update check, whose client may still hold a connection to it.
  zv::test::FakeHttpServer updateService;
};

TEST_F(SettingDialogTest, FirstOpeningShows1024AmongTheFiveResolutions) {
  std::vector<std::pair<int32_t, std::string>> entries;
  open([&](SettingDialog& dialog) {
    // Labels are copied out as UTF-8 here because the gadget goes away with the dialog when the
    // opening ends.
    for (const auto& [value, label] : dialog.gadget(SettingDialog::kResolutionComboId)->comboEntries) {
      entries.emplace_back(value, utf8Of(label));
    }
  });
  const std::vector<std::pair<int32_t, std::string>> expected{
      {256, "256"}, {512, "512"}, {1024, "1024"}, {2048, "2048"}, {4096, "4096"}};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(shownResolution(), 1024);
}

TEST_F(SettingDialogTest, ChoosingAResolutionSetsTheBakeResolutionReportsItAndIsShownNextTime) {
  zv::test::Ga4Recorder ga4;
  open([](SettingDialog& dialog) { EXPECT_TRUE(dialog.selectCombo(SettingDialog::kResolutionComboId, 4096)); });

  EXPECT_EQ(conversion::bakeResolution(), 4096);
  const auto events = ga4.events(1);
  // Stops the test unless exactly one event arrived, which also keeps the index 0 below in range.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "P_C4D_setting_mapping_bake_resolution");
  EXPECT_EQ(events[0].params.at("bake_pixel"), "4096");
  // This opening builds a new dialog, so 4096 can only come from the stored bake resolution and
  // not from the earlier dialog's state.
  EXPECT_EQ(shownResolution(), 4096);
}

// With an update known the button row comes first and the resolution row moves up.
TEST_F(SettingDialogTest, HasTheUpdateButtonOnlyWhileAnUpdateIsKnown) {
  struct Case {
    uint8_t updateAvailable;
    size_t groups;
    int32_t resolutionTopBorder;
  };
  // Whichever row is on top has the border of 15: alone, the resolution row has it; below the
  // button row it drops to 5.
  for (const Case c : {Case{0, 1, 15}, Case{1, 2, 5}}) {
    SCOPED_TRACE(int(c.updateAvailable));
    session.updateAvailable = c.updateAvailable;
    open([&](SettingDialog& dialog) {
      EXPECT_EQ(utf8Of(dialog.title()), resourceText(10000) + resourceText(10042));
      const auto& layout = dialog.layout();
      // A failed assertion leaves only this callback, but that is enough to protect the indexing
      // of the layout below.
      ASSERT_EQ(layout.size(), c.groups);
      EXPECT_EQ(dialog.gadget(SettingDialog::kUpdateButtonId) != nullptr, c.updateAvailable != 0);
      if (c.updateAvailable) {
        const Gadget& row = *layout[0];
        EXPECT_EQ(row.id, 10000);
        EXPECT_EQ(row.flags, 0);
        EXPECT_EQ(std::make_pair(row.columns, row.rows), std::make_pair(1, 1));
        EXPECT_EQ(row.border, (std::array<int32_t, 4>{5, 15, 5, 0}));
        EXPECT_EQ(row.spacing, (std::array<int32_t, 2>{3, 3}));
        ASSERT_EQ(row.children.size(), 1u);
        const Gadget& button = *row.children[0];
        EXPECT_EQ(button.kind, GadgetKind::Button);
        EXPECT_EQ(std::make_pair(button.minWidth, button.minHeight), std::make_pair(300, 20));
        EXPECT_EQ(utf8Of(button.title), resourceText(10044));
      }
      // The last group is the resolution row in both cases: index 0 without an update, index 1
      // with one.
      const Gadget& resolutionRow = *layout.back();
      EXPECT_EQ(resolutionRow.id, 10000);
      EXPECT_EQ(std::make_pair(resolutionRow.columns, resolutionRow.rows), std::make_pair(2, 1));
      EXPECT_EQ(resolutionRow.groupFlags, 0);
      EXPECT_EQ(resolutionRow.border, (std::array<int32_t, 4>{5, c.resolutionTopBorder, 5, 5}));
      EXPECT_EQ(resolutionRow.spacing, (std::array<int32_t, 2>{3, 3}));
      ASSERT_EQ(resolutionRow.children.size(), 2u);
      const Gadget& label = *resolutionRow.children[0];
      EXPECT_EQ(label.kind, GadgetKind::StaticText);
      EXPECT_EQ(std::make_tuple(label.flags, label.minWidth, label.minHeight, label.borderStyle),
                std::make_tuple(0, 200, 10, 0));
      EXPECT_EQ(utf8Of(label.title), resourceText(10043));
      const Gadget& combo = *resolutionRow.children[1];
      EXPECT_EQ(combo.kind, GadgetKind::ComboBox);
      EXPECT_EQ(std::make_tuple(combo.id, combo.flags, combo.minWidth, combo.minHeight),
                std::make_tuple(10003, cinema::layoutAlignLeft, 100, 10));
    });
  }
}

// The button asks the update service again, and an offer brings the update dialog back.
TEST_F(SettingDialogTest, UpdateButtonChecksAgainAndAnOfferOpensTheUpdateDialog) {
  updateService.reply("/orbit-api/upgrade/pluginUpdateAvailable",
               {.status = 200, .body = R"({"code":0,"data":{"canUpgrade":true,"latestVersion":"3.1.0.0001"}})"});
  installUpdateCheck({.serviceBase = updateService.url(), .clientId = "0123456789ABCDEF0123456789ABCDEF"});
  // Has to be set before the opening, since the button exists only while an update is known.
  session.updateAvailable = 1;

  open([](SettingDialog& dialog) { EXPECT_TRUE(dialog.click(SettingDialog::kUpdateButtonId)); });
  const auto request = moduleUpdateCheck()->pendingUpdateRequest();
  ASSERT_TRUE(request);
  // The reply arrives away from this thread, so the test first waits for the request and then
  // drains the queue to run the main-thread part. Only after both can the update dialog be the
  // last recorded opening.
  request->wait();
  cinema::GetMainThreadQueue().drain();

  EXPECT_EQ(updateService.requests().size(), 1u);
  const cinema::OpenCall updateDialog{cinema::DialogType::Modal, UpdateDialog::kPluginId, -2, -2, 500, 160, 0};
  EXPECT_EQ(cinema::openCalls().back(), updateDialog);
}

}  // namespace
}  // namespace Zv
