#include "transport/scene_exporter.h"

namespace ms {

void SceneExporter::clear() {
  assets.clear();
  singleAssets.clear();
  materials.clear();
  transforms.clear();
  geometries.clear();
  trailingAssets.clear();
  instanceInfos.clear();
  deletedEntities.clear();
  deletedSecond.clear();
  deletedThird.clear();
}

void SceneExporter::assignEntityIds(const EntityList& entities) {
  for (const EntityPtr& entity : entities) {
    const auto [at, added] = entityIds.try_emplace(entity->path, idSeed + 1);
    if (added) ++idSeed;
    entity->id = at->second;
  }
}

void SceneExporter::forgetDeletedIds() {
  for (const Identifier& gone : deletedEntities) entityIds.erase(gone.path);
}

}  // namespace ms
