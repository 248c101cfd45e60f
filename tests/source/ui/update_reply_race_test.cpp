// Replies of the update service handled on the check's worker while the main thread opens and
// closes the dialogs, sends GA4 events and runs the replies' jobs, for ThreadSanitizer: the
// worker only posts jobs and reports, and every dialog is touched on the main thread alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analytics_api.h"
#include "fake_http_server.h"
#include "ga4_recorder.h"
#include "ge_resource.h"
#include "main_thread_queue.h"
#include "session/sync_session.h"
#include "ui/converter_dialog.h"
#include "ui/setting_dialog.h"
#include "ui/ui_jobs.h"
#include "ui/update_dialog.h"

namespace Zv {
namespace {

constexpr int kReplies = 50;

TEST(UpdateReplyRace, FiftyRepliesWhileTheDialogsOpenAndClose) {
  cinema::MainThreadQueue& queue = cinema::GetMainThreadQueue();
  cinema::g_resource.Init();
  cinema::clearOpenCalls();
  clearModuleEnd();
  SyncSession session;
  syncSession() = &session;
  zv::test::Ga4Recorder ga4;
  zv::test::FakeHttpServer server;
  server.reply("/orbit-api/upgrade/pluginUpdateAvailable",
               {.status = 200, .body = R"({"code":0,"data":{"canUpgrade":true,"latestVersion":"3.1.0.0001"}})"});
  // The main dialog's first layout, before a check is installed, starts none of its own.
  ConverterDialog* dialog = converterDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->Open(cinema::DialogType::Async, converterDialogId, -1, -1);
  dialog->Close();
  installUpdateCheck({.serviceBase = server.url(), .clientId = "0123456789ABCDEF0123456789ABCDEF"});

  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (int i = 0; i < kReplies; ++i) {
    checkForUpdate();
    requests.push_back(moduleUpdateCheck()->pendingUpdateRequest());
    dialog->Open(cinema::DialogType::Async, converterDialogId, -1, -1);
    SettingDialog settings;
    settings.Open(cinema::DialogType::Modal, SettingDialog::kPluginId, -1, -1);
    sendGaEventNoParams("P_C4D_race_probe", false);
    queue.drain();
    dialog->Close();
  }
  for (const auto& request : requests) request->wait();
  queue.drain();

  size_t updateDialogs = 0;
  for (const cinema::OpenCall& call : cinema::openCalls()) {
    updateDialogs += call.type == cinema::DialogType::Modal && call.pluginId == UpdateDialog::kPluginId;
  }
  EXPECT_EQ(updateDialogs, static_cast<size_t>(kReplies));
  EXPECT_EQ(session.updateAvailable, 1);

  beginModuleEnd();
  removeUpdateCheck();
  freeConverterDialog();
  syncSession() = nullptr;
  clearModuleEnd();
}

}  // namespace
}  // namespace Zv
