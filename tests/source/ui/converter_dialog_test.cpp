#include "ui/converter_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "fake_http_server.h"
#include "ge_resource.h"
#include "host_events.h"
#include "host_utf8.h"
#include "main_thread_queue.h"
#include "session/sync_session.h"
#include "sync_connector.h"
#include "ui/ui_jobs.h"

namespace Zv {
namespace {

using namespace std::chrono_literals;
using cinema::Gadget;
using cinema::GadgetKind;
using cinema::utf8Of;

// The button row as laid out in every state: id, layout flags, tool-tip string, toggle state, and
// the image of a button whose image does not follow the state (nullptr for 10001 and 10003).
struct ButtonRow {
  int32_t id;
  int32_t flags;
  int32_t tooltip;
  bool toggle;
  const char* fixedImage;
};
// In the order of the layout, which the layout test relies on when it walks the row's children.
constexpr std::array<ButtonRow, 9> buttonRows{{
    {10001, 0, 10015, false, nullptr},
    {10002, 8, 10018, true, "sync.png"},
    {10003, 8, 10019, true, nullptr},
    {10004, 8, 10022, true, "camera_sync.png"},
    {10005, 8, 10023, true, "lights_sync.png"},
    {10006, 8, 10024, true, "camera_anime_sync.png"},
    {10007, 8, 10025, false, "export_all.png"},
    {10008, 8, 10026, false, "export_select.png"},
    {10009, 8, 10027, true, "setting.png"},
}};

// What a dialog in one state shows when it opens.
struct StateCase {
  const char* name;
  // This and viewSyncState are put into the dialog before it opens; the fields after them are what
  // it must then show.
  bool syncing;
  int32_t viewSyncState;
  const char* syncImage;      // 10001
  const char* viewLinkImage;  // 10003
  // Kept apart from syncing because the view link button is disabled in state 2 even though a sync
  // is running.
  bool viewLinkEnabled;
  int32_t statusState;
  int32_t statusText;
  int32_t statusDetail;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// Has a name of its own because the reset tests also compare against it.
constexpr StateCase idle{"Idle", false, 0, "play.png", "viewport_connect_on.png", false, 0, 10028, 10036};
constexpr StateCase stateCases[] = {
    idle,
    {"SyncingWithTheViewLinked", true, 3, "stop.png", "viewport_connect_off.png", true, 1, 10029, 10035},
    {"SyncingWithTheViewUnlinked", true, 1, "stop.png", "viewport_connect_on.png", true, 1, 10029, 10036},
    // Toggled while the start was under way: shown as linked, yet nothing treats it as linked.
    {"SyncingInStateTwo", true, 2, "stop.png", "viewport_connect_off.png", false, 1, 10029, 10036},
};

// Expected texts come from the loaded resource, so rewording a string breaks no test. Two missing
// strings could still compare equal, hence the separate checks for empty ones.
std::string text(int32_t id) { return utf8Of(cinema::GeLoadString(id)); }

class ConverterDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cinema::g_resource.Init());
    clearModuleEnd();
    syncSession() = &session;
    dialog = converterDialog();
    ASSERT_NE(dialog, nullptr);
  }
  // The order matters: the update check goes first, then jobs still queued run while the dialog
  // and the session exist, and only then is the dialog freed. The session pointer is cleared last,
  // before the member it points to is destroyed.
  void TearDown() override {
    removeUpdateCheck();
    cinema::GetMainThreadQueue().drain();
    freeConverterDialog();
    syncSession() = nullptr;
  }

  // A failed ASSERT leaves only this helper, and the test body carries on.
  void open() { ASSERT_TRUE(dialog->Open(cinema::DialogType::Async, converterDialogId, -1, -1)); }

  // An unknown id is recorded as a failure and answered with an empty gadget, so the caller's
  // remaining checks run without a null reference.
  const Gadget& gadget(int32_t id) const {
    const Gadget* found = dialog->gadget(id);
    EXPECT_NE(found, nullptr) << id;
    static const Gadget missing;
    return found ? *found : missing;
  }

