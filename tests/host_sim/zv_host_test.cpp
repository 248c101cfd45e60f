// zv-host run as a real process: its command line, folders, scene files and modules it cannot
// use, a failed attach, a live sync and an export against the installed renderer stand-in, and the
// dialog it keeps open for the renderer's commands.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_run.h"
#include "installation.h"
#include "record.h"
#include "scene_server.h"
#include "scoped_affinity.h"
#include "scoped_env.h"
#include "scoped_shm_prefix.h"
#include "temp_dir.h"
#include "udp_sender.h"
#include "zva_decoder.h"

namespace {

using namespace zv::test::host_run;

bool contains(const std::string& text, const std::string& wanted) { return text.find(wanted) != std::string::npos; }

// A box of two quads, one painted blue through a selection and the rest red, and an instance of
// it: two material groups, sent as the box's own mesh object and again as the instance's source.
// The editor view looks through its own camera, as every view of the host does.
constexpr const char* boxScene = R"({"format": "zv-scene/1",
  "document": {"view": {"camera": {"name": "Editor camera", "type": "camera", "matrix": {"pos": [0, 2, -8]}}}},
  "materials": [{"ref": "red", "name": "Red"}, {"ref": "blue", "name": "Blue"}],
  "objects": [
    {"ref": "box", "name": "Box", "type": "polygon",
     "points": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1]],
     "polygons": [[0, 1, 2, 3], [0, 1, 5, 4]],
     "tags": [{"type": "polySelection", "name": "side", "polygons": [1]},
              {"type": "texture", "material": "red"},
              {"type": "texture", "material": "blue", "selection": "side"}]},
    {"name": "Copy", "type": "instance", "matrix": {"pos": [3, 0, 0]}, "params": {"1001": {"link": "box"}}}]})";

bool startsWith(const std::string& text, std::string_view start) { return text.starts_with(start); }
bool endsWith(const std::string& text, std::string_view end) { return text.ends_with(end); }

// The triangles of the document's meshes that reached the raw channel (mode 0): the engine's
// placeholder triangle and world-space copies aside.
size_t rawChannelTriangles(const nlohmann::json& record) {
  size_t indices = 0;
  for (const auto& mesh : record["syncs"][0]["meshes"]) {
    const std::string name = mesh["name"];
    if (name != "@g@m@zv_" && !startsWith(name, "@zvfix@")) indices += mesh["indexCount"].get<size_t>();
  }
  return indices / 3;
}

// The triangles of the document's meshes that reached the scene server (mode 1): triangle soups,
// three indices per face; the one-triangle mesh of each material aside.
size_t sceneServerTriangles(const nlohmann::json& sceneRecord) {
  size_t indices = 0;
  for (const auto& set : sceneRecord["sets"]) {
    for (const char* list : {"entities", "extraEntities"})
      for (const auto& entity : set[list])
        if (entity["kind"] == "mesh" && !endsWith(entity["path"], "_mtlCache")) indices += entity["indices"].get<size_t>();
  }
  return indices / 3;
}

// The steady clock in nanoseconds: the sender stamps its messages with it, and it is one clock
// for every process of the machine.
int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The scene server's messages in the order they arrived, each with its "target"; every request
// was answered 200, so each has its entry.
std::vector<nlohmann::json> messagesInArrivalOrder(const nlohmann::json& sceneRecord) {
  const std::map<std::string, std::string> listOf = {
      {"fence", "fences"}, {"set", "sets"}, {"delete", "deletes"}, {"query", "queries"}};
  std::map<std::string, size_t> next;
  std::vector<nlohmann::json> messages;
  for (const auto& request : sceneRecord["requests"]) {
    EXPECT_EQ(request["status"], 200) << request.dump();
    const auto list = listOf.find(request["target"]);
    if (list == listOf.end()) continue;
    nlohmann::json message = sceneRecord[list->second].at(next[list->second]++);
    message["target"] = request["target"];
    messages.push_back(std::move(message));
  }
  return messages;
}

