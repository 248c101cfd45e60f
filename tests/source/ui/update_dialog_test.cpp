/*
 * Plays the user of the modal update dialog and checks its layout, the GA4 events its buttons send
 * and the pages it opens. Each test goes through the fixture's `show`, which installs a driver for
 * the dialog's plug-in id and then calls `showUpdateDialog`. Checks inside the driver see the
 * dialog while it is up; checks after `show` read what it left in the recorded open calls, opened
 * URLs and events. The first two records are kept outside the fixture, so its constructor clears
 * them before each test, and its destructor takes the driver away.
 */
#include "ui/update_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "ga4_recorder.h"
#include "ge_resource.h"
#include "host_events.h"
#include "host_utf8.h"

namespace Zv {
namespace {

using cinema::Gadget;
using cinema::GadgetKind;
using cinema::utf8Of;

// These differ from `kDownload` and `kNotes`, so an opened URL tells whether the reply's page or
// the fallback was used.
const UpdatePages kPages{.download = "https://default.example/download", .releaseNotes = "https://default.example/notes"};
const std::string kDownload = "https://zo.example/download/3.1";
const std::string kNotes = "https://zo.example/notes/3.1";

// The plug-in's version, as this test program leaves its setting alone.
const std::string kInstalledVersion = "3.0.0.0020";

// Resource string `id` with its placeholder filled in.
std::string withPlaceholder(int32_t id, const std::string& value) {
  // Only the first '#' is replaced. If the string has none, `find` gives npos and `replace` throws
  // std::out_of_range, so the test fails instead of comparing an unfilled text.
  std::string text = utf8Of(cinema::GeLoadString(id));
  text.replace(text.find('#'), 1, value);
  return text;
}

// showUpdateDialog as the update check's job calls it, with the test as the dialog's user.
class UpdateDialogTest : public testing::Test {
 protected:
  UpdateDialogTest() {
    cinema::g_resource.Init();
    cinema::clearOpenCalls();
    cinema::clearOpenedUrls();
  }
  // The driver left by `show` refers to that call's `user` parameter, which is gone once `show`
  // returns; the empty one keeps a later dialog from calling it.
  ~UpdateDialogTest() override { cinema::setDialogDriver(UpdateDialog::kPluginId, {}); }

