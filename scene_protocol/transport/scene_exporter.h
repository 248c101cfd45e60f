// `ms::SceneExporter`: what is waiting to go to the scene server, in the pending lists that one
// batch sends (async_scene_sender.h says in which messages), the callbacks that tell its owner
// how a batch went, and the entity ids handed out per path.
//
// An entity path keeps its id as long as the server may hold the path (entity_ids.h: ids count
// from 1 in the order the paths are first seen, and wrap round to 1 past 2^31 - 1 without giving
// a held path's id again). A path's id is forgotten only once a batch that deleted it
// (`deletedEntities`) has succeeded. A path sent again after that is a new path with a new id, so
// a host that renames its instances on every sync does not grow the id map without end.
// `propertyInfos` and `extraEntities` are never emptied by `clear`, so they go out again with
// every later batch.
#pragma once

#include "assets/asset.h"
#include "entities/entity.h"
#include "entities/identifier.h"
#include "entities/instance_info.h"
#include "mesh/property_info.h"
#include "scene/scene.h"
#include "transport/entity_ids.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ms {

class SceneExporter {
 public:
  using AssetList = std::vector<std::shared_ptr<Asset>>;
  using EntityList = std::vector<EntityPtr>;
  using Callback = std::function<void()>;

  virtual ~SceneExporter() = default;

  // Empties every pending list but `propertyInfos` and `extraEntities`; settings, callbacks and
  // entity ids stay.
  virtual void clear();
  virtual bool isSending() const = 0;
  virtual void wait() = 0;
  virtual void startSend() = 0;

  // Sets each entity's `id` to its path's id, giving a path seen for the first time the next one.
  void assignEntityIds(const EntityList& entities);
  // After a batch that succeeded: forgets the ids of the paths in `deletedEntities`.
  void forgetDeletedIds();

  SceneSettings settings;
  AssetList assets;          // together in one set message
  AssetList singleAssets;    // each in a set message of its own
  AssetList materials;       // in the set message of the transforms
  EntityList transforms;     // plain transforms, cameras and lights themselves
  EntityList geometries;     // meshes, points and curves: sent before the transforms
  AssetList trailingAssets;  // after the instance infos
  std::vector<std::shared_ptr<InstanceInfo>> instanceInfos;
  std::vector<std::shared_ptr<PropertyInfo>> propertyInfos;
  EntityList extraEntities;  // each in a set message of its own
  std::vector<Identifier> deletedEntities;
  std::vector<Identifier> deletedSecond;
  std::vector<Identifier> deletedThird;

  Callback onPrepare;     // first on the batch's task: fill the lists here
  Callback onBeforeSend;  // when there is something to send
  Callback onSuccess;     // the end fence was taken
  Callback onError;       // a request failed (or the batch failed): the rest was not sent
  Callback onComplete;    // last, before the lists are cleared

  EntityIds entityIds;  // of the paths the server may hold
};

}  // namespace ms
