#include "commands/dialog_commands.h"

#include <utility>

#include "commands/main_thread_call.h"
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

}  // namespace

// Unlike button 10001, the command leaves `syncing` as it is: with no live sync running the start
// attaches the renderer and sends the view camera but no model; during one it sends the model.
void onStartSync(std::stop_token stop) {
  runOnDialog([](ConverterDialog& dialog) { dialog.startSync(); }, stop);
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

}  // namespace Zv
