// The launcher role: what "ru_zadireru.exe -pluginFile=<document path>" does when the plug-in
// starts it (or "zv-renderer-sim launch ..." by hand).
//
// Arguments: exactly one "-pluginFile=<path>" (taken as given: no quotes are removed), and for
// runs by hand "--script FILE", "--record FILE" and "--brief".
// Script: --script, else ZV_RENDERER_SCRIPT, else "renderer_sim.json" beside the running
// program; without one the renderer is well behaved.
// Record: --record, else ZV_RENDERER_RECORD, else the script's "record"; without one nothing is
// written.
//
// With the script's "startUpdater" it starts "upkeep.exe hold" (a copy of itself beside itself)
// and exits at once, as a renderer that goes off to update itself; otherwise it runs the
// renderer (renderer_process.h) until SIGTERM, SIGINT or the script's exit condition.
//
// Exit code: 0 normally; 1 when the mappings, the listener or the updater cannot be made; 2 for
// wrong arguments or a bad script (recorded under "errors" when a record path is known).
// Installs signal handlers: for the executable's main thread only.
#pragma once

#include <string>
#include <vector>

namespace zv::sim {

int runLauncher(const std::vector<std::string>& arguments);

}  // namespace zv::sim