  // Images, enabled states and the status line of `state`.
  void expectShows(const StateCase& state) {
    for (const ButtonRow& row : buttonRows) {
      const Gadget& button = gadget(row.id);
      // Without a fixed image the button is 10001 or 10003, and the state supplies the image.
      const char* image = row.fixedImage ? row.fixedImage : row.id == 10001 ? state.syncImage : state.viewLinkImage;
      EXPECT_EQ(button.image, image) << row.id;
      // True for 10002, 10004, 10005 and 10006. In state 2 with syncing set, these four are
      // enabled while 10003 is not; 10001 and 10007 to 10009 are enabled in every state.
      const bool followsSync = row.id >= 10002 && row.id <= 10006 && row.id != 10003;
      const bool enabled = row.id == 10003 ? state.viewLinkEnabled : followsSync ? state.syncing : true;
      EXPECT_EQ(button.enabled, enabled) << row.id;
    }
    EXPECT_EQ(dialog->statusArea.state(), state.statusState);
    EXPECT_EQ(utf8Of(dialog->statusArea.text()), text(state.statusText));
    EXPECT_EQ(utf8Of(dialog->statusArea.detail()), text(state.statusDetail));
  }

  SyncSession session;
  // Not owned here: freeConverterDialog ends its life, and this pointer dangles from then on.
  ConverterDialog* dialog = nullptr;
};

TEST_F(ConverterDialogTest, LaysOutTheButtonRowAboveTheStatusArea) {
  open();
  EXPECT_EQ(utf8Of(dialog->title()), text(10000) + " 3.0.0.0020");
  EXPECT_FALSE(text(10000).empty());
  ASSERT_EQ(dialog->layout().size(), 2u);

  const Gadget& row = *dialog->layout()[0];
  EXPECT_EQ(row.id, 10000);
  EXPECT_EQ(row.kind, GadgetKind::Group);
  EXPECT_EQ(row.flags, cinema::layoutScaleFitH);
  EXPECT_EQ(row.columns, 0);
  EXPECT_EQ(row.rows, 1);
  EXPECT_EQ(utf8Of(row.title), "");
  EXPECT_EQ(row.groupFlags, 3);
  EXPECT_EQ(row.border, (std::array<int32_t, 4>{5, 5, 5, 5}));
  EXPECT_EQ(row.spacing, (std::array<int32_t, 2>{3, 3}));

  // The buttons in id order, with a separator after 10001 and after 10006.
  ASSERT_EQ(row.children.size(), 11u);
  // Runs over buttons and separators together: 10001 is child 0, its separator 1, 10002 is 2,
  // 10006 is 6, the second separator 7 and 10009 is 10, which makes the 11 children.
  size_t next = 0;
  for (const ButtonRow& expected : buttonRows) {
    const Gadget& button = *row.children[next++];
    EXPECT_EQ(button.id, expected.id);
    EXPECT_EQ(button.kind, GadgetKind::CustomGui) << expected.id;
    EXPECT_EQ(button.customGuiId, 1000479) << expected.id;
    EXPECT_EQ(utf8Of(button.title), "") << expected.id;
    EXPECT_EQ(button.flags, expected.flags) << expected.id;
    EXPECT_EQ(button.minWidth, 0x80000) << expected.id;
    EXPECT_EQ(button.minHeight, 0x80000) << expected.id;
    EXPECT_EQ(button.settings.at(cinema::fourCc("butt")).GetInt32(), 1) << expected.id;
    EXPECT_EQ(utf8Of(button.settings.at(cinema::fourCc("ttip")).GetString()), text(expected.tooltip)) << expected.id;
    EXPECT_FALSE(text(expected.tooltip).empty()) << expected.tooltip;
    EXPECT_EQ(button.toggle, expected.toggle) << expected.id;
    if (expected.id == 10001 || expected.id == 10006) {
      const Gadget& separator = *row.children[next++];
      EXPECT_EQ(separator.kind, GadgetKind::SeparatorV) << "after " << expected.id;
      EXPECT_EQ(separator.minWidth, 5) << "after " << expected.id;
    }
  }

  const Gadget& status = *dialog->layout()[1];
  EXPECT_EQ(status.id, 10010);
  EXPECT_EQ(status.kind, GadgetKind::UserArea);
  EXPECT_EQ(status.flags, cinema::layoutScaleFitH);
  EXPECT_EQ(status.minWidth, 0);
  EXPECT_EQ(status.minHeight, 15);
  // The same object by address, so reading dialog->statusArea elsewhere in these tests reads the
  // area that is in the layout.
  EXPECT_EQ(status.userArea, &dialog->statusArea);
  EXPECT_EQ(status.userAreaFlags, 4);
}

// GoogleTest does not allow TEST_F and TEST_P in one suite, so the parameterised test needs its
// own class.
class ConverterDialogStates : public ConverterDialogTest, public testing::WithParamInterface<StateCase> {};

