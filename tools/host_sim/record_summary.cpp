#include "record_summary.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "record.h"
#include "scene_server.h"

namespace zv::host {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Engine-made names the renderer sees beside the converted ones (the connector's sync cycle).
constexpr std::string_view placeholderMesh = "@g@m@zv_";
// Serves as a label in the printout; placeholders are recognised by their mesh name instead. Like
// its neighbours it reaches printf through data(), which needs the view to cover a whole
// null-terminated literal.
constexpr std::string_view placeholderInstance = "@zv@gen@";
constexpr std::string_view bakedMeshPrefix = "@zvfix@";
constexpr std::string_view materialCacheSuffix = "_mtlCache";  // sync mode 1

// A record without the list counts as zero, which already satisfies a caller that expects no
// messages.
size_t notificationCount(const json& record) { return record.value("notifications", json::array()).size(); }

// The stand-in's record once `ready` holds for it and it shows `messages` notifications (a few
// seconds at most; after that the last record `ready` held for, with what notifications there are).
std::optional<json> readSettledRecord(const std::string& path, size_t messages,
                                      const std::function<bool(const json&)>& ready) {
  // Stays empty only if `ready` held for no record read. A record short of messages is still
  // handed back at the deadline, so a missing message shows in the report instead of suppressing
  // it.
  std::optional<json> settled;
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < giveUp) {
    // The record is read afresh each round, and a round that yields none just waits for the next.
    // With 3 messages expected, a ready record showing 2 is kept as a fallback and polling goes
    // on; one showing 3 or 4 is returned at once.
    auto record = zv::sim::readRecord(path);
    if (record && ready(*record)) {
      if (notificationCount(*record) >= messages) return record;
      settled = std::move(record);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return settled;
}

bool firstSyncFinished(const json& record) {
  // The order of the tests matters: indexing a const json by a missing key, or an empty array at
  // 0, is undefined behaviour in nlohmann::json.
  return record.contains("syncs") && !record["syncs"].empty() && zv::sim::syncFinished(record["syncs"][0]);
}

// What the received instances hold beside the converted ones: engine-made placeholders and the
// world-space copies of meshes under sheared or extremely scaled matrices.
struct EngineAdditions {
  size_t placeholderInstances = 0;
  std::set<std::string> bakedMeshes;
};

// Placeholders are counted per instance, baked meshes per distinct name. Two placeholder instances
// and three instances of one baked copy give 2 placeholders and 1 baked mesh.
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
  // The placeholders share one mesh, so they add one to the used meshes however many there are.
  // With 12 meshes used, 4 placeholder instances and 2 baked copies, 12 - 1 - 2 = 9 converted mesh
  // groups are printed.
  const size_t placeholderMeshes = added.placeholderInstances > 0 ? 1 : 0;
  std::printf("\nrenderer received: sync command %d, outcome \"%s\"\n", sync.value("command", 0),
              sync.value("outcome", "").c_str());
  std::printf("  %6zu materials (the document has %zu)\n", sync.value("materials", json::array()).size(),
              documentMaterials);
  // Instances of baked copies stay among the converted ones, because they stand for document
  // objects; only placeholders are taken off. 10 instances with 3 placeholders print as 7
  // converted.
  std::printf("  %6zu instances = %zu converted\n"
              "         + %zu \"%s\" placeholders, one per material, so unused materials reach the renderer too\n",
              instances.size(), instances.size() - added.placeholderInstances, added.placeholderInstances,
              placeholderInstance.data());
  std::printf("  %6d meshes used = %zu converted mesh groups\n"
              "         + %zu \"%s\" placeholder triangle the placeholders share\n"
              "         + %zu \"%s...\" world-space copies, made for sheared or extremely scaled instances\n",
              usedMeshes, usedMeshes - placeholderMeshes - added.bakedMeshes.size(), placeholderMeshes,
              placeholderMesh.data(), added.bakedMeshes.size(), bakedMeshPrefix.data());
  // dump() turns whatever JSON value is there into text: a missing count prints as null, and a
  // missing header as "?". The temporary strings live until printf returns, so their c_str()
  // pointers stay valid.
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
    // This case prints per animation, not per message: two animations give two lines, an empty
    // list gives none. value() returns the array as its own copy, so the loop does not depend on
    // the temporary object it came from.
    case 18:
      for (const json& animation : notification.value("json", json::object()).value("CameraAnimations", json::array())) {
        std::printf("  message 18: camera animation \"%s\", %zu key frames\n", animation.value("Name", "").c_str(),
                    animation.value("FrameData", json::array()).size());
      }
      break;
    // A message number without a case of its own still gets a line, so the printout shows that it
    // arrived.
    default:
      std::printf("  message %2d\n", message);
  }
}

// What the scene server received, walked in the order of its requests: a begin fence opens a
// batch, the sets and deletes up to the end fence belong to it; a pair with nothing between is
// the announcement of the scene before the render state is asked.
struct SceneTraffic {
  size_t batches = 0, sets = 0, deletes = 0, announcements = 0, beginFences = 0, endFences = 0;
  std::string announcedScene;
};

SceneTraffic sceneTraffic(const json& scene) {
  SceneTraffic traffic;
  const json fences = scene.value("fences", json::array());
  // The type of a fence is read from the separate `fences` list, so the n-th accepted fence
  // request is paired with the n-th entry there. This index moves only on such requests.
  size_t fenceIndex = 0;
  size_t messagesSinceBegin = 0;
  for (const json& request : scene.value("requests", json::array())) {
    // Must come before the fence index moves: counting a refused fence request would shift the
    // pairing for those after it. A request without a status is skipped too.
    if (request.value("status", json()) != 200) continue;  // nothing recorded for it
    const std::string target = request.value("target", "");
    if (target == "set" || target == "delete") {
      // The conditional yields the counter itself, not a copy, so the increment lands in the
      // chosen total.
      ++(target == "set" ? traffic.sets : traffic.deletes);
      ++messagesSinceBegin;
      continue;
    }
    if (target != "fence") continue;
    const size_t index = fenceIndex++;
    // Without a recorded fence to pair with, the walk ends, and later requests are left out of the
    // totals.
    if (index >= fences.size()) break;
    // Type 1 opens and any other type closes. Begin, set, set, delete, end counts as 1 batch with
    // 2 sets and 1 delete; begin, end counts as 1 announcement.
    if (fences[index].value("type", 0) == 1) {
      ++traffic.beginFences;
      messagesSinceBegin = 0;
      // Any begin fence with a name updates this, a batch's included, so the last non-empty name
      // is the one printed.
      if (!fences[index].value("sceneName", "").empty()) traffic.announcedScene = fences[index]["sceneName"];
    } else {
      ++traffic.endFences;
      ++(messagesSinceBegin > 0 ? traffic.batches : traffic.announcements);
    }
  }
  return traffic;
}

// A mesh arrives as a triangle soup: three indices per face.
size_t triangles(const json& mesh) { return mesh.value("indices", size_t{0}) / 3; }

// The entities of every set, the extra ones included, in the order received.
std::vector<json> receivedEntities(const json& scene) {
  // The entities are copied out, because the arrays that value() returns are temporaries that end
  // with their loops. Within a set, `entities` come before `extraEntities`.
  std::vector<json> entities;
  for (const json& set : scene.value("sets", json::array())) {
    for (const char* list : {"entities", "extraEntities"})
      for (const json& entity : set.value(list, json::array())) entities.push_back(entity);
  }
  return entities;
}

// "1 set", "3 sets".
std::string counted(size_t count, const std::string& noun) { return std::to_string(count) + " " + noun + (count == 1 ? "" : "s"); }

// "": none; ": a, b, c and 4 more" otherwise.
std::string listed(const std::vector<std::string>& items, size_t shown) {
  std::string text;
  for (size_t i = 0; i < items.size() && i < shown; ++i) text += (i == 0 ? ": " : ", ") + items[i];
  if (items.size() > shown) text += " and " + std::to_string(items.size() - shown) + " more";
  return text;
}

void printMaterials(const json& scene, size_t documentMaterials) {
  // One name per material asset in each set, without removing duplicates: a material sent in two
  // sets counts twice, so the total can exceed the document's.
  std::vector<std::string> names;
  for (const json& set : scene.value("sets", json::array()))
    for (const json& asset : set.value("assets", json::array()))
      if (asset.value("kind", "") == "material") names.push_back("\"" + asset.value("name", "") + "\"");
  std::printf("  %6zu materials (the document has %zu; \"No Material\" is the engine's default)%s\n", names.size(),
              documentMaterials, listed(names, 3).c_str());
}

void printEntities(const std::vector<json>& entities) {
  std::map<std::string, size_t> kinds;
  for (const json& entity : entities) ++kinds[entity.value("kind", "")];
  // The map sorts by kind, so the line reads the same whatever order the entities came in: three
  // meshes and a camera give ": 1 camera, 3 mesh". Passing the full size as the limit lists every
  // kind.
  std::vector<std::string> counts;
  for (const auto& [kind, count] : kinds) counts.push_back(std::to_string(count) + " " + kind);
  std::printf("  %6zu entities%s\n", entities.size(), listed(counts, counts.size()).c_str());
}

// The document's meshes with their triangles (the first few listed), apart from the engine's
// one-triangle meshes that carry each material to the renderer.
void printMeshes(const std::vector<json>& entities) {
  constexpr size_t shown = 20;  // a big model's meshes are summed, not all listed
  // Pointers into the caller's vector, which spares copying each mesh's JSON. They hold because
  // the vector is const here and outlives the call.
  std::vector<const json*> meshes;
  size_t caches = 0, cacheTriangles = 0, documentTriangles = 0;
  for (const json& entity : entities) {
    if (entity.value("kind", "") != "mesh") continue;
    // The path's ending alone separates the two groups, so a document object whose path ends this
    // way would be counted with the material meshes.
    if (entity.value("path", "").ends_with(materialCacheSuffix)) {
      ++caches;
      cacheTriangles += triangles(entity);
      continue;
    }
    meshes.push_back(&entity);
    documentTriangles += triangles(entity);
  }
  // Both totals cover all meshes, also those not listed below. With 23 document meshes and 5
  // material ones this prints 28 = 23 + 5, then 20 lines and "and 3 more meshes". A mesh with 36
  // indices counts as 12 triangles.
  std::printf("  %6zu meshes = %zu of the document's objects, %zu triangles (each sent as a triangle soup)\n"
              "         + %zu \"...%s\" meshes, one per material, so every material reaches the renderer (%zu triangles)\n",
              meshes.size() + caches, meshes.size(), documentTriangles, caches, materialCacheSuffix.data(), cacheTriangles);
  for (size_t i = 0; i < meshes.size() && i < shown; ++i)
    std::printf("  %14zu triangles  %s\n", triangles(*meshes[i]), meshes[i]->value("path", "").c_str());
  if (meshes.size() > shown) std::printf("  %14s  ... and %zu more meshes\n", "", meshes.size() - shown);
}

void printSceneServer(const json& scene, size_t documentMaterials) {
  const SceneTraffic traffic = sceneTraffic(scene);
  const json queries = scene.value("queries", json::array());
  std::printf("\nscene server %s received:\n", scene.value("address", "").c_str());
  std::printf("  %6zu %s of %s and %s, each between a begin and an end fence\n", traffic.batches,
              traffic.batches == 1 ? "batch" : "batches", counted(traffic.sets, "set").c_str(),
              counted(traffic.deletes, "delete").c_str());
  std::printf("  %6zu %s of the scene \"%s\" (a begin and an end fence each) before the render state was asked\n",
              traffic.announcements, traffic.announcements == 1 ? "announcement" : "announcements",
              traffic.announcedScene.c_str());
  std::printf("  %6zu fences in all: %zu begin, %zu end\n", traffic.beginFences + traffic.endFences,
              traffic.beginFences, traffic.endFences);
  // back() on an empty array is undefined, so the empty case is tested first and prints "-".
  std::printf("  %6zu render state %s, the last answered %s\n", queries.size(), queries.size() == 1 ? "query" : "queries",
              queries.empty() ? "-" : queries.back().value("answer", json()).dump().c_str());
  printMaterials(scene, documentMaterials);
  const std::vector<json> entities = receivedEntities(scene);
  printEntities(entities);
  printMeshes(entities);
  // One delete message can name several entities, so this total may differ from the number of
  // deletes in the batch line.
  size_t deleted = 0;
  for (const json& deletion : scene.value("deletes", json::array())) deleted += deletion.value("entities", json::array()).size();
  std::printf("  %6zu entity paths deleted\n", deleted);
  if (const json errors = scene.value("errors", json::array()); !errors.empty())
    std::printf("  %6zu errors: %s\n", errors.size(), errors.dump().c_str());
}

void printNotifications(const json& record) {
  std::printf("\ncamera and light messages received:\n");
  for (const json& notification : record.value("notifications", json::array())) printNotification(notification);
}

}  // namespace

