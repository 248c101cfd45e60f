// The update dialog: tells the user that a newer plug-in exists, with the latest version as a
// large headline, the installed version below it, and three buttons.
//
//   10002 release notes     GA4 "P_C4D_update_new"; opens the release-notes page; stays open
//   10003 remind me later   GA4 "P_C4D_update_remind_later", then "S_management" {operation:
//                           "upgrade", result: "fail"}; closes
//   10004 download          GA4 "P_C4D_update_download", then "S_management" {operation:
//                           "upgrade", result: "success"}; opens the download page; closes
//
// Every GA4 event carries "current_version" (the installed plug-in) and "latest_version". The
// pages come from the update service's reply, so they are untrusted: a page is handed to the
// system's handler (GeOpenHTML) only when isSafeWebAddress (web_address.h) accepts it; otherwise
// the dialog opens the default page instead, and nothing when that is not acceptable either.
// Closing the window by its own close control sends nothing.
//
// Thread rules: the host's main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ge_dialog.h"
#include "ui/status_user_area.h"
#include "update_reply.h"

namespace Zv {

class UpdateDialog : public cinema::GeDialog {
 public:
  // The plug-in id it is opened under (the plug-in's command), and its default size.
  static constexpr int32_t kPluginId = 1055557;
  static constexpr int32_t kWidth = 500;
  static constexpr int32_t kHeight = 160;

  static constexpr int32_t kHeadlineId = 10000;  // user area showing the latest version
  static constexpr int32_t kInfoTextId = 10001;  // the installed version
  static constexpr int32_t kReleaseNotesId = 10002;
  static constexpr int32_t kRemindLaterId = 10003;
  static constexpr int32_t kDownloadId = 10004;
  static constexpr int32_t kTextGroupId = 10005;
  static constexpr int32_t kButtonGroupId = 10006;

  // The three texts as the update check handed them on (UTF-8), and the pages to open instead of
  // an address that is not acceptable.
  UpdateDialog(std::string address, std::string latestVersion, std::string updateLogUrl, UpdatePages fallback);

  bool CreateLayout() override;
  bool Command(int32_t id, const cinema::BaseContainer& msg) override;

  // The headline's user area (for the host and tests).
  BigTextUserArea& headline() { return bigText_; }

 private:
  void sendButtonEvent(const char* name) const;
  void openPage(const std::string& page, const std::string& fallback) const;

  std::string address_;
  std::string latestVersion_;
  std::string updateLogUrl_;
  UpdatePages fallback_;
  BigTextUserArea bigText_;
};

// The pages the deployment's update check falls back to (service_settings.h).
UpdatePages defaultUpdatePages();

// Builds the update dialog for the three texts and opens it modally (type 10, plug-in id 1055557,
// position -2/-2, 500 × 160); returns when it has closed. Main thread only.
void showUpdateDialog(const std::string& address, const std::string& latestVersion, const std::string& updateLogUrl,
                      const UpdatePages& fallback = defaultUpdatePages());

}  // namespace Zv
