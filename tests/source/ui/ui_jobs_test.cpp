#include "ui/ui_jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fake_http_server.h"
#include "ga4_recorder.h"
#include "ge_resource.h"
#include "host_events.h"
#include "main_thread_queue.h"
#include "session/sync_session.h"
#include "ui/converter_dialog.h"
#include "ui/update_dialog.h"

namespace Zv {
namespace {

const UpdatePages kPages{.download = "https://default.example/download", .releaseNotes = "https://default.example/notes"};
const std::string kOffer =
    R"({"code":0,"data":{"canUpgrade":true,"latestVersion":"3.1.0.0001","address":"https://zo.example/download/3.1"}})";

// The main dialog open, the session in place and the module's update check pointed at a local
// update service, as after the plug-in's start; the test plays the host's main loop.
class UiJobsTest : public testing::Test {
 protected:
  UiJobsTest() {
    cinema::g_resource.Init();
    cinema::clearOpenCalls();
    cinema::clearOpenedUrls();
    clearModuleEnd();
    syncSession() = &session;
    // Opened before a check is installed, so that its first layout starts none of its own.
    dialog = converterDialog();
    dialog->Open(cinema::DialogType::Async, converterDialogId, -1, -1);
    installUpdateCheck({.serviceBase = server.url(), .clientId = "0123456789ABCDEF0123456789ABCDEF", .defaultPages = kPages});
  }
  ~UiJobsTest() override {
    // As the plug-in's end does it; the jobs still queued then leave nothing for the next test.
    beginModuleEnd();
    removeUpdateCheck();
    cinema::GetMainThreadQueue().drain();
    cinema::setDialogDriver(UpdateDialog::kPluginId, {});
    if (ConverterDialog* existing = existingConverterDialog()) existing->Close();
    freeConverterDialog();
    syncSession() = nullptr;
    clearModuleEnd();
  }

  // One check whose reply `body` has been handled on the check's worker: its jobs are queued.
  void checkAnswered(const std::string& body) {
    server.reply("/orbit-api/upgrade/pluginUpdateAvailable", {.status = 200, .body = body});
    checkForUpdate();
    const auto request = moduleUpdateCheck()->pendingUpdateRequest();
    ASSERT_TRUE(request);
    request->wait();
  }

  std::string settingsImage() const { return dialog->gadget(settingsButton)->image; }

  static size_t updateDialogsShown() {
    size_t shown = 0;
    for (const cinema::OpenCall& call : cinema::openCalls()) {
      shown += call.type == cinema::DialogType::Modal && call.pluginId == UpdateDialog::kPluginId;
    }
    return shown;
  }

  zv::test::FakeHttpServer server;
  SyncSession session;
  ConverterDialog* dialog = nullptr;
};

TEST_F(UiJobsTest, AnOfferSwitchesTheIconAndShowsTheUpdateDialogOnTheMainThread) {
  zv::test::Ga4Recorder ga4;
  cinema::setDialogDriver(UpdateDialog::kPluginId, [](cinema::GeDialog& shown) { shown.click(UpdateDialog::kDownloadId); });
  checkAnswered(kOffer);
  // The worker only posted: nothing of the user interface changed yet.
  EXPECT_EQ(settingsImage(), "setting.png");
  EXPECT_EQ(updateDialogsShown(), 0u);

  cinema::GetMainThreadQueue().drain();
  EXPECT_EQ(settingsImage(), "setting_update.png");
  EXPECT_EQ(session.updateAvailable, 1);
  EXPECT_EQ(updateDialogsShown(), 1u);
  EXPECT_EQ(cinema::openedUrls(), std::vector<std::string>{"https://zo.example/download/3.1"});
  const auto events = ga4.events(3);
  EXPECT_EQ(zv::test::namesOf(events), (std::vector<std::string>{"P_C4D_update", "P_C4D_update_download", "S_management"}));
  EXPECT_EQ(events[0].params.at("latest_version"), "3.1.0.0001");
}

TEST_F(UiJobsTest, ALaterRefusalShowsThePlainIconAgainAndNoDialog) {
  checkAnswered(kOffer);
  cinema::GetMainThreadQueue().drain();
  checkAnswered(R"({"code":0,"data":{"canUpgrade":false}})");
  cinema::GetMainThreadQueue().drain();

  EXPECT_EQ(settingsImage(), "setting.png");
  EXPECT_EQ(session.updateAvailable, 0);
  EXPECT_EQ(updateDialogsShown(), 1u);
}

// A reply may name any address; the dialog's buttons open only web pages.
TEST_F(UiJobsTest, AnOfferNamingALocalFileOrACustomSchemeOpensTheDefaultPages) {
  const char* bodies[] = {
      R"({"code":0,"data":{"canUpgrade":true,"address":"file:///etc/passwd","updateLogUrl":"zvbridge-update://notes"}})",
      R"({"code":0,"data":{"canUpgrade":true,"address":"C:\\Windows\\System32\\calc.exe","updateLogUrl":"file://server/share/notes.html"}})",
  };
  cinema::setDialogDriver(UpdateDialog::kPluginId, [](cinema::GeDialog& shown) {
    shown.click(UpdateDialog::kReleaseNotesId);
    shown.click(UpdateDialog::kDownloadId);
  });
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    cinema::clearOpenedUrls();
    checkAnswered(body);
    cinema::GetMainThreadQueue().drain();
    EXPECT_EQ(cinema::openedUrls(), (std::vector<std::string>{kPages.releaseNotes, kPages.download}));
  }
}

TEST_F(UiJobsTest, JobsDoNothingOnceTheModuleEndHasBegun) {
  checkAnswered(kOffer);
  ASSERT_EQ(cinema::GetMainThreadQueue().pending(), 2u);  // the icon and the dialog
  beginModuleEnd();
  cinema::GetMainThreadQueue().drain();

  EXPECT_EQ(settingsImage(), "setting.png");
  EXPECT_EQ(session.updateAvailable, 0);
  EXPECT_EQ(updateDialogsShown(), 0u);
  EXPECT_EQ(existingConverterDialog(), dialog);

  // Nothing is posted or sent from now on.
  const auto lastRequest = moduleUpdateCheck()->pendingUpdateRequest();
  std::thread([] {
    queueSettingsIconRefresh();
    queueUpdateDialog(UpdateReply{.canUpgrade = true, .latestVersion = "3.1.0.0001"}, kPages);
  }).join();
  checkForUpdate();
  EXPECT_EQ(cinema::GetMainThreadQueue().pending(), 0u);
  EXPECT_EQ(moduleUpdateCheck()->pendingUpdateRequest(), lastRequest);
  EXPECT_EQ(server.requests().size(), 1u);
}

// A job never brings back a main dialog the host has freed.
TEST_F(UiJobsTest, TheIconJobReachesOnlyAnExistingMainDialog) {
  dialog->Close();
  freeConverterDialog();
  checkAnswered(kOffer);
  cinema::GetMainThreadQueue().drain();

  EXPECT_EQ(existingConverterDialog(), nullptr);
  EXPECT_EQ(session.updateAvailable, 1);
  EXPECT_EQ(updateDialogsShown(), 1u);
}

}  // namespace
}  // namespace Zv