TEST_P(ConverterDialogStates, OpensShowingTheState) {
  dialog->syncing = GetParam().syncing;
  dialog->viewSyncState = GetParam().viewSyncState;
  open();
  expectShows(GetParam());
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(States, ConverterDialogStates, testing::ValuesIn(stateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConverterDialogTest, ResetSyncStateReturnsALiveSyncToIdleAndClosesTheSession) {
  dialog->syncing = true;
  dialog->viewSyncState = 3;
  open();
  // Gives the session something to close; otherwise the null check below would hold without any
  // reset.
  session.connector = createConnector();
  // Taken after opening, so an equal count at the end means the reset itself asked for no host
  // redraw event.
  const int32_t events = cinema::eventAddCount();

  resetSyncState(*dialog);

  EXPECT_FALSE(dialog->syncing);
  EXPECT_EQ(dialog->viewSyncState, 0);
  expectShows(idle);
  EXPECT_EQ(session.connector, nullptr);
  EXPECT_EQ(cinema::eventAddCount(), events);
}

TEST_F(ConverterDialogTest, ResetSyncStateNeedsNeitherALayoutNorASession) {
  dialog->syncing = true;
  dialog->viewSyncState = 3;
  syncSession() = nullptr;

  resetSyncState(*dialog);

  EXPECT_FALSE(dialog->syncing);
  EXPECT_EQ(dialog->viewSyncState, 0);
  // The reset changed the fields without building a layout; the later open then shows idle from
  // those fields.
  EXPECT_EQ(dialog->gadget(10001), nullptr);
  open();
  expectShows(idle);
}

TEST_F(ConverterDialogTest, UpdateSettingsIconFollowsTheSessionsUpdateFlag) {
  open();
  struct Step {
    bool haveSession;
    uint8_t updateAvailable;
    const char* image;
  };
  // The third step brings the update image back, so the last one shows that a missing session
  // alone restores the plain icon, although the flag is still 1.
  for (const Step step : {Step{true, 1, "setting_update.png"}, Step{true, 0, "setting.png"},
                          Step{true, 1, "setting_update.png"}, Step{false, 1, "setting.png"}}) {
    session.updateAvailable = step.updateAvailable;
    syncSession() = step.haveSession ? &session : nullptr;
    dialog->updateSettingsIcon();
    EXPECT_EQ(gadget(10009).image, step.image) << step.haveSession << int(step.updateAvailable);
  }
}

TEST_F(ConverterDialogTest, OnlyTheFirstLayoutOfTheRunChecksForAnUpdate) {
  zv::test::FakeHttpServer server(zv::test::FakeHttpServer::Scheme::https);
  const std::string path = "/orbit-api/upgrade/pluginUpdateAvailable";
  // Set before the dialog opens, because the first layout sends the request.
  server.reply(path, {.status = 200, .body = R"({"code":0,"data":{"canUpgrade":true,"latestVersion":"3.1.0.0001"}})"});
  installUpdateCheck({.serviceBase = server.url(),
                      .clientId = "0123456789ABCDEF0123456789ABCDEF",
                      .updateTag = "S24",
                      .pluginVersion = "3.0.0.0020",
                      .defaultPages = {.download = "https://default.example/download",
                                       .releaseNotes = "https://default.example/notes"},
                      .timeout = 2000ms,
                      .caFile = server.caFile()});

  open();
  const auto request = moduleUpdateCheck()->pendingUpdateRequest();
  ASSERT_TRUE(request);
  // The answer has to be in before the queue is drained, since its jobs change the dialog only
  // when the main thread runs them.
  request->wait();
  cinema::GetMainThreadQueue().drain();  // the answer's jobs: the settings icon, the update dialog
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, path);
  EXPECT_TRUE(dialog->updateCheckDone);
  EXPECT_EQ(gadget(10009).image, "setting_update.png");

  dialog->Close();
  open();
  // The second layout left the first request in place, and the server has still seen just one.
  EXPECT_EQ(moduleUpdateCheck()->pendingUpdateRequest(), request);
  EXPECT_EQ(server.requests().size(), 1u);
  // The button starts plain at every layout, until the next answer.
  EXPECT_EQ(gadget(10009).image, "setting.png");
  removeUpdateCheck();  // its connection closes before the server stops
}

TEST_F(ConverterDialogTest, IsOneDialogUntilFreed) {
  EXPECT_EQ(converterDialog(), dialog);
  EXPECT_EQ(existingConverterDialog(), dialog);
  // Both flags are set so that their defaults below prove a new dialog; its address would not, as
  // memory can be reused.
  dialog->syncing = true;
  dialog->updateCheckDone = true;
  freeConverterDialog();
  EXPECT_EQ(existingConverterDialog(), nullptr);

  dialog = converterDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->syncing);
  EXPECT_FALSE(dialog->updateCheckDone);
}

}  // namespace
}  // namespace Zv
