/*
 * Keeps the module's update check and carries what it finds from the worker to the main thread as
 * posted jobs. The hooks are bound when the check is installed and turn a reply into a
 * settings-button refresh or the update dialog. The ending flag is tested when a job is posted and
 * again when it runs, because the module may begin to end in between.
 */
#include "ui/ui_jobs.h"

#include <atomic>
#include <cassert>
#include <memory>
#include <utility>

#include "analytics_api.h"
#include "commands/main_thread_call.h"
#include "main_thread_queue.h"
#include "session/sync_session.h"
#include "ui/converter_dialog.h"
#include "ui/update_dialog.h"

namespace Zv {
namespace {

// Atomic because hooks on the worker read it while the main thread sets it.
std::atomic<bool> ending{false};

// Created, used and freed on the main thread only; the hooks never touch it.
std::unique_ptr<UpdateCheck>& installedCheck() {
  static std::unique_ptr<UpdateCheck> check;
  return check;
}

void refreshSettingsIcon() {
  if (moduleEnding()) return;
  SyncSession* session = syncSession();
  // With no check installed the session's flag keeps its last value.
  if (session && moduleUpdateCheck()) session->updateAvailable = moduleUpdateCheck()->updateAvailable();
  if (ConverterDialog* dialog = existingConverterDialog()) dialog->updateSettingsIcon();
}

UpdateCheckHooks mainThreadHooks(UpdatePages fallback) {
  return UpdateCheckHooks{
      .queueSettingsIconRefresh = [] { queueSettingsIconRefresh(); },
      .queueUpdateDialog = [fallback = std::move(fallback)](const UpdateReply& offer) { queueUpdateDialog(offer, fallback); },
      .sendGaEvent =
          [](const std::string& name, const std::map<std::string, std::string>& params) {
            if (moduleEnding()) return;
            sendGaEvent(name, GaParams(params.begin(), params.end()), false);
          },
  };
}

}  // namespace

void beginModuleEnd() { ending = true; }
bool moduleEnding() { return ending; }
void clearModuleEnd() { ending = false; }

void installUpdateCheck(UpdateCheckSettings settings) {
  assert(cinema::GeIsMainThread());
  removeUpdateCheck();
  // Copied first, since settings is moved from in the next statement and the order in which the
  // two arguments there are evaluated is unspecified.
  UpdatePages fallback = settings.defaultPages;
  installedCheck() = std::make_unique<UpdateCheck>(std::move(settings), mainThreadHooks(std::move(fallback)));
}

UpdateCheck* moduleUpdateCheck() {
  assert(cinema::GeIsMainThread());
  return installedCheck().get();
}

void checkForUpdate() {
  if (moduleEnding()) return;
  if (UpdateCheck* check = moduleUpdateCheck()) check->checkForUpdate();
}

void removeUpdateCheck() {
  assert(cinema::GeIsMainThread());
  // Taken out of the slot before shutdown, so moduleUpdateCheck() already gives null while
  // shutdown waits; a second call finds nothing to do.
  std::unique_ptr<UpdateCheck> check = std::move(installedCheck());
  if (check) check->shutdown();
}

// The hooks run on the check's worker while it holds the reply; posting without waiting keeps
// that worker (and a shutdown waiting for it) from ever waiting on the main thread.
void queueSettingsIconRefresh() {
  if (moduleEnding()) return;
  runOnMainThread(refreshSettingsIcon, false);
}

void queueUpdateDialog(const UpdateReply& offer, const UpdatePages& fallback) {
  if (moduleEnding()) return;
  // The job owns copies of the texts, because the references may be dead by the time it runs.
  runOnMainThread(
      [address = offer.address, latestVersion = offer.latestVersion, updateLogUrl = offer.updateLogUrl, fallback] {
        if (moduleEnding()) return;
        showUpdateDialog(address, latestVersion, updateLogUrl, fallback);
      },
      false);
}

}  // namespace Zv
