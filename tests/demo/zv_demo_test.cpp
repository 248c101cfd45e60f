// zv-demo run as a real process: its command line, a failed attach that stops it, and a run
// against the installed renderer stand-in whose summary explains what the renderer received.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "installation.h"
#include "record.h"
#include "scoped_env.h"
#include "scoped_shm_prefix.h"
#include "temp_dir.h"

namespace {

using Arguments = std::vector<std::string>;

zv::test::ChildResult runDemo(const Arguments& arguments) {
  Arguments argv{ZV_DEMO_EXE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return zv::test::runChild(argv, zv::test::ChildErrors::InOutput);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Ends the renderer the demo launched and waits until it is gone (a bound for a stuck process,
// not a speed goal).
void stopLaunchedRenderer(const std::string& recordPath) {
  const auto record = zv::sim::readRecord(recordPath).value_or(nlohmann::json::object());
  if (!record.contains("launch") || !record["launch"].contains("pid")) return;
  const auto pid = record["launch"]["pid"].get<pid_t>();
  ::kill(pid, SIGTERM);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TEST(DemoCommandLine, HelpPrintsTheUsageAndSucceeds) {
  for (const Arguments& arguments : {Arguments{"--help"}, Arguments{"-h"}, Arguments{"out", "--help"}}) {
    const auto result = runDemo(arguments);
    EXPECT_EQ(result.exitCode, 0) << arguments[0];
    EXPECT_TRUE(result.output.starts_with("usage: zv-demo OUTPUT_DIR [OBJECTS]\n")) << result.output;
  }
}

TEST(DemoCommandLine, RefusesWrongArgumentsWithTheUsage) {
  struct Case {
    Arguments arguments;
    std::string problem;
  };
  const Case cases[] = {
      {{}, "expected OUTPUT_DIR and at most OBJECTS"},
      {{"out", "2", "3"}, "expected OUTPUT_DIR and at most OBJECTS"},
      {{"out", "--fast"}, "unknown option --fast"},
      {{"out", "-3"}, "unknown option -3"},
      {{"out", "0"}, "OBJECTS is a whole number from 1 to 1000, not 0"},
      {{"out", "12x"}, "OBJECTS is a whole number from 1 to 1000, not 12x"},
      {{"out", "1001"}, "OBJECTS is a whole number from 1 to 1000, not 1001"},
  };
  for (const auto& c : cases) {
    const auto result = runDemo(c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.problem;
    EXPECT_TRUE(result.output.starts_with("zv-demo: " + c.problem + "\nusage: zv-demo")) << result.output;
  }
}

TEST(DemoRun, AnOutputFolderItCannotUseIsNamed) {
  zv::test::TempDir dir;
  const std::string file = dir.write("file", "");
  struct Case {
    std::string folder;
    std::string problem;
  };
  const Case cases[] = {{dir / "missing", "does not exist"}, {file, "is not a folder"}};
  for (const auto& c : cases) {
    const auto result = runDemo({c.folder});
    EXPECT_EQ(result.exitCode, 1) << c.folder;
    EXPECT_EQ(result.output, "zv-demo: the output folder " + c.folder + " " + c.problem + "\n");
  }
}

// Without an installation the attach fails at once; the demo says where to read why, and stops.
TEST(DemoRun, AFailedAttachStopsTheDemoAndPointsToTheLog) {
  zv::test::TempDir dir;
  zv::test::ScopedShmPrefix shm;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
  const std::string log = dir / "appdata/ve_zudeduz/Saved/Logs/dcc_zvplugin.log";

  const auto result = runDemo({dir.str(), "1"});

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(contains(result.output, "zv-demo: attach failed with result 1: the renderer is not installed; the log " +
                                          log + " says why\n"))
      << result.output;
  EXPECT_FALSE(contains(result.output, "package")) << result.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "demo.zva"));
  const std::string key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zo Rudeda";
  const std::string why = "No renderer installation is registered: no text value DisplayIcon under HKEY_CURRENT_USER" +
                          key + " or HKEY_LOCAL_MACHINE" + key + " in the registry file " + dir / "registry.json" +
                          ", which does not exist.";
  EXPECT_TRUE(contains(zv::test::readFile(log), why));
}

TEST(DemoRun, SyncsExportsAndExplainsWhatTheRendererReceived) {
  zv::test::TempDir dir;
  zv::test::ScopedShmPrefix shm;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
  zv::test::ScopedEnv record("ZV_RENDERER_RECORD", dir / "record.json");
  zv::sim::InstallOptions options;
  options.launcherSource = ZV_RENDERER_SIM_EXE;
  options.scriptPath = dir.write("script.json", R"({"brief": true})");
  zv::sim::install(dir / "renderer", options);
  std::filesystem::create_directory(dir / "out");

  const auto result = runDemo({dir / "out", "2"});
  stopLaunchedRenderer(dir / "record.json");

  EXPECT_EQ(result.exitCode, 0) << result.output;
  for (const char* line : {
           "renderer received: sync command 11, outcome \"complete\"\n",
           "      24 materials (the scene has 24)\n",
           "      40 instances = 16 of the scene (2 objects x 2 material groups, each object placed once and copied 3 "
           "times: 16)\n",
           "         + 24 \"@zv@gen@\" placeholders, one per material, so unused materials reach the renderer too\n",
           "       5 meshes used = 4 of the scene (one per object and group, shared by the copies: 4)\n",
           "         + 1 \"@g@m@zv_\" placeholder triangle the placeholders share\n",
           "         + 0 \"@zvfix@...\" world-space copies, made for sheared or extremely scaled instances\n",
           "package written\n",
       }) {
    EXPECT_TRUE(contains(result.output, line)) << line << "\nnot in:\n" << result.output;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out/demo.zva"));
  EXPECT_TRUE(shm.objectsUnderPrefix().empty());
}
