// A scene sender that runs each batch at once on the calling thread and records what the engine
// put into it instead of posting it: the engine's own seam, with no server behind it. It keeps
// the sender's contract (async_scene_sender.h): `onPrepare` first; with nothing pending
// (propertyInfos aside) the batch ends there; otherwise the entities get their ids, then
// `onSuccess` (after the deleted paths' ids are forgotten), or `onError` when the batch is told
// to fail, then `onComplete`, and the lists are cleared.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "transport/async_scene_sender.h"

namespace zv::test {

class RecordingSceneSender final : public ms::AsyncSceneSender {
 public:
  struct Batch {
    ms::SceneSettings settings;
    std::vector<ms::EntityPtr> geometries;
    std::vector<ms::EntityPtr> transforms;
    std::vector<std::shared_ptr<ms::Asset>> materials;
    std::vector<std::string> deleted;  // paths
    std::vector<std::shared_ptr<ms::PropertyInfo>> propertyInfos;

    static std::vector<std::string> pathsOf(const std::vector<ms::EntityPtr>& entities) {
      std::vector<std::string> paths;
      for (const ms::EntityPtr& entity : entities) paths.push_back(entity->path);
      return paths;
    }
    std::vector<std::string> geometryPaths() const { return pathsOf(geometries); }
    std::vector<std::string> transformPaths() const { return pathsOf(transforms); }
    // "name id" of each material.
    std::vector<std::string> materialNames() const {
      std::vector<std::string> names;
      for (const auto& material : materials) names.push_back(material->name + " " + std::to_string(material->id));
      return names;
    }
  };

  RecordingSceneSender() : AsyncSceneSender(1) {}

  void startSend() override {
    ++prepares;
    if (onPrepare) onPrepare();
    if (nothingPending()) return;
    assignEntityIds(transforms);
    assignEntityIds(geometries);
    batches.push_back({settings, geometries, transforms, materials, deletedPaths(), propertyInfos});
    const bool fails = std::exchange(failNext, false);
    if (!fails) forgetDeletedIds();
    const auto& outcome = fails ? onError : onSuccess;
    if (outcome) outcome();
    if (onComplete) onComplete();
    clear();
  }
  void wait() override {}
  bool isSending() const override { return false; }

  bool failNext = false;  // the next batch that sends anything fails
  int prepares = 0;       // batches started, including those with nothing to send
  std::vector<Batch> batches;

 private:
  bool nothingPending() const {
    return assets.empty() && singleAssets.empty() && materials.empty() && transforms.empty() && geometries.empty() &&
           trailingAssets.empty() && instanceInfos.empty() && extraEntities.empty() && deletedEntities.empty() &&
           deletedSecond.empty() && deletedThird.empty();
  }
  std::vector<std::string> deletedPaths() const {
    std::vector<std::string> paths;
    for (const ms::Identifier& identifier : deletedEntities) paths.push_back(identifier.path);
    return paths;
  }
};

}  // namespace zv::test
