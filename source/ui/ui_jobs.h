// The update check's way onto the host's main thread, and the module-wide guard that keeps
// queued dialog work away from a module that is ending.
//
// The update check (update_check.h) handles its replies on an HTTP worker. What a reply means
// for the user interface is posted from there as main-thread jobs, never waited for:
//   - the settings-button refresh: copies the check's answer into the session's updateAvailable
//     (so the session's flag is only ever written on the main thread) and then runs
//     ConverterDialog::updateSettingsIcon on the main dialog, when one exists;
//   - the update dialog: showUpdateDialog with the job's own copies of the reply's texts.
// A job only reaches a dialog that exists (existingConverterDialog, never converterDialog), and
// none runs once the module's end has begun.
//
// The end of the module: PluginEnd calls beginModuleEnd() first, on the main thread, before it
// frees the main dialog and the session, then removeUpdateCheck(). Jobs posted earlier then find
// the flag when the main thread gets to them and return without touching anything; the check's
// shutdown waits for a reply being handled, so no hook posts afterwards. PluginStart calls
// clearModuleEnd() for a module that is loaded again.
//
// Thread rules: moduleEnding, queueSettingsIconRefresh and queueUpdateDialog from any thread;
// everything else on the host's main thread.
#pragma once

#include "update_check.h"
#include "update_reply.h"

namespace Zv {

// The module's end has begun: no dialog job runs or creates a dialog from now on.
void beginModuleEnd();
bool moduleEnding();
// A new start of the module (and test set-up).
void clearModuleEnd();

// Makes `settings` the module's update check, with hooks that post to the main thread and send
// "P_C4D_update" through sendGaEvent; a previous check is shut down first. The update dialog
// falls back to settings.defaultPages for a page it may not open.
void installUpdateCheck(UpdateCheckSettings settings);
// The installed check; null when there is none.
UpdateCheck* moduleUpdateCheck();
// One request of the installed check (the main dialog's first layout, the settings dialog's
// update button); nothing when none is installed or the module is ending.
void checkForUpdate();
// Shuts the installed check down (waiting at most for its time-out) and frees it.
void removeUpdateCheck();

// Posts the settings-button refresh (see above); runs it at once on the main thread.
void queueSettingsIconRefresh();
// Posts showUpdateDialog for `offer`, falling back to `fallback`; runs it at once on the main
// thread (and returns when the dialog has closed).
void queueUpdateDialog(const UpdateReply& offer, const UpdatePages& fallback);

}  // namespace Zv