// What every sync of `document` in mode 1 sends, as the sender builds it: one session; the
// announcement (a begin fence naming the scene with the flag set, an empty end fence) and the
// render state queries numbered by their own counter from 0; each message stamped when it was
// built, between `before` and `after`, in the order it went out.
void expectAnnouncedScene(const nlohmann::json& sceneRecord, const std::string& document, int64_t before, int64_t after) {
  const std::vector<nlohmann::json> messages = messagesInArrivalOrder(sceneRecord);
  ASSERT_GE(messages.size(), 3u);
  const auto withoutStamp = [](nlohmann::json message) {
    for (const char* key : {"sessionId", "timestamp"}) message.erase(key);
    return message;
  };
  EXPECT_EQ(withoutStamp(messages[0]), nlohmann::json({{"target", "fence"}, {"messageId", 0}, {"type", 1}, {"tag", ""},
                                                       {"sceneName", document}, {"flag", true}}));
  EXPECT_EQ(withoutStamp(messages[1]), nlohmann::json({{"target", "fence"}, {"messageId", 1}, {"type", 2}, {"tag", ""},
                                                       {"sceneName", ""}, {"flag", false}}));
  EXPECT_EQ(messages[2]["target"], "query");
  EXPECT_EQ(messages[2]["messageId"], 2);
  EXPECT_EQ(messages[2]["type"], 6);
  int64_t previous = before;
  for (const auto& message : messages) {
    EXPECT_EQ(message["sessionId"], messages[0]["sessionId"]) << message.dump();
    const int64_t stamp = message["timestamp"];
    EXPECT_LE(previous, stamp) << message.dump();
    previous = stamp;
  }
  EXPECT_LE(previous, after);
}

// The sets' entries of `list` ("assets", "entities", "propertyInfos") over every set, in order.
nlohmann::json allOf(const nlohmann::json& sceneRecord, const char* list) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& set : sceneRecord["sets"])
    for (const auto& entry : set[list]) entries.push_back(entry);
  return entries;
}

// A material's property values by name.
nlohmann::json propertyValues(const nlohmann::json& material) {
  nlohmann::json values = nlohmann::json::object();
  for (const auto& property : material["properties"]) values[property["name"].get<std::string>()] = property["value"];
  return values;
}

}  // namespace

TEST(HostCommandLine, HelpPrintsTheUsageAndSucceeds) {
  for (const Arguments& arguments : {Arguments{"--help"}, Arguments{"-h"}, Arguments{"sync", "--help"}}) {
    const auto result = runHost(arguments);
    EXPECT_EQ(result.exitCode, 0) << arguments[0];
    EXPECT_TRUE(result.output.starts_with("usage: zv-host [OPTIONS] sync SCENE\n")) << result.output;
  }
}

TEST(HostCommandLine, RefusesWrongArgumentsWithTheUsage) {
  struct Case {
    Arguments arguments;
    std::string problem;
  };
  const Case cases[] = {
      {{}, "expected sync, export or serve"},
      {{"burn", "scene.json"}, "unknown command burn"},
      {{"sync"}, "expected sync SCENE"},
      {{"serve", "a.json", "b.json"}, "expected serve SCENE"},
      {{"export", "scene.json"}, "expected export SCENE OUT.zva"},
      {{"sync", "scene.json", "--fast"}, "unknown option --fast"},
      {{"sync", "scene.json", "--module"}, "--module needs a value"},
  };
  for (const auto& c : cases) {
    const auto result = runHost(c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.problem;
    EXPECT_TRUE(result.output.starts_with("zv-host: " + c.problem + "\nusage: zv-host")) << result.output;
  }
}

// Each is named, with exit code 1, before anything is attached.
TEST(HostRun, WhatItCannotUseIsNamed) {
  zv::test::TempDir dir;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
  const std::string file = dir.write("file", "");
  const std::string scene = dir.write("box.json", boxScene);
  const std::string bad = dir.write("bad.json", R"({"format": "zv-scene/1", "objects": [{"type": "polygon",)");
  struct Case {
    Arguments arguments;
    std::string message;  // the start of the error line
  };
  const Case cases[] = {
      {{"--document-folder", dir / "missing", "sync", scene}, "zv-host: the document folder " + dir / "missing" + " does not exist\n"},
      {{"--document-folder", file, "sync", scene}, "zv-host: the document folder " + file + " is not a folder\n"},
      {{"export", scene, dir / "missing/out.zva"}, "zv-host: the folder of the package " + dir / "missing" + " does not exist\n"},
      {{"sync", dir / "missing.json"}, "zv-host: " + dir / "missing.json" + ": no such file"},
      {{"sync", bad}, "zv-host: bad.json: byte 57: "},
      {{"--module", file, "sync", scene}, "zv-host: cannot load the module " + file + ": "},
  };
  for (const auto& c : cases) {
    const auto result = runHost(c.arguments);
    EXPECT_EQ(result.exitCode, 1) << c.message;
    EXPECT_TRUE(contains(result.output, c.message)) << c.message << "\nnot in:\n" << result.output;
    EXPECT_FALSE(contains(result.output, "registered:")) << result.output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "appdata"));
}

