// The update check: asks the maker's update service whether a newer plug-in exists, without the
// host's main thread ever waiting for it.
//
// One check is one HTTPS POST to "<update base>/orbit-api/upgrade/pluginUpdateAvailable" with
// the only header "Content-Type: application/json" and a compact JSON body with sorted keys:
//   {"cid":"<client id>","pluginType":2,"updateTag":"S24","version":"3.0.0.0020"}
// bounded by the time-out (2000 ms) and never retried. A reply that update_reply.h accepts
// sets `updateAvailable` and queues the settings-button refresh; when it offers an update, the
// GA4 event "P_C4D_update" {current_version, latest_version} is sent and the update dialog is
// queued. Any other outcome (transport failure, time-out, status other than 200, a reply that
// must be ignored) changes nothing and is not logged.
//
// Threads: checkForUpdate, updateAvailable and shutdown from any thread (the host's main
// thread in the plug-in); replies are handled on the check's own HTTP worker, and the hooks are
// called there.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "http_client.h"
#include "update_reply.h"

namespace Zv {

struct UpdateCheckSettings {
  std::string serviceBase{};    // "https://host[:port]", no trailing "/"
  std::string clientId{};       // "cid" of the request (the session's client id)
  std::string updateTag{};      // build label, "S24" in the R24 build
  std::string pluginVersion{};  // "3.0.0.0020"
  UpdatePages defaultPages{};   // used when the reply names no acceptable page
  std::chrono::milliseconds timeout{2000};
  std::string caFile{};         // PEM file of trusted certificates; empty: the system's
};

// The settings of the deployment (serviceSettings()) with the session's client id.
UpdateCheckSettings updateCheckSettings(const ServiceSettings& services, std::string clientId);

// What a reply sets in motion outside the check. Each hook is called on the HTTP worker while
// the check is alive (never after shutdown() has returned), one reply at a time; a hook must
// not wait for the host's main thread nor call shutdown(). An empty hook is skipped.
struct UpdateCheckHooks {
  // Queues ConverterDialog::updateSettingsIcon on the main thread (after every accepted reply).
  std::function<void()> queueSettingsIconRefresh{};
  // Queues showUpdateDialog(address, latestVersion, updateLogUrl) on the main thread without
  // waiting for it; the job must keep its own copies of the texts.
  std::function<void(const UpdateReply& offer)> queueUpdateDialog{};
  // Sends a GA4 event at once (sendGaEvent).
  std::function<void(const std::string& name, const std::map<std::string, std::string>& params)> sendGaEvent{};
};

class UpdateCheck {
 public:
  UpdateCheck(UpdateCheckSettings settings, UpdateCheckHooks hooks);
  // Shuts down when shutdown() was not called.
  ~UpdateCheck();
  UpdateCheck(const UpdateCheck&) = delete;
  UpdateCheck& operator=(const UpdateCheck&) = delete;

  // Queues one request and returns at once; its handle replaces the previous one in
  // `pendingUpdateRequest`. Once shut down, nothing is sent.
  void checkForUpdate();

  // Handles one reply: the HTTP status (0 when the transfer failed or timed out) and the body.
  // Called by the HTTP worker; never throws.
  void onUpdateResponse(long status, std::string_view body);

  // The handle of the latest request; empty before the first check, and released by shutdown().
  // Nothing in the plug-in waits on it; tests wait for a reply to be handled through it.
  std::shared_ptr<HttpRequest> pendingUpdateRequest() const;

  // The answer of the last accepted reply; false until one arrives. Never persisted.
  bool updateAvailable() const { return updateAvailable_; }

  // Stops handling replies (a reply being handled finishes first), then waits for the request
  // in flight, at most its time-out, and ends the HTTP worker. After it returns no hook is
  // called again. A second call returns at once.
  void shutdown();

 private:
  const UpdateCheckSettings settings_;
  const UpdateCheckHooks hooks_;
  std::atomic<bool> updateAvailable_{false};

  std::mutex replyMutex_;  // guards alive_; held while a reply runs the hooks
  bool alive_ = true;
  mutable std::mutex requestMutex_;  // guards pendingUpdateRequest_
  std::shared_ptr<HttpRequest> pendingUpdateRequest_;

  HttpClient client_;  // one worker: checks are rare and their replies are handled in order
};

}  // namespace Zv
