/*
 * Empties the pending lists and ties entity ids to paths through `entityIds`; `forgetDeletedIds`
 * reads `deletedEntities`, so it must run before `clear` drops that list, or the ids stay held.
 */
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
  for (const EntityPtr& entity : entities) entity->id = entityIds.assign(entity->path);
}

void SceneExporter::forgetDeletedIds() {
  for (const Identifier& gone : deletedEntities) entityIds.forget(gone.path);
}

}  // namespace ms