// Without an installation the start of the live sync fails at once, with the plug-in's message.
TEST(HostRun, AFailedAttachShowsThePluginsMessage) {
  zv::test::TempDir dir;
  zv::test::ScopedShmPrefix shm;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
  const std::string scene = dir.write("scenes/box.json", boxScene);

  const auto result = runHost({"sync", scene});

  EXPECT_EQ(result.exitCode, 1);
  for (const std::string line : {
           "registered: command 1055557 \"Zo Rudeda Bridge\" (icon zv_icon.ico)\n",
           "registered: scene saver 1056564 \"ZvA(.zva)\" (.zva)\n",
           "  the plug-in showed: Zo Rudeda is not installed on this computer. Install Zo Rudeda, then start "
           "the synchronisation again.\n",
           "  status: Not connected  View not linked\n",
           "zv-host: the live sync did not start\n",
       }) {
    EXPECT_TRUE(contains(result.output, line)) << line << "\nnot in:\n" << result.output;
  }
  EXPECT_FALSE(contains(result.output, "stop the live sync")) << result.output;
}

TEST(HostRun, SyncsTheSceneThroughTheDialogAndExplainsWhatTheRendererReceived) {
  zv::test::TempDir dir;
  InstalledRenderer renderer(dir);
  std::filesystem::create_directory(dir / "documents");
  const std::string scene = dir.write("box.json", boxScene);

  const auto result = runHost({"--document-folder", dir / "documents", "sync", scene});

  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Two quads of two triangles, one group each, placed by the box and by its instance.
  for (const std::string& line : {
           "document: " + dir / "documents/box.c4d" + " (never written)\n",
           std::string("registered: command 1055557 \"Zo Rudeda Bridge\" (icon zv_icon.ico)\n"),
           std::string("start the live sync (10001)"),
           std::string("  status: Connected to Zo Rudeda  View linked\n"),
           std::string("send the lights (10005)"),
           std::string("stop the live sync (10001)"),
           std::string("renderer received: sync command 11, outcome \"complete\"\n"),
           std::string("       2 materials (the document has 2)\n"),
           std::string("       6 instances = 4 converted\n"),
           std::string("       3 meshes used = 2 converted mesh groups\n"),
           std::string("      10 triangles over all instances\n"),
       }) {
    EXPECT_TRUE(contains(result.output, line)) << line << "\nnot in:\n" << result.output;
  }
  EXPECT_FALSE(contains(result.output, "the plug-in showed")) << result.output;
  EXPECT_EQ(zv::sim::readRecord(renderer.recordPath).value()["launch"]["pluginFile"], dir / "documents/box.c4d");
  // The session's cache folder lay beside the document and went with the session.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "documents"));
}

