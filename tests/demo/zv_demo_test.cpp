// zv-demo run as a real process: its command line, scene files it cannot open, a failed attach
// that stops it, and a run against the installed renderer stand-in whose summary explains what
// was converted and what the renderer received.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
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

// Puts the program's path in front as argv[0] and waits for the demo to end. InOutput lets the
// tests look for error messages and summary in one text. The demo takes its registry file, data
// folder and shared-memory names from the environment, so the scoped objects that set them must
// exist before this call.
zv::test::ChildResult runDemo(const Arguments& arguments) {
  Arguments argv{ZV_DEMO_EXE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return zv::test::runChild(argv, zv::test::ChildErrors::InOutput);
}

bool contains(const std::string& text, const std::string& wanted) { return text.find(wanted) != std::string::npos; }

// A box of two quads, one painted blue through a selection and the rest red, and an instance of
// it: two material groups, sent as the box's own mesh object and again as the instance's source.
constexpr const char* boxScene = R"({"format": "zv-scene/1",
  "materials": [{"ref": "red", "name": "Red"}, {"ref": "blue", "name": "Blue"}],
  "objects": [
    {"ref": "box", "name": "Box", "type": "polygon",
     "points": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1]],
     "polygons": [[0, 1, 2, 3], [0, 1, 5, 4]],
     "tags": [{"type": "polySelection", "name": "side", "polygons": [1]},
              {"type": "texture", "material": "red"},
              {"type": "texture", "material": "blue", "selection": "side"}]},
    {"name": "Copy", "type": "instance", "matrix": {"pos": [3, 0, 0]}, "params": {"1001": {"link": "box"}}}]})";

// Ends the renderer the demo launched and waits until it is gone (a bound for a stuck process,
// not a speed goal).
void stopLaunchedRenderer(const std::string& recordPath) {
  // A missing record becomes an empty object, so a demo that never launched a renderer leaves
  // nothing to stop and no signal is sent.
  const auto record = zv::sim::readRecord(recordPath).value_or(nlohmann::json::object());
  if (!record.contains("launch") || !record["launch"].contains("pid")) return;
  const auto pid = record["launch"]["pid"].get<pid_t>();
  ::kill(pid, SIGTERM);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Signal 0 delivers nothing and only reports whether the process exists. The demo launched the
  // renderer, so it is no child of this test and cannot be waited for with waitpid().
  while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TEST(DemoCommandLine, HelpPrintsTheUsageAndSucceeds) {
  // Help is honoured in second place too: {"out", "--help"} would otherwise be an incomplete
  // command line and exit with 2.
  for (const Arguments& arguments : {Arguments{"--help"}, Arguments{"-h"}, Arguments{"out", "--help"}}) {
    const auto result = runDemo(arguments);
    EXPECT_EQ(result.exitCode, 0) << arguments[0];
    EXPECT_TRUE(result.output.starts_with("usage: zv-demo OUTPUT_DIR SCENE_FILE\n")) << result.output;
  }
}

TEST(DemoCommandLine, RefusesWrongArgumentsWithTheUsage) {
  struct Case {
    Arguments arguments;
    std::string problem;
  };
  // The unknown option is reported ahead of the argument count: {"out", "--fast"} has no scene
  // file either, yet the message is about --fast. A leading dash is enough to make an option, so
  // "-3" is not taken for a number or a file name.
  const Case cases[] = {
      {{}, "expected OUTPUT_DIR and SCENE_FILE"},
      {{"out"}, "expected OUTPUT_DIR and SCENE_FILE"},
      {{"out", "scene.json", "200"}, "expected OUTPUT_DIR and SCENE_FILE"},
      {{"out", "--fast"}, "unknown option --fast"},
      {{"out", "-3"}, "unknown option -3"},
  };
  for (const auto& c : cases) {
    const auto result = runDemo(c.arguments);
    // Misuse of the command line exits with 2, while a run that fails on its folder, its scene or
    // the attach exits with 1.
    EXPECT_EQ(result.exitCode, 2) << c.problem;
    EXPECT_TRUE(result.output.starts_with("zv-demo: " + c.problem + "\nusage: zv-demo")) << result.output;
  }
}

TEST(DemoRun, AnOutputFolderItCannotUseIsNamed) {
  zv::test::TempDir dir;
  const std::string file = dir.write("file", "");
  // The scene is valid, so the folder is the only thing left to complain about.
  const std::string scene = dir.write("box.json", boxScene);
  struct Case {
    std::string folder;
    std::string problem;
  };
  const Case cases[] = {{dir / "missing", "does not exist"}, {file, "is not a folder"}};
  for (const auto& c : cases) {
    const auto result = runDemo({c.folder, scene});
    EXPECT_EQ(result.exitCode, 1) << c.folder;
    // The whole output is compared, which also shows that nothing was printed before the folder
    // was checked.
    EXPECT_EQ(result.output, "zv-demo: the output folder " + c.folder + " " + c.problem + "\n");
  }
}

// The loader's message names the file and ends the output; nothing is attached or exported.
TEST(DemoRun, ASceneFileItCannotOpenIsNamed) {
  zv::test::TempDir dir;
  // Neither the registry file nor the data folder exists. Should the demo go on to attach in spite
  // of the bad scene, its log would create the data folder, which the check at the end would find.
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
  struct Case {
    std::string scene;
    std::string naming;  // how the message names the file
  };
  // The first file is absent and must be named by its full path. The second breaks off in the
  // middle of an object, so it opens but does not parse, and only the end of its name is required.
  const Case cases[] = {
      {dir / "missing.json", dir / "missing.json" + ": no such file"},
      {dir.write("bad.json", R"({"format": "zv-scene/1", "objects": [{"type": "polygon",)"), "bad.json: "},
  };
  for (const auto& c : cases) {
    const auto result = runDemo({dir.str(), c.scene});
    EXPECT_EQ(result.exitCode, 1) << c.scene;
    // Other output may come before the message, so the text is cut from the first "zv-demo: "
    // onwards. One newline in that rest then means a single line with nothing after it.
    const size_t error = result.output.find("zv-demo: ");
    ASSERT_NE(error, std::string::npos) << result.output;
    const std::string message = result.output.substr(error);
    EXPECT_TRUE(contains(message.substr(0, message.find('\n')), c.naming)) << result.output;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << "the message ends the output:\n" << result.output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "demo.zva"));
  EXPECT_FALSE(std::filesystem::exists(dir / "appdata"));
}

