#include "commands/dialog_commands.h"

#include <utility>

#include "commands/main_thread_call.h"
#include "session/sync_session.h"
#include "ui/converter_dialog.h"
#include "ui/ui_jobs.h"

namespace Zv {
namespace {

// The main dialog, opened; null once the module is ending (a queued command must not bring a
// dialog back while the module frees it) or when it cannot be made.
ConverterDialog* openedConverterDialog() {
  if (moduleEnding()) return nullptr;
  ConverterDialog* dialog = converterDialog();
  if (dialog != nullptr) dialog->Open(cinema::DialogType::Async, converterDialogId, -1, -1);
  return dialog;
}

// Runs `operation` on the opened dialog on the main thread, waiting for it.
template <typename Operation>
void runOnDialog(Operation operation, std::stop_token stop) {
  runOnMainThread(
      [&operation] {
        if (ConverterDialog* dialog = openedConverterDialog()) operation(*dialog);
      },
      true, stop);
}

bool exportOwnsSession() {
  const SyncSession* session = syncSession();
  return session != nullptr && session->passActive();
}

}  // namespace

// The renderer asks for a live sync with the model, as button 10001 gives it: `syncing` is set
// before the start so that its model step sends the model. While an export owns the session the
// start refuses on its own, and `syncing` stays as it was.
void onStartSync(std::stop_token stop) {
  runOnDialog(
      [](ConverterDialog& dialog) {
        if (!exportOwnsSession()) dialog.syncing = true;
        dialog.startSync();
      },
      stop);
}

void onStopSync(std::stop_token stop) {
  runOnDialog([](ConverterDialog& dialog) { dialog.stopSync(); }, stop);
}

void onSyncScene(std::stop_token stop) {
  runOnDialog([](ConverterDialog& dialog) { dialog.syncCameras(); }, stop);
}

void onSyncCamera(std::stop_token stop) {
  runOnDialog([](ConverterDialog& dialog) { dialog.toggleViewSync(); }, stop);
}

void onSyncLight(std::stop_token stop) {
  runOnDialog([](ConverterDialog& dialog) { dialog.syncLights(); }, stop);
}

CommandTable dialogCommands(std::stop_token stop) {
  using Handler = void (*)(std::stop_token);
  const std::pair<const char*, Handler> commands[] = {
      {"StartSync", onStartSync}, {"StopSync", onStopSync},   {"SyncScene", onSyncScene},
      {"SyncCamera", onSyncCamera}, {"SyncLight", onSyncLight},
  };
  CommandTable table;
  for (const auto& [name, handler] : commands) {
    table.emplace(name, makeDccFuncWrapper(NoArgHandler([handler, stop] { handler(stop); })));
  }
  return table;
}

bool registerDialogCommands(CmdHandler& server) {
  bool registered = true;
  for (auto& [name, wrapper] : dialogCommands(server.stopToken())) registered &= server.registerCommand(name, wrapper);
  return registered;
}

}  // namespace Zv
