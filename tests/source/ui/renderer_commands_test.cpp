// The renderer's commands end to end: datagrams on 127.0.0.1 reach the command server, whose
// handlers run the main dialog's operations on the main thread (played here by the test thread
// pumping the queue) in a live sync against the renderer stand-in running as a real process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog_command_fixture.h"
#include "document_list.h"
#include "ge_dialog.h"
#include "ge_resource.h"
#include "host_events.h"
#include "host_utf8.h"
#include "ui/converter_dialog.h"

namespace Zv {
namespace {

using nlohmann::json;

using RendererDialogCommandsTest = DialogCommandFixture;

// "StartSync" with no live sync running attaches the renderer and links the view but sends no
// model; the button 10002 sends it. During a live sync "StartSync" starts again, with the model.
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
  EXPECT_EQ(notifications(5, 1).size(), 1u) << "the view camera";
  // The renderer takes one connection at a time: a model sent before the view camera is recorded.
  const json started = record();
  EXPECT_EQ(started.value("attach", json::array()).size(), 1u);
  EXPECT_EQ(started.value("syncs", json::array()), json::array()) << "no data phase";

  ASSERT_TRUE(dialog->click(sendModelButton));
  EXPECT_EQ(finishedSync(0).value("outcome", ""), "complete") << "the button sends the model";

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

  run("StartSync");
  EXPECT_EQ(finishedSync(1).value("outcome", ""), "complete") << "the start during a live sync sends the model";
  EXPECT_TRUE(dialog->syncing);

  run("StopSync");
  EXPECT_FALSE(dialog->syncing);
  EXPECT_EQ(dialog->viewSyncState, 0);
  EXPECT_EQ(session_.connector, nullptr);
  EXPECT_EQ(dialog->gadget(syncButton)->image, "play.png");

  EXPECT_EQ(existingConverterDialog(), dialog) << "one dialog for every command";
  const cinema::OpenCall opened{cinema::DialogType::Async, converterDialogId, -1, -1, 0, 0, 0};
  EXPECT_EQ(cinema::openCalls(), std::vector<cinema::OpenCall>(7, opened));
}

// After a stop, a command on the same document still ends in the done status; once another
// document is active, the next core message resets the dialog, idle as it looks.
TEST_F(RendererDialogCommandsTest, AnotherActiveDocumentResetsTheStoppedDialogAtTheNextCoreMessage) {
  install();
  run("StartSync");
  run("StopSync");
  run("SyncLight");
  ConverterDialog* dialog = existingConverterDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->statusArea.state(), 1) << "green";

  cinema::SetActiveDocument(cinema::InsertBaseDocument(std::make_unique<cinema::BaseDocument>()));
  cinema::broadcastCoreMessage(cinema::coreEditorMoved);
  EXPECT_EQ(dialog->statusArea.state(), 0) << "grey";
  EXPECT_EQ(cinema::utf8Of(dialog->statusArea.text()), cinema::utf8Of(cinema::GeLoadString(10028)));
}

// The renderer's "OpenScene" loads any file that is there; the main dialog stays closed.
TEST_F(RendererDialogCommandsTest, OpenSceneLoadsTheFileWithoutOpeningTheDialog) {
  const std::string model = dir_.write("model.x3d", "model");
  run("OpenScene:" + model);
  const cinema::BaseDocument* active = cinema::GetActiveDocument();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(cinema::utf8Of(active->GetDocumentName().GetString()), "model.x3d");
  EXPECT_EQ(existingConverterDialog(), nullptr);
  EXPECT_TRUE(cinema::openCalls().empty());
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
