// zv-demo: drives the connector as the plug-in does, with a generated scene, against whatever
// renderer the registry store names (the renderer stand-in in scripts/demo.sh).
//
//   zv-demo OUTPUT_DIR [OBJECTS]
//
// Syncs the scene live, exports it to OUTPUT_DIR/demo.zva, and prints how long each step took.
// When ZV_RENDERER_RECORD names the stand-in's record, it also prints what the renderer received.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "result_codes.h"
#include "string_utils.h"
#include "sync_connector.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SceneSize {
  int objects;
  int groupsPerObject = 2;
  uint32_t trianglesPerGroup = 2000;
  int copiesPerObject = 3;
  int materials = 24;
};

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

int syncLive(const std::u16string& documentPath, const SceneSize& size) {
  const int32_t attached = timed("attach renderer", [&] { return Zv::openRenderer(documentPath.c_str()); });
  if (attached != Zv::resultSuccess) {
    std::printf("attach failed with result %d\n", attached);
    return 1;
  }
  Zv::SyncConnector* connector = Zv::createConnector();
  Zv::setSceneName(connector, documentPath.c_str());
  Zv::setIncludeUnusedMaterials(connector, true);
  timed("fill connector", [&] { return fill(connector, size), 0; });
  const int32_t handshake = timed("handshake", [&] { return Zv::beginSync(connector); });
  bool sent = false;
  if (handshake == Zv::resultSuccess) sent = timed("send scene", [&] { return Zv::sendScene(connector); });
  Zv::disconnect(connector);
  Zv::destroyConnector(connector);
  std::printf("handshake result %d, scene %s\n", handshake, sent ? "sent" : "NOT sent");
  return sent ? 0 : 1;
}

int exportPackage(const std::u16string& target, const SceneSize& size) {
  Zv::SyncConnector* connector = Zv::createConnector();
  Zv::setSceneName(connector, target.c_str());
  timed("fill export connector", [&] { return fill(connector, size), 0; });
  const bool written = timed("write package", [&] { return Zv::exportPackage(connector, target.c_str()); });
  Zv::destroyConnector(connector);
  std::printf("package %s\n", written ? "written" : "NOT written");
  return written ? 0 : 1;
}

// The stand-in's record once its first sync has ended (a few seconds at most).
std::optional<nlohmann::json> readFinishedRecord(const std::string& path) {
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < giveUp) {
    std::ifstream in(path);
    const auto record = nlohmann::json::parse(in, nullptr, false);
    if (!record.is_discarded() && record.contains("syncs") && !record["syncs"].empty() &&
        record["syncs"][0].value("outcome", "") != "data phase") {
      return record;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

void printReceived(const char* recordPath) {
  if (!recordPath || !*recordPath) return;
  const auto record = readFinishedRecord(recordPath);
  if (!record) {
    std::printf("the renderer recorded no finished sync in %s\n", recordPath);
    return;
  }
  const auto& sync = (*record)["syncs"][0];
  std::printf("renderer received: command %d, outcome \"%s\", %zu materials, %zu instances, %d used meshes, "
              "%d acknowledged blocks, %s triangles, bulk mapping %s bytes\n",
              sync.value("command", 0), sync.value("outcome", "").c_str(), sync.value("materials", nlohmann::json::array()).size(),
              sync.value("instances", nlohmann::json::array()).size(), sync.value("usedMeshCount", 0), sync.value("acks", 0),
              sync.contains("header") ? sync["header"].value("triangleCount", nlohmann::json()).dump().c_str() : "?",
              sync.value("bulkSize", nlohmann::json()).dump().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: zv-demo OUTPUT_DIR [OBJECTS]\n");
    return 2;
  }
  const std::filesystem::path output = std::filesystem::absolute(argv[1]);
  const SceneSize size{argc == 3 ? std::max(1, std::atoi(argv[2])) : 200};
  std::printf("scene: %d objects x %d groups x %u triangles, %d copies each, %d materials\n", size.objects,
              size.groupsPerObject, size.trianglesPerGroup, size.copiesPerObject, size.materials);
  Zv::setPluginInfo(u"C4D_3.0.0.0020");
  const int live = syncLive(wide((output / "demo.c4d").string()), size);
  printReceived(std::getenv("ZV_RENDERER_RECORD"));
  const int exported = exportPackage(wide((output / "demo.zva").string()), size);
  return live || exported;
}
