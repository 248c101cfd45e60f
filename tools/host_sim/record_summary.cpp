#include "record_summary.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "record.h"

namespace zv::host {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Engine-made names the renderer sees beside the converted ones (the connector's sync cycle).
constexpr std::string_view placeholderMesh = "@g@m@zv_";
constexpr std::string_view placeholderInstance = "@zv@gen@";
constexpr std::string_view bakedMeshPrefix = "@zvfix@";

size_t notificationCount(const json& record) { return record.value("notifications", json::array()).size(); }

// The stand-in's record once its first sync has ended and it shows `messages` notifications (a few
// seconds at most; after that the finished sync with what notifications there are).
std::optional<json> readFinishedRecord(const std::string& path, size_t messages) {
  std::optional<json> finished;
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < giveUp) {
    auto record = zv::sim::readRecord(path);
    if (record && record->contains("syncs") && !(*record)["syncs"].empty() &&
        zv::sim::syncFinished((*record)["syncs"][0])) {
      if (notificationCount(*record) >= messages) return record;
      finished = std::move(record);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return finished;
}

// What the received instances hold beside the converted ones: engine-made placeholders and the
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

void printSync(const json& sync, size_t documentMaterials) {
  const json instances = sync.value("instances", json::array());
  const auto added = engineAdditions(instances);
  const int usedMeshes = sync.value("usedMeshCount", 0);
  const size_t placeholderMeshes = added.placeholderInstances > 0 ? 1 : 0;
  std::printf("\nrenderer received: sync command %d, outcome \"%s\"\n", sync.value("command", 0),
              sync.value("outcome", "").c_str());
  std::printf("  %6zu materials (the document has %zu)\n", sync.value("materials", json::array()).size(),
              documentMaterials);
  std::printf("  %6zu instances = %zu converted\n"
              "         + %zu \"%s\" placeholders, one per material, so unused materials reach the renderer too\n",
              instances.size(), instances.size() - added.placeholderInstances, added.placeholderInstances,
              placeholderInstance.data());
  std::printf("  %6d meshes used = %zu converted mesh groups\n"
              "         + %zu \"%s\" placeholder triangle the placeholders share\n"
              "         + %zu \"%s...\" world-space copies, made for sheared or extremely scaled instances\n",
              usedMeshes, usedMeshes - placeholderMeshes - added.bakedMeshes.size(), placeholderMeshes,
              placeholderMesh.data(), added.bakedMeshes.size(), bakedMeshPrefix.data());
  std::printf("  %6s triangles over all instances\n"
              "  %6d acknowledged blocks (materials, instances, 5 per used mesh, instance paths)\n"
              "  %6s bytes in the bulk mapping\n",
              sync.contains("header") ? sync["header"].value("triangleCount", json()).dump().c_str() : "?",
              sync.value("acks", 0), sync.value("bulkSize", json()).dump().c_str());
}

// One line per camera or light message the renderer received.
void printNotification(const json& notification) {
  const int message = notification.value("message", 0);
  switch (message) {
    case 4:
      std::printf("  message  4: %zu scene cameras\n", notification.value("items", json::array()).size());
      break;
    case 5:
      std::printf("  message  5: the view camera at %s, field of view %s degrees\n",
                  notification.value("position", json()).dump().c_str(), notification.value("fov", json()).dump().c_str());
      break;
    case 6:
      std::printf("  message  6: lights as XML, %zu characters\n", notification.value("xml", "").size());
      break;
    case 14: {
      const json lights = notification.value("json", json::object());
      std::printf("  message 14: %zu light groups, %zu lights as entities\n",
                  lights.value("groups", json::array()).size(), lights.value("lights", json::array()).size());
      break;
    }
    case 18:
      for (const json& animation : notification.value("json", json::object()).value("CameraAnimations", json::array())) {
        std::printf("  message 18: camera animation \"%s\", %zu key frames\n", animation.value("Name", "").c_str(),
                    animation.value("FrameData", json::array()).size());
      }
      break;
    default:
      std::printf("  message %2d\n", message);
  }
}

}  // namespace

void printReceived(const char* recordPath, size_t documentMaterials, size_t messages) {
  if (!recordPath || !*recordPath) return;
  const auto record = readFinishedRecord(recordPath, messages);
  if (!record) {
    std::printf("\nthe renderer recorded no finished sync with %zu camera and light messages in %s\n", messages,
                recordPath);
    return;
  }
  printSync((*record)["syncs"][0], documentMaterials);
  std::printf("\ncamera and light messages received:\n");
  for (const json& notification : record->value("notifications", json::array())) printNotification(notification);
}

}  // namespace zv::host
