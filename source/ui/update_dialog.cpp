/*
 * Builds the modal update window, answers its three buttons and opens the pages they lead to.
 * showUpdateDialog makes the dialog from copies of the reply's texts; CreateLayout fills in the
 * versions, and Command reports a click before it opens a page or closes the window. Both pages go
 * through openPage, which decides between the reply's address and the default one.
 */
#include "ui/update_dialog.h"

#include <cassert>
#include <utility>

#include "analytics_api.h"
#include "ge_resource.h"
#include "host_events.h"
#include "host_text.h"
#include "main_thread_queue.h"
#include "service_settings.h"
#include "web_address.h"

namespace Zv {
namespace {

constexpr int32_t kTitleString = 10000;
constexpr int32_t kHeadlineString = 10037;  // "#" receives the latest version
constexpr int32_t kInfoString = 10038;      // "#" receives the installed version
constexpr int32_t kReleaseNotesString = 10039;
constexpr int32_t kRemindLaterString = 10040;
constexpr int32_t kDownloadString = 10041;

constexpr double kHeadlineSize = 20.0;

// The host's raw layout numbers, as the layout below uses them.
constexpr int32_t kTextGroupFlags = 56;  // scales to fit vertically
constexpr int32_t kHeadlineFlags = 8;    // top
constexpr int32_t kInfoTextFlags = 40;   // vertical scale, top
constexpr int32_t kEqualCellsFlags = cinema::groupEqualCols | cinema::groupEqualRows;

// The title, the info line and the events all take the version from here, so they agree with one
// another.
const std::string& installedVersion() { return serviceSettings().pluginVersion; }

// Resource string `id` with its "#" replaced by `value` (only the first: `value` may hold one).
cinema::String withPlaceholder(int32_t id, const std::string& value) {
  // The search runs on UTF-8 bytes, where '#' is a single byte that cannot occur inside a longer
  // character, so replacing one byte is enough. "Get #" with "2.1" becomes "Get 2.1"; a string
  // without "#" comes back unchanged.
  std::string text = toUtf8String(cinema::GeLoadString(id));
  if (const size_t at = text.find('#'); at != std::string::npos) text.replace(at, 1, value);
  return cinema::String(std::move(text));
}

// The result tells which button was pressed, not whether an installation worked: "success" is sent
// before the download page is even opened.
void trackUpgrade(const char* result) {
  trackEvent("S_management", {{"operation", std::string("upgrade")}, {"result", std::string(result)}}, false);
}

}  // namespace

UpdateDialog::UpdateDialog(std::string address, std::string latestVersion, std::string updateLogUrl,
                           UpdatePages fallback)
    : address_(std::move(address)),
      latestVersion_(std::move(latestVersion)),
      updateLogUrl_(std::move(updateLogUrl)),
      fallback_(std::move(fallback)) {}

bool UpdateDialog::CreateLayout() {
  SetTitle(cinema::String(toUtf8String(cinema::GeLoadString(kTitleString)) + ' ' + installedVersion()));
  bigText_.setText(withPlaceholder(kHeadlineString, latestVersion_), kHeadlineSize);

  // One column with two rows: the headline above, the installed version below.
  GroupBegin(kTextGroupId, kTextGroupFlags, 1, 2, cinema::String(), kEqualCellsFlags);
  GroupBorderSpace(25, 25, 0, 0);
  // Without the gadget the headline is simply missing.
  if (AddUserArea(kHeadlineId, kHeadlineFlags)) AttachUserArea(bigText_, kHeadlineId, cinema::userAreaCoreMessages);
  AddStaticText(kInfoTextId, kInfoTextFlags, 0, 10, withPlaceholder(kInfoString, installedVersion()), 0);
  GroupEnd();

  // Three columns in one row, so the buttons stand side by side in the order they are added.
  GroupBegin(kButtonGroupId, 0, 3, 1, cinema::String(), kEqualCellsFlags);
  GroupBorderSpace(0, 25, 0, 0);
  GroupSpace(10, 0);
  AddButton(kReleaseNotesId, 0, 160, 20, cinema::GeLoadString(kReleaseNotesString));
  AddButton(kRemindLaterId, 0, 160, 20, cinema::GeLoadString(kRemindLaterString));
  AddButton(kDownloadId, 0, 160, 20, cinema::GeLoadString(kDownloadString));
  GroupEnd();
  return true;
}

bool UpdateDialog::Command(int32_t id, const cinema::BaseContainer& msg) {
  switch (id) {
    case kReleaseNotesId:
      sendButtonEvent("P_C4D_update_new");
      openPage(updateLogUrl_, fallback_.releaseNotes);
      break;
    case kRemindLaterId:
      sendButtonEvent("P_C4D_update_remind_later");
      trackUpgrade("fail");
      Close();
      break;
    case kDownloadId:
      sendButtonEvent("P_C4D_update_download");
      trackUpgrade("success");
      openPage(address_, fallback_.download);
      Close();
      break;
    default:
      break;
  }
  // The base class sees every command as well, including the buttons handled above and those that
  // have already called Close().
  return GeDialog::Command(id, msg);
}

void UpdateDialog::sendButtonEvent(const char* name) const {
  sendGaEvent(name, {{"current_version", installedVersion()}, {"latest_version", latestVersion_}}, false);
}

// The page came from the network: only a web page reaches the system's handler, whatever the
// caller handed to the dialog.
void UpdateDialog::openPage(const std::string& page, const std::string& fallback) const {
  // Refers to one of the two arguments without a copy. If page is refused, the next line puts the
  // fallback through the same test, so a default address gets no exemption.
  const std::string& chosen = isSafeWebAddress(page) ? page : fallback;
  if (!isSafeWebAddress(chosen)) return;
  cinema::GeOpenHTML(cinema::String(chosen));  // a page that cannot be opened is ignored
}

UpdatePages defaultUpdatePages() {
  const ServiceSettings& settings = serviceSettings();
  return UpdatePages{.download = settings.updateDownloadPage, .releaseNotes = settings.updateReleaseNotesPage};
}

void showUpdateDialog(const std::string& address, const std::string& latestVersion, const std::string& updateLogUrl,
                      const UpdatePages& fallback) {
  assert(cinema::GeIsMainThread());
  // Can live on the stack because the modal Open returns after the window has closed.
  UpdateDialog dialog(address, latestVersion, updateLogUrl, fallback);
  dialog.Open(cinema::DialogType::Modal, UpdateDialog::kPluginId, -2, -2, UpdateDialog::kWidth, UpdateDialog::kHeight, 0);
}

}  // namespace Zv
