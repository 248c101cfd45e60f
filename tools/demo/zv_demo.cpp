// zv-demo: drives the connector as the plug-in does, with a generated scene, against whatever
// renderer the registry store names (the renderer stand-in in scripts/demo.sh). Usage below and
// in README.md.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "log_setup.h"
#include "result_codes.h"
#include "string_utils.h"
#include "sync_connector.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int defaultObjects = 200;
constexpr int maxObjects = 1000;  // each object holds about 150 KB of positions, twice over

constexpr const char* usage =
    "usage: zv-demo OUTPUT_DIR [OBJECTS]\n"
    "       zv-demo --help\n"
    "\n"
    "Attaches the renderer named by the registry store (ZV_REGISTRY_FILE), syncs a generated scene of\n"
    "OBJECTS objects (1 to 1000, default 200) live, exports it to OUTPUT_DIR/demo.zva, and prints how\n"
    "long each step took. OUTPUT_DIR must be an existing, writable folder. When ZV_RENDERER_RECORD\n"
    "names the renderer stand-in's record, it also prints what the renderer received.\n"
    "\n"
    "Exit codes: 0 success; 1 the attach, the sync or the export failed (a failed attach stops the\n"
    "demo); 2 wrong usage.\n";

// Engine-made names the renderer sees beside the scene's own (the connector's sync cycle).
constexpr std::string_view placeholderMesh = "@g@m@zv_";
constexpr std::string_view placeholderInstance = "@zv@gen@";
constexpr std::string_view bakedMeshPrefix = "@zvfix@";

struct SceneSize {
  int objects = defaultObjects;
  int groupsPerObject = 2;
  uint32_t trianglesPerGroup = 2000;
  int copiesPerObject = 3;
  int materials = 24;

  int meshes() const { return objects * groupsPerObject; }
  int instances() const { return meshes() * (1 + copiesPerObject); }
};

struct Arguments {
  fs::path output;
  SceneSize size;
};

int usageError(const std::string& problem) {
  std::fprintf(stderr, "zv-demo: %s\n%s", problem.c_str(), usage);
  return 2;
}

std::optional<int> parseObjects(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > maxObjects) return std::nullopt;
  return value;
}

// The arguments, or the exit code when the program ends here (help, or wrong usage).
std::variant<Arguments, int> parseArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> positional;
  for (const auto& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      std::printf("%s", usage);
      return 0;
    }
    if (argument.starts_with("-")) return usageError("unknown option " + argument);
    positional.push_back(argument);
  }
  if (positional.empty() || positional.size() > 2) return usageError("expected OUTPUT_DIR and at most OBJECTS");
  Arguments parsed{fs::absolute(positional[0]), {}};
  if (positional.size() == 2) {
    const auto objects = parseObjects(positional[1]);
    if (!objects) {
      return usageError("OBJECTS is a whole number from 1 to " + std::to_string(maxObjects) + ", not " + positional[1]);
    }
    parsed.size.objects = *objects;
  }
  return parsed;
}

// Why `folder` cannot take the package; empty when it can.
std::string folderProblem(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return "does not exist";
  if (!fs::is_directory(folder, error)) return "is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "is not writable";
  return {};
}

// Runs `step`, prints its name and duration, and returns what it returned.
template <typename Step>
auto timed(const char* name, Step&& step) {
  const auto start = Clock::now();
  auto result = step();
  const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%-28s %10.1f ms\n", name, ms);
  return result;
}

Zv::Matrix4 translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// A strip of triangles rising in z, so every group has its own shape.
std::vector<float> strip(uint32_t triangles, float offset) {
  std::vector<float> positions;
  positions.reserve(size_t{triangles} * 9);
  for (uint32_t t = 0; t < triangles; ++t) {
    const float z = offset + 0.01f * static_cast<float>(t);
    positions.insert(positions.end(), {0, 0, z, 1, 0, z, 0, 1, z + 0.005f});
  }
  return positions;
}

std::u16string wide(const std::string& text) { return Zv::utf8ToWide(text); }

void addMaterials(Zv::SyncConnector* connector, const SceneSize& size) {
  for (int m = 0; m < size.materials; ++m) {
    const std::u16string name = wide("Paint/" + std::to_string(m));
    Zv::addMaterialV2(connector, name.c_str());
    Zv::setMaterialType(connector, name.c_str(), m % 4 == 3 ? 6 : 0);
    Zv::setMaterialFloatProperty(connector, name.c_str(), u"Roughness", 0.1f * static_cast<float>(m % 10));
    Zv::setMaterialIntProperty(connector, name.c_str(), u"Layer", m);
  }
}

