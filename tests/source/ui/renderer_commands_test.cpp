// The renderer's dialog commands end to end: datagrams on 127.0.0.1 reach the command server, whose
// handlers run the main dialog's operations on the main thread (played here by the test thread
// pumping the queue) in a live sync against the renderer stand-in running as a real process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dialog_command_fixture.h"
#include "ui/converter_dialog.h"

namespace Zv {
namespace {

using nlohmann::json;

using RendererDialogCommandsTest = DialogCommandFixture;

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