// A user's own model file: the host opens it in its editor view, so the view camera goes with
// the model. The OBJ cube spans -0.5 to 0.5; the editor camera frames it from heading 30 and
// pitch -20 degrees at √5 times its radius √3 / 2, which the renderer receives in its axes
// (z, x, y) as the position and the view axis (-cos 20° sin 30°, -sin 20°, cos 20° cos 30°).
TEST(HostRun, SyncsAModelFileWithItsEditorViewCamera) {
  const std::filesystem::path model = "/usr/share/assimp/models/OBJ/box.obj";
  if (!std::filesystem::exists(model)) GTEST_SKIP() << "the assimp-testmodels package is not installed";
  zv::test::TempDir dir;
  InstalledRenderer renderer(dir);

  const auto result = runHost({"sync", model});

  EXPECT_EQ(result.exitCode, 0) << result.output;
  const nlohmann::json record = zv::sim::readRecord(renderer.recordPath).value();
  ASSERT_FALSE(record["syncs"].empty()) << record.dump();
  EXPECT_EQ(record["syncs"][0]["header"]["triangleCount"], 13) << "12 of the cube, 1 of the placeholder";
  const auto isViewCamera = [](const nlohmann::json& message) { return message["message"] == 5; };
  const auto& notifications = record["notifications"];
  const auto view = std::find_if(notifications.begin(), notifications.end(), isViewCamera);
  ASSERT_NE(view, notifications.end()) << record.dump();
  const std::vector<double> position{-1.5759124335, 0.9098534677, 0.6623191596};
  const std::vector<double> forward{0.8137976813, -0.4698463104, -0.3420201433};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR((*view)["position"][i].get<double>(), position[i], 1e-6) << i;
    EXPECT_NEAR((*view)["forward"][i].get<double>(), forward[i], 1e-6) << i;
  }
}

// A start that fails after the attach, with the renderer gone before the model: zv-host names the
// step the dialog showed when it failed, and the connector's console lines.
TEST(HostRun, AFailedStartNamesTheStepThatFailed) {
  zv::test::TempDir dir;
  InstalledRenderer renderer(dir, R"({"brief": true, "dieAt": "dataPhase"})");
  const std::string scene = dir.write("box.json", boxScene);

  const auto result = runHost({"sync", scene});

  EXPECT_EQ(result.exitCode, 1);
  for (const std::string line : {
           "zv-host: the live sync did not start\n  the step that failed: Sending the model...  View not linked\n",
           "the connector's console said:\n",
           "  StartZvRender\n",
       }) {
    EXPECT_TRUE(contains(result.output, line)) << line << "\nnot in:\n" << result.output;
  }
}

TEST(HostRun, ExportsWithThePluginsSceneSaver) {
  zv::test::TempDir dir;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
  const std::string scene = dir.write("box.json", boxScene);

  const auto result = runHost({"export", scene, dir / "box.zva"});

  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "package written: " + dir / "box.zva" + "\n")) << result.output;
  const auto package = zv::sim::decodeZva(dir / "box.zva");
  EXPECT_FALSE(package.value("entries", nlohmann::json::array()).empty()) << package.dump();
  // The demo's table of the entries: names padded to the longest ("zvmaterial.xml", 14), sizes
  // right-aligned in 12 columns.
  const auto table = zv::test::runChild({ZV_RENDERER_SIM_EXE, "decode-zva", dir / "box.zva", "--entries"},
                                        zv::test::ChildErrors::InOutput);
  EXPECT_EQ(table.exitCode, 0) << table.output;
  EXPECT_TRUE(table.output.starts_with("entry                 bytes\n")) << table.output;
  EXPECT_TRUE(contains(table.output, "\ntextures/                 0\n")) << table.output;
}

// The renderer's commands drive the open dialog until the host is told to end.
TEST(HostRun, ServeObeysTheRenderersCommandsUntilStopped) {
  zv::test::TempDir dir;
  InstalledRenderer renderer(dir);
  const zv::test::UdpSender sender;
  const uint16_t port = zv::test::freeUdpPort();
  zv::test::ScopedEnv commandPort("ZV_COMMAND_PORT", std::to_string(port));
  const std::string scene = dir.write("box.json", boxScene);

  zv::test::RunningChild host(hostCommand({"serve", scene}), zv::test::ChildErrors::InOutput);
  ASSERT_TRUE(host.waitForOutput("  status: Not connected  View not linked\n", std::chrono::seconds(60))) << host.output();
  sender.send(port, "StartSync");
  EXPECT_TRUE(host.waitForOutput("  status: Connected to Zo Rudeda  View linked\n", std::chrono::seconds(60)))
      << host.output();
  sender.send(port, "StopSync");
  const auto stoppedAfterStarting = [](const std::string& output) {
    const size_t started = output.find("  status: Connected to Zo Rudeda");
    return started != std::string::npos &&
           output.find("  status: Not connected  View not linked\n", started) != std::string::npos;
  };
  EXPECT_TRUE(host.waitForOutput(stoppedAfterStarting, std::chrono::seconds(60))) << host.output();
  ::kill(host.pid(), SIGTERM);
  const auto result = host.wait();

  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "serving: the dialog is open and obeys the renderer's commands on UDP 127.0.0.1:" +
                                          std::to_string(port)))
      << result.output;
  EXPECT_TRUE(contains(result.output, "stopping\n")) << result.output;
}