// Objects with material groups, then copies of each object placed elsewhere.
void addObjects(Zv::SyncConnector* connector, const SceneSize& size) {
  for (int o = 0; o < size.objects; ++o) {
    const std::u16string name = wide("Object_" + std::to_string(o));
    const auto matrix = translation(static_cast<float>(o % 20) * 50, 0, static_cast<float>(o / 20) * 50);
    Zv::beginObjectFlagged(connector, name.c_str(), matrix.data(), name.c_str(), true);
    for (int g = 0; g < size.groupsPerObject; ++g) {
      const std::u16string key = wide("Paint/" + std::to_string((o + g) % size.materials));
      const auto positions = strip(size.trianglesPerGroup, static_cast<float>(g));
      Zv::addMeshData(connector, key.c_str(), size.trianglesPerGroup, positions.data(), nullptr, nullptr,
                      static_cast<int32_t>(Zv::CoordOrder::ZXY));
    }
    Zv::finishObject(connector);
    for (int c = 0; c < size.copiesPerObject; ++c) {
      const std::u16string copy = wide("Copy_" + std::to_string(o) + "_" + std::to_string(c));
      const auto at = translation(static_cast<float>(o % 20) * 50, 100.0f + 50 * c, static_cast<float>(o / 20) * 50);
      Zv::addInstance(connector, name.c_str(), copy.c_str(), at.data(), copy.c_str(), true);
    }
  }
}

void fill(Zv::SyncConnector* connector, const SceneSize& size) {
  Zv::setMaterialVersion(connector, 1);
  addMaterials(connector, size);
  addObjects(connector, size);
}

const char* resultMeaning(int32_t result) {
  static const char* const meanings[] = {
      "attached", "the renderer is not installed", "the renderer is not open", "the installed version is not supported",
      "the renderer is busy rendering", "the renderer is busy updating", "cancelled in the renderer",
      "unknown error (a wait may have run out)", "network error"};
  return result >= 0 && result <= Zv::resultNetworkError ? meanings[result] : "unexpected result";
}

bool attachRenderer(const std::u16string& documentPath) {
  const int32_t attached = timed("attach renderer", [&] { return Zv::openRenderer(documentPath.c_str()); });
  if (attached == Zv::resultSuccess) return true;
  std::fflush(stdout);  // the timings first, when both streams go to one place
  std::fprintf(stderr, "zv-demo: attach failed with result %d: %s; the log %s says why\n", attached,
               resultMeaning(attached), Zv::logFilePath().c_str());
  return false;
}

bool syncScene(Zv::SyncConnector* connector, const std::u16string& documentPath, const SceneSize& size) {
  Zv::setSceneName(connector, documentPath.c_str());
  Zv::setIncludeUnusedMaterials(connector, true);
  timed("fill connector", [&] { return fill(connector, size), 0; });
  const int32_t handshake = timed("handshake", [&] { return Zv::beginSync(connector); });
  bool sent = false;
  if (handshake == Zv::resultSuccess) sent = timed("send scene", [&] { return Zv::sendScene(connector); });
  Zv::disconnect(connector);
  std::printf("handshake result %d (%s), scene %s\n", handshake, resultMeaning(handshake), sent ? "sent" : "NOT sent");
  return sent;
}

bool exportPackage(const std::u16string& target, const SceneSize& size) {
  Zv::SyncConnector* connector = Zv::createConnector();
  Zv::setSceneName(connector, target.c_str());
  timed("fill export connector", [&] { return fill(connector, size), 0; });
  const bool written = timed("write package", [&] { return Zv::exportPackage(connector, target.c_str()); });
  Zv::destroyConnector(connector);
  std::printf("package %s\n", written ? "written" : "NOT written");
  return written;
}

// The stand-in saves its record after accepting the handshake and again when the sync ends; the
// demo may read it in between, since the plug-in's last acknowledgement can arrive first.
bool isInProgress(const std::string& outcome) { return outcome == "handshake" || outcome == "data phase"; }