// Without an installation the attach fails at once; the demo says where to read why, and stops.
TEST(DemoRun, AFailedAttachStopsTheDemoAndPointsToTheLog) {
  zv::test::TempDir dir;
  zv::test::ScopedShmPrefix shm;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
  // The log lies under LOCALAPPDATA, which is why that variable is redirected: the path can be
  // predicted and no real log is touched.
  const std::string log = dir / "appdata/ve_zudeduz/Saved/Logs/dcc_zvplugin.log";
  const std::string scene = dir.write("scenes/box.json", boxScene);

  const auto result = runDemo({dir.str(), scene});

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(contains(result.output, "zv-demo: attach failed with result 1: the renderer is not installed; the log " +
                                          log + " says why\n"))
      << result.output;
  // The summary reports the export with "package written", so the missing word shows that the demo
  // stopped before that step.
  EXPECT_FALSE(contains(result.output, "package")) << result.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "demo.zva"));
  const std::string key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zo Rudeda";
  // In this chain / binds tighter than +, so dir / "registry.json" becomes a path first and is
  // then joined to the text. The message has to name both registry roots that were searched.
  const std::string why = "No renderer installation is registered: no text value DisplayIcon under HKEY_CURRENT_USER" +
                          key + " or HKEY_LOCAL_MACHINE" + key + " in the registry file " + dir / "registry.json" +
                          ", which does not exist.";
  EXPECT_TRUE(contains(zv::test::readFile(log), why));
}

// The expected numbers follow from boxScene. Two visible objects plus one instance source make 3
// meshes begun. The box splits into a red and a blue group of 2 triangles each, so 4 triangles,
// and two placements of both groups give 4 instances with 8 triangles. The renderer gets one
// placeholder instance for each of the 2 materials, all sharing a one-triangle mesh: 4 + 2 = 6
// instances, 2 + 1 = 3 meshes and 8 + 2 = 10 triangles.
TEST(DemoRun, SyncsTheSceneFileExportsAndExplainsWhatTheRendererReceived) {
  zv::test::TempDir dir;
  zv::test::ScopedShmPrefix shm;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
  zv::test::ScopedEnv record("ZV_RENDERER_RECORD", dir / "record.json");
  zv::sim::InstallOptions options;
  options.launcherSource = ZV_RENDERER_SIM_EXE;
  options.scriptPath = dir.write("script.json", R"({"brief": true})");
  zv::sim::install(dir / "renderer", options);
  // The output gets a folder of its own, because the test counts its entries at the end; scene,
  // script, registry and record stay outside it.
  std::filesystem::create_directory(dir / "out");
  const std::string scene = dir.write("box.json", boxScene);

  const auto result = runDemo({dir / "out", scene});
  // Stopped before the first check, so that no failing check leaves the process behind and the
  // shared-memory check at the end runs after the renderer has gone.
  stopLaunchedRenderer(dir / "record.json");

  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Two quads of two triangles, one group each, placed by the box and by its instance.
  for (const std::string& line : {
           "scene:    " + scene + "\ndocument: " + dir / "out/box.c4d" + " (the path the renderer attaches; not written)\n",
           "package written: " + dir / "out/demo.zva" + "\n",
           std::string("converted: 2 objects walked, 2 materials in the document\n"),
           std::string("       3 mesh objects begun (\"mesh_number\": each visible object, and each instance source "
                       "again)\n"),
           std::string("       1 renderer instances added for instance objects (\"instance_number\")\n"),
           std::string("       2 mesh groups in the connector's bundle (one per object and material), 4 triangles\n"),
           std::string("       4 instances in the bundle placing them, 8 triangles in all\n"),
           std::string("renderer received: sync command 11, outcome \"complete\"\n"),
           std::string("       2 materials (the document has 2)\n"),
           std::string("       6 instances = 4 converted\n"),
           std::string("         + 2 \"@zv@gen@\" placeholders, one per material, so unused materials reach the "
                       "renderer too\n"),
           std::string("       3 meshes used = 2 converted mesh groups\n"),
           std::string("         + 1 \"@g@m@zv_\" placeholder triangle the placeholders share\n"),
           std::string("      10 triangles over all instances\n"),
       }) {
    // Each text is searched for separately, so their order in the summary is not tested.
    EXPECT_TRUE(contains(result.output, line)) << line << "\nnot in:\n" << result.output;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out/demo.zva"));
  // The renderer is launched with the document's path although no such file is written; the entry
  // count below leaves room for demo.zva alone.
  EXPECT_EQ(zv::sim::readRecord(dir / "record.json").value()["launch"]["pluginFile"], dir / "out/box.c4d");
  // The session's cache folder lay beside the document and went with the session.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1);
  EXPECT_TRUE(shm.objectsUnderPrefix().empty());
}