// Sync mode 1 as its user meets it: the same live sync, the model going to the stand-in's scene
// server as scene-protocol batches, with the same triangles as the raw channel receives in mode 0.
TEST(HostRun, SyncModeOneSendsTheSameMeshesToTheSceneServer) {
  const std::filesystem::path models = "/usr/share/assimp/models";
  if (!std::filesystem::exists(models)) GTEST_SKIP() << "the assimp-testmodels package is not installed";
  // For the OBJ box, one object at the origin under its one material, which the importer fills
  // with its defaults (diffuse 0.6, #999999).
  const nlohmann::json originBox = {
      {"position", {0.0, 0.0, 0.0}}, {"rotation", {0.0, 0.0, 0.0, 1.0}}, {"scale", {1.0, 1.0, 1.0}}};
  const struct {
    std::string file;
    nlohmann::json meshTransform;  // of the document's one mesh; null: not worked out
    nlohmann::json materialValues;  // some property values of the document's one material; null: not worked out
  } cases[] = {
      {ZV_SAMPLE_SCENE, nullptr, nullptr},
      {models / "OBJ/box.obj", originBox, {{"name", "Default"}, {"Diffuse (Color)", "#999999"}, {"type", "template_custom"}}},
      {models / "glTF2/BoxTextured-glTF/BoxTextured.gltf", nullptr, nullptr},
  };
  for (const auto& [file, meshTransform, materialValues] : cases) {
    size_t rawTriangles = 0;
    {
      zv::test::TempDir dir;
      RendererForMode renderer(dir, std::nullopt);
      const auto result = runHost({"sync", file});
      ASSERT_EQ(result.exitCode, 0) << file << "\n" << result.output;
      rawTriangles = rawChannelTriangles(zv::sim::readRecord(renderer.recordPath).value());
    }
    zv::test::TempDir dir;
    RendererForMode renderer(dir, "1");
    std::filesystem::create_directory(dir / "documents");

    const int64_t before = steadyNanoseconds();
    const auto result = runHost({"--document-folder", dir / "documents", "sync", file});
    const int64_t after = steadyNanoseconds();

    EXPECT_EQ(result.exitCode, 0) << file << "\n" << result.output;
    const nlohmann::json scene = renderer.sceneRecord();
    EXPECT_GT(rawTriangles, 0u) << file;
    EXPECT_EQ(sceneServerTriangles(scene), rawTriangles) << file << "\n" << scene.dump();
    const std::string document = dir / ("documents/" + std::filesystem::path(file).stem().string() + ".c4d[M_Realtime]");
    expectAnnouncedScene(scene, document, before, after);
    EXPECT_EQ(scene["errors"], nlohmann::json::array());
    // The engine's configuration record and default material, as it builds them.
    const nlohmann::json config = {{"name", "DCC_CONFIG"}, {"sourceKind", 1}, {"type", 4},
                                   {"value", nlohmann::json({{"model_file_path", document}}).dump()}};
    EXPECT_EQ(allOf(scene, "propertyInfos"), nlohmann::json::array({config})) << file;
    const nlohmann::json assets = allOf(scene, "assets");
    ASSERT_FALSE(assets.empty()) << file;
    EXPECT_EQ(assets[0], nlohmann::json::parse(R"({"kind": "material", "name": "No Material", "id": 0, "index": 0,
      "label": "", "toggles": [], "properties": [{"name": "diffuse_color", "type": 3, "value": [1.0, 1.0, 1.0, 0.0]},
      {"name": "type", "type": 6, "value": "template_custom"},
      {"name": "KeyForFurniture", "type": 6, "value": "No Material"}]})"));
    if (!meshTransform.is_null()) {
      nlohmann::json meshes = nlohmann::json::array();
      for (const auto& entity : allOf(scene, "entities"))
        if (entity["kind"] == "mesh" && !endsWith(entity["path"], "_mtlCache")) meshes.push_back(entity);
      ASSERT_EQ(meshes.size(), 1u) << file;
      for (const auto& [key, value] : meshTransform.items()) EXPECT_EQ(meshes[0][key], value) << key;
    }
    if (!materialValues.is_null()) {
      ASSERT_EQ(assets.size(), 2u) << file;
      const nlohmann::json values = propertyValues(assets[1]);
      for (const auto& [key, value] : materialValues.items()) EXPECT_EQ(values[key], value) << key;
    }
    EXPECT_TRUE(zv::sim::readRecord(renderer.recordPath).value()["syncs"].empty()) << "no model on the raw channel";
    for (const std::string& line : {
             "scene server 127.0.0.1:" + std::to_string(renderer.port) + " received:\n",
             std::string("       1 batch of "),
             "       1 announcement of the scene \"" + document + "\"",
             std::string("       1 render state query, the last answered [\"OK\"]\n"),
             " of the document's objects, " + std::to_string(rawTriangles) + " triangles (each sent as a triangle soup)\n",
         }) {
      EXPECT_TRUE(contains(result.output, line)) << line << "\nnot in:\n" << result.output;
    }
    EXPECT_FALSE(contains(result.output, "renderer received: sync command")) << result.output;
  }
}

