// The installed launcher run as a real process, as the renderer link starts it: its own working
// folder, one "-pluginFile=" argument, and nothing else but the environment.
#include "launcher.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "scoped_shm_prefix.h"
#include "installation.h"
#include "os/process.h"
#include "plugin_side.h"
#include "record.h"
#include "scene_server.h"
#include "scoped_env.h"
#include "tcp_listener.h"
#include "temp_dir.h"
#include "transport/client.h"

using nlohmann::json;
using zv::test::eventually;

namespace {

// A started program, stopped with SIGTERM and collected when the test ends.
class StartedProgram {
 public:
  // An empty result from startProgram means the program did not start. started() then returns
  // false, and terminate() and waitForExit() return nothing without touching any process.
  StartedProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
      : pid_(zv::os::startProgram(program, arguments, folder)) {}
  ~StartedProgram() { terminate(); }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool started() const { return pid_.has_value(); }
  // Sends SIGTERM and returns the exit code.
  std::optional<int> terminate() {
    // This guard also covers a second call. waitForExit() clears pid_, so the destructor sends no
    // signal after a test has already collected the program, when the system may have given that
    // number to another process.
    if (!pid_) return std::nullopt;
    ::kill(static_cast<pid_t>(*pid_), SIGTERM);
    return waitForExit();
  }
  // Collects the exit code without sending a signal, for runs in which the launcher has to end by
  // itself.
  std::optional<int> waitForExit() {
    if (!pid_) return std::nullopt;
    const auto code = zv::os::waitForExit(*pid_);
    pid_.reset();
    return code;
  }

 private:
  std::optional<zv::os::ProcessId> pid_;
};

// An installation in a temporary folder with a registry and shared-memory namespace of its own.
struct InstalledRenderer {
  // The members below are initialised before this body runs, so the registry variable already
  // points into the temporary folder when install() is called. With an empty script neither a
  // script nor a record path is installed, and a test that wants a record has to set
  // ZV_RENDERER_RECORD itself.
  explicit InstalledRenderer(const std::string& script = {}) {
    zv::sim::InstallOptions options;
    options.launcherSource = ZV_RENDERER_SIM_EXE;
    if (!script.empty()) {
      options.scriptPath = dir.write("script.json", script);
      options.recordPath = recordPath;
    }
    installation = zv::sim::install(dir / "Zo Rudeda", options);
  }
  // Gives an empty object while no record can be read. A missing key then reads as null, and null
  // counts as empty, so a poll such as the one for "attach" simply tries again.
  json record() const { return zv::sim::readRecord(recordPath).value_or(json::object()); }

  zv::test::ScopedShmPrefix shm;
  // Has to stay above registry, recordPath and installation. Members are initialised in the order
  // of declaration, and all three take their paths from this folder.
  zv::test::TempDir dir;
  zv::test::ScopedEnv registry{"ZV_REGISTRY_FILE", dir / "registry.json"};
  zv::test::ScopedEnv noScript{"ZV_RENDERER_SCRIPT", std::nullopt};
  zv::test::ScopedEnv noRecord{"ZV_RENDERER_RECORD", std::nullopt};
  std::string recordPath = dir / "record.json";
  zv::sim::Installation installation;
};

// Reads the port from shared memory because the launcher is a separate process. The ASSERT leaves
// only this helper, so after a missing port the calling test still runs on to its next check.
void attach(const std::u16string& path) {
  const auto port = zv::test::publishedPort();
  ASSERT_TRUE(port);
  zv::test::sendAlone(*port, zv::test::WireBytes().i32(3).wstr(path));
}

}  // namespace

// Follows one full run: ready (1), attached (4), then a clean end. The spaces and quotes in the
// path show that the argument reaches the launcher as one piece, unchanged.
TEST(InstalledLauncher, RunsAsTheRendererUntilTerminated) {
  InstalledRenderer renderer;
  zv::test::ScopedEnv recordTo("ZV_RENDERER_RECORD", renderer.recordPath);
  const std::string argument = "-pluginFile=/docs/my scene \"v2\".c4d";
  StartedProgram launcher(renderer.installation.launcherPath, {argument}, renderer.installation.folder);
  ASSERT_TRUE(launcher.started());

  ASSERT_TRUE(eventually([] { return zv::test::rendererStatus() == 1; }));
  attach(u"/docs/my scene \"v2\".c4d");
  ASSERT_TRUE(eventually([] { return zv::test::rendererStatus() == 4; }));
  // The status mapping and the record file are two separate outputs, so seeing 4 in the mapping
  // does not prove that the file has it yet. The checks below need both.
  ASSERT_TRUE(eventually([&] { return renderer.record()["statusHistory"].back() == 4; }));

  const json record = renderer.record();
  EXPECT_EQ(record["launch"]["pluginFile"], "/docs/my scene \"v2\".c4d");
  EXPECT_EQ(record["launch"]["arguments"], json::array({argument}));
  EXPECT_EQ(record["launch"]["workingFolder"], renderer.installation.folder);
  EXPECT_EQ(record["attach"], json::parse(R"([{"path": "/docs/my scene \"v2\".c4d"}])"));
  EXPECT_EQ(record["statusHistory"], json::parse("[0, 1, 4]"));

  // An exit code of 0 means that the launcher handles SIGTERM and leaves in order. The check for
  // leftover mappings is only meaningful after this call has waited for the end.
  EXPECT_EQ(launcher.terminate(), 0);
  EXPECT_TRUE(renderer.shm.objectsUnderPrefix().empty());
}