void printReceived(const char* recordPath, size_t documentMaterials, size_t messages) {
  if (!recordPath || !*recordPath) return;
  const auto record = readSettledRecord(recordPath, messages, firstSyncFinished);
  if (!record) {
    std::printf("\nthe renderer recorded no finished sync with %zu camera and light messages in %s\n", messages,
                recordPath);
    return;
  }
  // Indexing is allowed here because firstSyncFinished held for this very record. Later syncs in
  // it are not printed.
  printSync((*record)["syncs"][0], documentMaterials);
  printNotifications(*record);
}

void printSceneReceived(const char* recordPath, size_t documentMaterials, size_t messages) {
  if (!recordPath || !*recordPath) return;
  const std::string scenePath = zv::sim::sceneRecordPath(recordPath);
  const auto scene = zv::sim::readRecord(scenePath);
  if (!scene) {
    std::printf("\nthe scene server recorded nothing in %s\n", scenePath.c_str());
    return;
  }
  printSceneServer(*scene, documentMaterials);
  // The model does not travel over the raw channel in this mode, so waiting for a finished sync
  // would be the wrong test. Any readable record is ready, and only the message count is waited
  // for; with 0 expected, the first one read is returned.
  const auto record = readSettledRecord(recordPath, messages, [](const json&) { return true; });
  if (record) printNotifications(*record);
}

}  // namespace zv::host