// On one processor (an affinity of one CPU, as under taskset -c 0) a sync ends in either sync
// mode: nothing it waits for needs a second thread of the scheduler.
TEST(HostRun, SyncEndsOnOneProcessorInEitherSyncMode) {
  struct Case {
    std::string mode;
    std::string received;  // what the renderer's record shows of the model
  };
  const Case cases[] = {
      {"0", "renderer received: sync command 11, outcome \"complete\"\n"},
      {"1", "       1 batch of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sync mode " + c.mode);
    zv::test::TempDir dir;
    RendererForMode renderer(dir, c.mode);
    const std::string scene = dir.write("box.json", boxScene);
    std::optional<zv::test::RunningChild> host;
    {
      const zv::test::ScopedAffinity oneCpu(1);
      host.emplace(hostCommand({"sync", scene}), zv::test::ChildErrors::InOutput);
    }

    // A bound on hanging, far above the few seconds a sync takes.
    ASSERT_TRUE(host->waitForEnd(std::chrono::seconds(60))) << "zv-host hangs on one processor:\n" << host->output();
    const auto result = host->wait();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(contains(result.output, c.received)) << result.output;
  }
}

// The scene server's render state that refuses the model reaches the user as the plug-in's message.
TEST(HostRun, SyncModeOneShowsTheRenderersRefusalOfTheModel) {
  zv::test::TempDir dir;
  RendererForMode renderer(dir, "1", R"({"brief": true, "sceneServer": {"states": ["MODEL_INVALID"]}})");
  const std::string scene = dir.write("box.json", boxScene);

  std::filesystem::create_directory(dir / "documents");

  const int64_t before = steadyNanoseconds();
  const auto result = runHost({"--document-folder", dir / "documents", "sync", scene});
  const int64_t after = steadyNanoseconds();

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(contains(result.output, "  the plug-in showed: Zo Rudeda reports that the model is invalid")) << result.output;
  const nlohmann::json record = renderer.sceneRecord();
  EXPECT_TRUE(record["sets"].empty()) << record.dump();
  expectAnnouncedScene(record, dir / "documents/box.c4d[M_Realtime]", before, after);
  EXPECT_EQ(record["queries"].back()["answer"], nlohmann::json({"MODEL_INVALID"}));
}

// A sync mode the module refuses is named where the user of the host looks: its console.
TEST(HostRun, ARefusedSyncModeIsNamed) {
  zv::test::TempDir dir;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
  zv::test::ScopedEnv syncMode("ZV_SYNC_MODE", "scene");
  const std::string scene = dir.write("box.json", boxScene);

  const auto result = runHost({"export", scene, dir / "box.zva"});

  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "the plug-in's diagnostic console said:\n  ZV_SYNC_MODE=scene refused: 0 (the raw "
                                      "channel) or 1 (the scene protocol); sync mode 0 is used\n"))
      << result.output;
}
