// The renderer's dialog commands end to end: datagrams on 127.0.0.1 reach the command server, whose
// handlers run the main dialog's operations on the main thread (played here by the test thread
// pumping the queue) in a live sync against the renderer stand-in running as a real process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/cmd_handler.h"
#include "commands/dialog_commands.h"
#include "commands/main_thread_call.h"
#include "conversion/document_builder.h"
#include "document_list.h"
#include "ge_resource.h"
#include "host_camera.h"
#include "live_renderer.h"
#include "main_thread_queue.h"
#include "session/session_tag.h"
#include "session/sync_session.h"
#include "udp_sender.h"
#include "ui/converter_dialog.h"
#include "ui/ui_jobs.h"

namespace Zv {
namespace {

using nlohmann::json;

class RendererDialogCommandsTest : public zv::test::LiveRendererTest {
 protected:
  RendererDialogCommandsTest() {
    cinema::g_resource.Init();
    clearModuleEnd();
    cinema::clearOpenCalls();
    syncSession() = &session_;
    buildDocument();
    EXPECT_TRUE(registerDialogCommands(server_));
    // Commands run in arrival order, so this one's run tells that every command before it ran.
    server_.registerCommand("Mark", makeDccFuncWrapper(NoArgHandler([this] {
                              runOnMainThread([this] { ++marks_; }, true, server_.stopToken());
                            })));
    EXPECT_TRUE(server_.start(0));
  }
  ~RendererDialogCommandsTest() override {
    server_.stop();
    cinema::GetMainThreadQueue().drain();
    clearModuleEnd();
    freeConverterDialog();
    session_.closeSession();
    syncSession() = nullptr;
    cinema::documentList().clear();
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

  // Sends `command` and plays the host's main loop until it has run.
  void run(const std::string& command) {
    udp_.send(server_.port(), command);
    udp_.send(server_.port(), "Mark");
    const int wanted = ++sent_;
    ASSERT_TRUE(cinema::GetMainThreadQueue().runUntil([&] { return marks_ == wanted; },
                                                       std::chrono::steady_clock::now() + std::chrono::seconds(30)))
        << command;
  }

  SyncSession session_;
  CmdHandler server_{true};
  zv::test::UdpSender udp_;
  int marks_ = 0;  // main thread only
  int sent_ = 0;
};

TEST_F(RendererDialogCommandsTest, TheCommandsDriveTheMainDialogThroughALiveSync) {
  install();
  ASSERT_EQ(existingConverterDialog(), nullptr);

  run("StartSync");
  ConverterDialog* dialog = existingConverterDialog();
  ASSERT_NE(dialog, nullptr) << "the command opens the dialog";
  EXPECT_TRUE(dialog->IsOpen());
  EXPECT_TRUE(dialog->syncing);
  EXPECT_EQ(dialog->viewSyncState, 3);
  EXPECT_EQ(dialog->gadget(syncButton)->image, "stop.png");
  EXPECT_EQ(finishedSync(0).value("outcome", ""), "complete") << "the start sends the model, as the button does";

  run("SyncCamera");
  EXPECT_EQ(dialog->viewSyncState, 1) << "the view unlinked";
  run("SyncCamera");
  EXPECT_EQ(dialog->viewSyncState, 3) << "the view linked again";
  EXPECT_EQ(notifications(5, 2).size(), 2u) << "the view camera at the start and on linking";

  run("SyncLight");
  EXPECT_EQ(notifications(14, 1).size(), 1u) << "the lights";
  run("SyncScene");
  EXPECT_EQ(notifications(4, 1).size(), 1u) << "the scene cameras";
  EXPECT_TRUE(dialog->syncing);

  run("StopSync");
  EXPECT_FALSE(dialog->syncing);
  EXPECT_EQ(dialog->viewSyncState, 0);
  EXPECT_EQ(session_.connector, nullptr);
  EXPECT_EQ(dialog->gadget(syncButton)->image, "play.png");

  EXPECT_EQ(existingConverterDialog(), dialog) << "one dialog for every command";
  const cinema::OpenCall opened{cinema::DialogType::Async, converterDialogId, -1, -1, 0, 0, 0};
  EXPECT_EQ(cinema::openCalls(), std::vector<cinema::OpenCall>(6, opened));
}

TEST_F(RendererDialogCommandsTest, ACommandAfterTheModuleEndBeganMakesNoDialog) {
  beginModuleEnd();
  for (const char* command : {"StartSync", "SyncCamera", "SyncLight", "SyncScene", "StopSync"}) {
    run(command);
    EXPECT_EQ(existingConverterDialog(), nullptr) << command;
  }
  EXPECT_TRUE(cinema::openCalls().empty());
  EXPECT_EQ(session_.connector, nullptr);
}

}  // namespace
}  // namespace Zv