// The stand-in's record once its first sync has ended (a few seconds at most).
std::optional<json> readFinishedRecord(const std::string& path) {
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < giveUp) {
    std::ifstream in(path);
    const auto record = json::parse(in, nullptr, false);
    if (!record.is_discarded() && record.contains("syncs") && !record["syncs"].empty() &&
        !isInProgress(record["syncs"][0].value("outcome", ""))) {
      return record;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// What the received instances hold beside the scene's own: engine-made placeholders and the
// world-space copies of meshes under sheared or extremely scaled matrices.
struct EngineAdditions {
  size_t placeholderInstances = 0;
  std::set<std::string> bakedMeshes;
};

EngineAdditions engineAdditions(const json& instances) {
  EngineAdditions added;
  for (const auto& instance : instances) {
    const std::string mesh = instance.value("mesh", "");
    if (mesh == placeholderMesh) ++added.placeholderInstances;
    if (mesh.starts_with(bakedMeshPrefix)) added.bakedMeshes.insert(mesh);
  }
  return added;
}

void printSync(const json& sync, const SceneSize& size) {
  const json instances = sync.value("instances", json::array());
  const auto added = engineAdditions(instances);
  const int usedMeshes = sync.value("usedMeshCount", 0);
  const size_t placeholderMeshes = added.placeholderInstances > 0 ? 1 : 0;
  std::printf("renderer received: sync command %d, outcome \"%s\"\n", sync.value("command", 0),
              sync.value("outcome", "").c_str());
  std::printf("  %6zu materials (the scene has %d)\n", sync.value("materials", json::array()).size(), size.materials);
  std::printf("  %6zu instances = %zu of the scene (%d objects x %d material groups, each object placed once and "
              "copied %d times: %d)\n         + %zu \"%s\" placeholders, one per material, so unused materials reach "
              "the renderer too\n",
              instances.size(), instances.size() - added.placeholderInstances, size.objects, size.groupsPerObject,
              size.copiesPerObject, size.instances(), added.placeholderInstances, placeholderInstance.data());
  std::printf("  %6d meshes used = %zu of the scene (one per object and group, shared by the copies: %d)\n"
              "         + %zu \"%s\" placeholder triangle the placeholders share\n"
              "         + %zu \"%s...\" world-space copies, made for sheared or extremely scaled instances\n",
              usedMeshes, usedMeshes - placeholderMeshes - added.bakedMeshes.size(), size.meshes(), placeholderMeshes,
              placeholderMesh.data(), added.bakedMeshes.size(), bakedMeshPrefix.data());
  std::printf("  %s triangles over all instances; %d acknowledged blocks (materials, instances, 5 per used mesh, "
              "instance paths); a bulk mapping of %s bytes\n",
              sync.contains("header") ? sync["header"].value("triangleCount", json()).dump().c_str() : "?",
              sync.value("acks", 0), sync.value("bulkSize", json()).dump().c_str());
}

void printReceived(const char* recordPath, const SceneSize& size) {
  if (!recordPath || !*recordPath) return;
  const auto record = readFinishedRecord(recordPath);
  if (!record) {
    std::printf("the renderer recorded no finished sync in %s\n", recordPath);
    return;
  }
  printSync((*record)["syncs"][0], size);
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
  const auto& [output, size] = std::get<Arguments>(parsed);
  if (const std::string problem = folderProblem(output); !problem.empty()) {
    std::fprintf(stderr, "zv-demo: the output folder %s %s\n", output.c_str(), problem.c_str());
    return 1;
  }
  std::printf("scene: %d objects x %d groups x %u triangles, %d copies each, %d materials\n", size.objects,
              size.groupsPerObject, size.trianglesPerGroup, size.copiesPerObject, size.materials);
  Zv::setPluginInfo(u"C4D_3.0.0.0020");
  const std::u16string documentPath = wide((output / "demo.c4d").string());
  // The connector sets up the log first, so an attach that fails leaves its reasons there.
  std::unique_ptr<Zv::SyncConnector, void (*)(Zv::SyncConnector*)> live(Zv::createConnector(), Zv::destroyConnector);
  if (!attachRenderer(documentPath)) return 1;
  const bool synced = syncScene(live.get(), documentPath, size);
  live.reset();
  printReceived(std::getenv("ZV_RENDERER_RECORD"), size);
  const bool exported = exportPackage(wide((output / "demo.zva").string()), size);
  return synced && exported ? 0 : 1;
}
