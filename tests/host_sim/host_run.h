// zv-host run as a real process against the renderer stand-in installed in a test's folder, with
// the test's own registry store, data folder, shared-memory names and, for sync mode 1, scene
// server port.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "installation.h"
#include "launched_programs.h"
#include "record.h"
#include "scene_server.h"
#include "scoped_env.h"
#include "scoped_shm_prefix.h"
#include "tcp_listener.h"
#include "temp_dir.h"

namespace zv::test::host_run {

using Arguments = std::vector<std::string>;

inline Arguments hostCommand(const Arguments& arguments) {
  Arguments argv{ZV_HOST_EXE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

inline ChildResult runHost(const Arguments& arguments) { return runChild(hostCommand(arguments), ChildErrors::InOutput); }

// The renderer stand-in installed under `dir`, its record at dir/record.json.
struct InstalledRenderer {
  explicit InstalledRenderer(const TempDir& dir, const std::string& script = R"({"brief": true})")
      : registry("ZV_REGISTRY_FILE", dir / "registry.json"),
        appData("LOCALAPPDATA", dir / "appdata"),
        record("ZV_RENDERER_RECORD", dir / "record.json"),
        recordPath(dir / "record.json"),
        folder(dir / "renderer") {
    sim::InstallOptions options;
    options.launcherSource = ZV_RENDERER_SIM_EXE;
    options.scriptPath = dir.write("script.json", script);
    sim::install(folder, options);
  }
  ~InstalledRenderer() { stopProgramsStartedFrom(folder); }
  ScopedShmPrefix shm;
  ScopedEnv registry, appData, record;
  std::string recordPath;
  std::filesystem::path folder;
};

// The renderer stand-in as above, its scene server (sync mode 1) on a free port, and the module's
// sync mode: `mode` empty leaves the module's default.
struct RendererForMode : InstalledRenderer {
  RendererForMode(const TempDir& dir, const std::optional<std::string>& mode,
                  const std::string& script = R"({"brief": true})")
      : InstalledRenderer(dir, script),
        port(sim::TcpListener::open()->port()),  // free once the listener is gone
        sceneServer("ZV_SCENE_SERVER", "127.0.0.1:" + std::to_string(port)),
        syncMode("ZV_SYNC_MODE", mode) {}
  nlohmann::json sceneRecord() const { return sim::readRecord(sim::sceneRecordPath(recordPath)).value(); }
  uint16_t port;
  ScopedEnv sceneServer, syncMode;
};

}  // namespace zv::test::host_run