  void show(const std::string& address, const std::string& latestVersion, const std::string& updateLogUrl,
            std::function<void(UpdateDialog&)> user, const UpdatePages& fallback = kPages) {
    // Capturing `user` by reference works because the dialog is modal and runs within the
    // `showUpdateDialog` call below. The cast relies on `UpdateDialog` being the type opened under
    // this plug-in id.
    cinema::setDialogDriver(UpdateDialog::kPluginId,
                            [&](cinema::GeDialog& dialog) { user(static_cast<UpdateDialog&>(dialog)); });
    showUpdateDialog(address, latestVersion, updateLogUrl, fallback);
  }
};

// The five numbers are compared as one tuple, so a mismatch prints them together. {10005, 56, 1,
// 2, 3} reads as group 10005 with flags 56, one column, two rows and group flags 3.
void expectGroup(const Gadget& group, std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t> idFlagsColumnsRowsGroupFlags,
                 std::array<int32_t, 4> border, std::array<int32_t, 2> spacing) {
  EXPECT_EQ(group.kind, GadgetKind::Group);
  EXPECT_EQ(std::make_tuple(group.id, group.flags, group.columns, group.rows, group.groupFlags),
            idFlagsColumnsRowsGroupFlags);
  EXPECT_EQ(group.border, border);
  EXPECT_EQ(group.spacing, spacing);
}

TEST_F(UpdateDialogTest, OpensModallyWithTheHeadlineTheInstalledVersionAndThreeButtonsInARow) {
  show(kDownload, "3.1.0.0001", kNotes, [](UpdateDialog& dialog) {
    EXPECT_EQ(utf8Of(dialog.title()), utf8Of(cinema::GeLoadString(10000)) + " " + kInstalledVersion);
    const auto& layout = dialog.layout();
    // A failed ASSERT returns from the lambda only: it guards the indexing below, while the
    // open-call check after `show` still runs.
    ASSERT_EQ(layout.size(), 2u);

    const Gadget& text = *layout[0];
    expectGroup(text, {10005, 56, 1, 2, 3}, {25, 25, 0, 0}, {0, 0});
    ASSERT_EQ(text.children.size(), 2u);
    const Gadget& headline = *text.children[0];
    EXPECT_EQ(std::make_tuple(headline.kind, headline.id, headline.flags), std::make_tuple(GadgetKind::UserArea, 10000, 8));
    // Compares addresses: the gadget must show the dialog's own headline area, the one whose text
    // and size are checked below.
    EXPECT_EQ(headline.userArea, &dialog.headline());
    EXPECT_EQ(headline.userAreaFlags, cinema::userAreaCoreMessages);
    const Gadget& info = *text.children[1];
    EXPECT_EQ(std::make_tuple(info.kind, info.id, info.flags, info.minWidth, info.minHeight, info.borderStyle),
              std::make_tuple(GadgetKind::StaticText, 10001, 40, 0, 10, 0));
    EXPECT_EQ(utf8Of(info.title), withPlaceholder(10038, kInstalledVersion));

    const Gadget& buttons = *layout[1];
    expectGroup(buttons, {10006, 0, 3, 1, 3}, {0, 25, 0, 0}, {10, 0});
    ASSERT_EQ(buttons.children.size(), 3u);
    // Ids and label strings run in parallel: i = 2 is button 10004 with string 10041.
    for (int32_t i = 0; i < 3; ++i) {
      const Gadget& button = *buttons.children[i];
      EXPECT_EQ(std::make_tuple(button.kind, button.id, button.flags, button.minWidth, button.minHeight),
                std::make_tuple(GadgetKind::Button, 10002 + i, 0, 160, 20));
      EXPECT_EQ(button.title, cinema::GeLoadString(10039 + i));
    }

    // The headline is the latest version in large type, and the area asks for exactly its size.
    BigTextUserArea& area = dialog.headline();
    EXPECT_EQ(utf8Of(area.text()), withPlaceholder(10037, "3.1.0.0001"));
    int32_t width = 0, height = 0;
    EXPECT_TRUE(area.GetMinSize(width, height));
    // Without this, a size of 0 by 0 would match an empty clip map in the next check.
    EXPECT_GT(width, 0);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(area.clipMap().GetBw(), area.clipMap().GetBh()));
  });
  // The whole list is compared, so a second opened dialog fails the test as well as a wrong
  // position or size.
  const cinema::OpenCall expected{cinema::DialogType::Modal, 1055557, -2, -2, 500, 160, 0};
  EXPECT_EQ(cinema::openCalls(), std::vector<cinema::OpenCall>{expected});
}

// What each button reports, opens and whether the dialog stays open; with the latest version
// "unknown", as the update check hands it on when the reply names none.
TEST_F(UpdateDialogTest, EachButtonReportsItsEventsInOrderAndOpensItsPage) {
  struct Case {
    std::vector<int32_t> clicks;
    std::vector<std::string> events;
    const char* managementResult;  // of "S_management", when sent
    std::vector<std::string> pages;
    bool staysOpen;
  };
  // The first case clicks twice to show that the release notes button leaves the dialog usable. It
  // expects no "S_management", so its null result is not read.
  const Case cases[] = {
      {{10002, 10002}, {"P_C4D_update_new", "P_C4D_update_new"}, nullptr, {kNotes, kNotes}, true},
      {{10003}, {"P_C4D_update_remind_later", "S_management"}, "fail", {}, false},
      {{10004}, {"P_C4D_update_download", "S_management"}, "success", {kDownload}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clicks.front());
    cinema::clearOpenedUrls();
    zv::test::Ga4Recorder ga4;
    bool open = false;
    // The open state is taken inside the driver, as the dialog can be reached only while it runs.
    show(kDownload, "unknown", kNotes, [&](UpdateDialog& dialog) {
      for (const int32_t id : c.clicks) EXPECT_TRUE(dialog.click(id));
      open = dialog.IsOpen();
    });

    EXPECT_EQ(open, c.staysOpen);
    EXPECT_EQ(cinema::openedUrls(), c.pages);
    const auto events = ga4.events(c.events.size());
    EXPECT_EQ(zv::test::namesOf(events), c.events);
    for (const auto& event : events) {
      // Whole parameter objects are compared, so an extra parameter fails too. "S_management"
      // carries an operation and a result in place of the two versions; after button 10003 the
      // result is "fail".
      const nlohmann::json expected =
          event.name == "S_management"
              ? nlohmann::json{{"engagement_time_msec", 1}, {"operation", "upgrade"}, {"result", c.managementResult}}
              : nlohmann::json{{"engagement_time_msec", 1}, {"current_version", kInstalledVersion},
                               {"latest_version", "unknown"}};
      EXPECT_EQ(event.params, expected) << event.name;
    }
  }
}

// The pages come from the network: only a web page is handed to the system, else the default.
TEST_F(UpdateDialogTest, PagesThatAreNotWebPagesOpenTheDefaultPagesInstead) {
  // Three entries do start with https and are refused for what follows: a control character, a
  // space, or a total length of 19 + 4096 = 4115 characters.
  const std::string refused[] = {
      "file:///etc/passwd",   "zvbridge-update://install", "/usr/bin/xterm",
      "javascript:alert(1)",  "https://zo.example/\x01",   "https://zo.example/a b",
      "https://zo.example/" + std::string(4096, 'a'),      "",
  };
  for (const std::string& page : refused) {
    // Cut to 40 characters so that the overlong entry does not flood a failure message.
    SCOPED_TRACE(page.substr(0, 40));
    cinema::clearOpenedUrls();
    // The same page goes in as download address and as release notes, so one pass covers both
    // buttons. The notes are clicked first because the download button closes the dialog.
    show(page, "3.1.0.0001", page, [](UpdateDialog& dialog) {
      dialog.click(UpdateDialog::kReleaseNotesId);
      dialog.click(UpdateDialog::kDownloadId);
    });
    EXPECT_EQ(cinema::openedUrls(), (std::vector<std::string>{kPages.releaseNotes, kPages.download}));
  }
}

// The fallback has to pass the same test as the reply's address. Here both are file: addresses, so
// the click on the download button leaves the list of opened URLs empty.
TEST_F(UpdateDialogTest, OpensNothingWhenTheDefaultPageIsNotAWebPageEither) {
  show("file:///etc/passwd", "3.1.0.0001", "file:///etc/passwd",
       [](UpdateDialog& dialog) { dialog.click(UpdateDialog::kDownloadId); },
       UpdatePages{.download = "file:///usr/bin/xterm", .releaseNotes = ""});
  EXPECT_TRUE(cinema::openedUrls().empty());
}

}  // namespace
}  // namespace Zv
