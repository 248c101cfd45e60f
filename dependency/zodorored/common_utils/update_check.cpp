#include "update_check.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace Zv {
namespace {

constexpr const char* kUpdatePath = "/orbit-api/upgrade/pluginUpdateAvailable";
constexpr int kPluginType = 2;

// nlohmann's object keeps its keys sorted, which gives the order the service expects; a client
// id that is not valid UTF-8 has its bad bytes replaced rather than failing the request.
std::string requestBody(const UpdateCheckSettings& settings) {
  const nlohmann::json body = {{"cid", settings.clientId},
                               {"pluginType", kPluginType},
                               {"updateTag", settings.updateTag},
                               {"version", settings.pluginVersion}};
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

UpdateCheckSettings updateCheckSettings(const ServiceSettings& services, std::string clientId) {
  return UpdateCheckSettings{
      .serviceBase = services.updateBaseUrl,
      .clientId = std::move(clientId),
      .updateTag = services.buildLabel,
      .pluginVersion = services.pluginVersion,
      .defaultPages = {.download = services.updateDownloadPage, .releaseNotes = services.updateReleaseNotesPage},
      .timeout = services.updateTimeout,
      .caFile = services.caFile,
  };
}

// The client keeps one byte more than a reply may have, so an oversized reply is seen as such
// and refused instead of being read in its cut form.
UpdateCheck::UpdateCheck(UpdateCheckSettings settings, UpdateCheckHooks hooks)
    : settings_(std::move(settings)), hooks_(std::move(hooks)), client_(1, kMaxReplyBytes + 1, settings_.caFile) {}

UpdateCheck::~UpdateCheck() { shutdown(); }

void UpdateCheck::checkForUpdate() {
  // The client ends every callback before its shutdown returns, and shutdown() runs before
  // this object goes, so the callback may hold `this`. After shutdown the client sends nothing.
  auto request = client_.postAsync(
      settings_.serviceBase + kUpdatePath, {"Content-Type: application/json"}, requestBody(settings_),
      settings_.timeout, [this](const HttpResponse& response) { onUpdateResponse(response.status, response.body); });
  std::lock_guard lock(requestMutex_);
  pendingUpdateRequest_ = std::move(request);
}

std::shared_ptr<HttpRequest> UpdateCheck::pendingUpdateRequest() const {
  std::lock_guard lock(requestMutex_);
  return pendingUpdateRequest_;
}

void UpdateCheck::onUpdateResponse(long status, std::string_view body) {
  if (status != 200) return;
  try {
    const std::optional<UpdateReply> reply = parseUpdateReply(body, settings_.defaultPages);
    if (!reply) return;
    // Held across the hooks, so that shutdown() cannot return while one of them runs.
    std::lock_guard lock(replyMutex_);
    if (!alive_) return;
    updateAvailable_ = reply->canUpgrade;
    if (hooks_.queueSettingsIconRefresh) hooks_.queueSettingsIconRefresh();
    if (!reply->canUpgrade) return;
    if (hooks_.sendGaEvent) {
      hooks_.sendGaEvent("P_C4D_update",
                         {{"current_version", settings_.pluginVersion}, {"latest_version", reply->latestVersion}});
    }
    if (hooks_.queueUpdateDialog) hooks_.queueUpdateDialog(*reply);
  } catch (...) {
    // Whatever goes wrong with one reply ends only that reply's handling; the host runs on.
  }
}

void UpdateCheck::shutdown() {
  {
    std::lock_guard lock(replyMutex_);
    if (!alive_) return;
    alive_ = false;
  }
  client_.shutdown(settings_.timeout);
  std::lock_guard lock(requestMutex_);
  pendingUpdateRequest_.reset();
}

}  // namespace Zv
