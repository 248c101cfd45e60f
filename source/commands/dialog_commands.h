// The renderer's five commands that drive the main dialog: "StartSync", "StopSync", "SyncScene",
// "SyncCamera" and "SyncLight".
//
// Each handler runs on the command server's worker and moves its work onto the host's main thread
// (runOnMainThread), waiting until it ran or `stop` was requested before it started. The work
// opens the main dialog (asynchronous, id 1055557, default place and size) and calls one of its
// operations; the operation's result is not sent back to the renderer:
//   "StartSync"   ConverterDialog::startSync, with `syncing` as it is: no model unless a live sync runs
//   "StopSync"    ConverterDialog::stopSync
//   "SyncCamera"  ConverterDialog::toggleViewSync (the view link)
//   "SyncScene"   ConverterDialog::syncCameras (the scene cameras)
//   "SyncLight"   ConverterDialog::syncLights
// Once the module's end has begun, or when the dialog cannot be made, a command does nothing.
#pragma once

#include <stop_token>

#include "commands/cmd_handler.h"

namespace Zv {

void onStartSync(std::stop_token stop);
void onStopSync(std::stop_token stop);
void onSyncScene(std::stop_token stop);
void onSyncCamera(std::stop_token stop);
void onSyncLight(std::stop_token stop);

// The five commands by name, each waiting on `stop`.
CommandTable dialogCommands(std::stop_token stop);

}  // namespace Zv