// ZV_RENDERER_RECORD is not set here, so both the script and the place of the record come from
// what was installed.
TEST(InstalledLauncher, FollowsTheScriptBesideItAndRecordsWhereItSays) {
  InstalledRenderer renderer(R"({"attachResponse": "cancel"})");
  StartedProgram launcher(renderer.installation.launcherPath, {"-pluginFile=/a.c4d"}, renderer.installation.folder);
  ASSERT_TRUE(eventually([] { return zv::test::rendererStatus() == 1; }));
  attach(u"/a.c4d");
  ASSERT_TRUE(eventually([] { return zv::test::cancelFlag() == 1; }));
  // A cancelled attach raises the flag but leaves the status at 1, where an accepted one would
  // move it to 4.
  EXPECT_EQ(zv::test::rendererStatus(), 1);
  ASSERT_TRUE(eventually([&] { return !renderer.record()["attach"].empty(); }));
  EXPECT_EQ(launcher.terminate(), 0);
}

TEST(InstalledLauncher, StartsTheUpdaterAndLeavesWithoutMappings) {
  // The hold of 60 seconds outlasts the 20-second limit of a poll, so the updater is still running
  // when the checks below look at it.
  InstalledRenderer renderer(R"({"startUpdater": true, "updaterHoldMs": 60000})");
  StartedProgram launcher(renderer.installation.launcherPath, {"-pluginFile=/a.c4d"}, renderer.installation.folder);
  EXPECT_EQ(launcher.waitForExit(), 0);

  const json record = renderer.record();
  ASSERT_TRUE(record["launch"].contains("updaterPid")) << record.dump();
  const auto updater = record["launch"]["updaterPid"].get<pid_t>();
  std::error_code error;
  // The link /proc/<pid>/exe names the program a process is running. With the error argument a
  // failed read gives an empty path instead of an exception, and the comparison below then fails.
  const auto updaterProgram = std::filesystem::read_symlink("/proc/" + std::to_string(updater) + "/exe", error);
  EXPECT_EQ(updaterProgram, std::filesystem::path(renderer.installation.folder) / "upkeep.exe");
  EXPECT_EQ(::kill(updater, SIGTERM), 0);
  // It is not our child to collect: wait until it has ended (no program any more), so no later
  // test sees an updater running.
  EXPECT_TRUE(eventually([&] {
    std::error_code gone;
    return std::filesystem::read_symlink("/proc/" + std::to_string(updater) + "/exe", gone).empty();
  }));
  EXPECT_TRUE(renderer.shm.objectsUnderPrefix().empty());
}

TEST(InstalledLauncher, RefusesWrongArgumentsWithExitCodeTwoAndRecordsWhy) {
  struct Case {
    std::vector<std::string> arguments;
    const char* errors;
  };
  const Case cases[] = {
      {{}, R"(["missing -pluginFile=<document path>"])"},
      {{"-pluginFile=/a.c4d", "-pluginFile=/b.c4d"}, R"(["more than one -pluginFile="])"},
      {{"/a.c4d"}, R"(["unexpected argument \"/a.c4d\"", "missing -pluginFile=<document path>"])"},
  };
  for (const auto& c : cases) {
    // A new installation for each case, so a record left by the case before cannot satisfy the
    // checks.
    InstalledRenderer renderer;
    zv::test::ScopedEnv recordTo("ZV_RENDERER_RECORD", renderer.recordPath);
    StartedProgram launcher(renderer.installation.launcherPath, c.arguments, renderer.installation.folder);
    EXPECT_EQ(launcher.waitForExit(), 2);
    // The comparison covers the whole list and its order. For the lone "/a.c4d" two errors are
    // due: first the unexpected argument, then the missing -pluginFile.
    EXPECT_EQ(renderer.record()["errors"], json::parse(c.errors));
    EXPECT_TRUE(renderer.shm.objectsUnderPrefix().empty());
  }
}

TEST(InstalledLauncher, ServesTheSceneProtocolWhereZvSceneServerSays) {
  InstalledRenderer renderer(R"({"sceneServer": {"sessionHeader": "31"}})");
  ms::ServerSettings settings;
  // The temporary listener lives only to the end of this statement. It lets the system pick a free
  // port, then releases it for the launcher to bind.
  settings.port = zv::sim::TcpListener::open()->port();  // free once the listener is gone
  zv::test::ScopedEnv address("ZV_SCENE_SERVER", "127.0.0.1:" + std::to_string(settings.port));
  StartedProgram launcher(renderer.installation.launcherPath, {"-pluginFile=/a.c4d"}, renderer.installation.folder);
  ms::Client client(settings);
  // The server comes up some time after the process starts, so early attempts may fail and are
  // repeated.
  ASSERT_TRUE(eventually([&] { return client.isServerAvailable(1000); })) << client.errorMessage();
  // The script gives the session header as the text "31", and the client reports it as the number
  // 31.
  EXPECT_EQ(client.serverSessionId(), 31);
  // The scene server keeps a record of its own, whose path is derived from that of the renderer's
  // record.
  const auto sceneRecord = zv::sim::readRecord(zv::sim::sceneRecordPath(renderer.recordPath));
  ASSERT_TRUE(sceneRecord);
  EXPECT_EQ((*sceneRecord)["address"], "127.0.0.1:" + std::to_string(settings.port));
  EXPECT_EQ(launcher.terminate(), 0);
}
