// ZvSceneSync: the sync engine of sync mode 1, which sends scene-protocol batches to the
// renderer's scene server instead of the raw channel's bundle. The mesh adapter
// (scene_sync_adapter.h) fills `entities()` with meshes and instance transforms, `addMaterial`
// fills the material records from the connector's material XML, and each `syncRaw` turns what
// changed since the last successful batch into one batch:
//
//   materials   every changed material record, in id order (a material added again counts as
//               changed)
//   geometries  meshes that are new or whose geometry changed, sent whole
//   transforms  Transform copies of meshes that only moved, and changed instances
//   deletes     paths removed since the last successful batch, and those ended sessions left
//               with the sender that this engine does not track
//   DCC_CONFIG  the header bag as compact JSON, until a batch has gone out
//
// A batch that fails clears nothing, so the next `syncRaw` repeats it in full. The default
// material "No Material" (id 0) and its hidden one-triangle cache mesh are tracked from
// construction on, so the first batch always carries them.
//
// Thread: the host's main thread, apart from `materialId` and `materialNameById` (any thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/material.h"
#include "entity_manager/asset_record_manager.h"
#include "entity_manager/entity_manager.h"
#include "geometry/entity_converter.h"
#include "scene_sync/material_ids.h"
#include "transport/async_scene_sender.h"
#include "engine/zv_sync.h"

namespace Zv {

class ZvSceneSync : public ZvSync {
 public:
  static constexpr const char* kConfigName = "DCC_CONFIG";

  // Batches go through `sender` (the connector passes the process-wide `ms::sceneSyncSender()`),
  // which must outlive the engine. At each batch, the paths earlier engines left with the sender
  // count as deleted unless this engine tracks them, so its first batch that goes through deletes
  // them or sends them again, and then takes them off the sender.
  explicit ZvSceneSync(ms::AsyncSceneSender& sender);
  // Waits for a running batch and takes the engine's callbacks off the sender. An engine one of
  // whose batches went through leaves with the sender the paths it tracks or still had to delete
  // that the server may hold, for the next engine. One that never got a batch through (an
  // export's, which sends nothing) leaves the sender's list as it found it.
  ~ZvSceneSync() override;

  // Converts the material XML (its own `Name` names it; `name` is not read) and tracks it with
  // its cache mesh, marked changed so that the next batch carries it even when it is as sent. A
  // material that does not convert is skipped (the reader logs why). In bundle mode the XML goes
  // into the bundle as the base engine keeps it instead.
  void addMaterial(std::u16string_view name, std::u16string_view xml) override;
  // Adds the tracked entities to the counters (not reset first): geometry to `geometries`,
  // every other kind to `others`.
  void countChanges(int32_t& others, int32_t& geometries) override;
  // One batch of what changed, blocking until it has ended; false when a request failed.
  // First the bundle drops the instances of `removedInstances` and the meshes no instance uses;
  // then its connector materials are tracked like converted XML (those without a scene-protocol
  // form are skipped) and taken out of it, but for those an instance still refers to. Every
  // material is sent, so the flag is not read.
  bool syncRaw(bool includeUnusedMaterials) override;
  bool syncRawWithPaths(bool includeUnusedMaterials) override { return syncRaw(includeUnusedMaterials); }
  bool syncMerged(bool includeUnusedMaterials) override { return syncRaw(includeUnusedMaterials); }
  int32_t materialId(std::u16string_view name) override { return materialIds_.id(name); }
  std::u16string materialNameById(int32_t id) override { return materialIds_.name(id); }
  // The base's units; the batches' scene settings (coordinate code, 100 / unit length) and the
  // converter list from them to the renderer's convention. A unit giving no finite positive
  // scale (0, negative, not finite) keeps the previous settings and list, with a warning.
  void setUnits(float unitLength, int32_t coordinateCode, int32_t flags) override;

  ms::EntityManager& entities() { return entities_; }
  const ms::ConverterList& converters() const { return converters_; }

 private:
  void addDefaultMaterial();
  // Tracks the material under `id`, marked changed, with its cache mesh.
  void trackMaterial(const ms::MaterialPtr& material, int32_t id);
  // Tracks the bundle's materials and drops those no bundle instance refers to.
  void takeBundleMaterials();
  // A hidden one-triangle mesh "/<name>_mtlCache" of the material, so that the renderer receives
  // every material even when no visible face uses it.
  void addMaterialCache(int32_t id, const std::string& name);
  // Replaces the sender's DCC_CONFIG record (at most one, whichever engine put it there).
  void putConfigRecord();
  void installCallbacks();
  // On the sender's task: the pending lists from the change trackers.
  void prepareBatch();

  ms::AsyncSceneSender& sender_;
  ms::AssetRecordManager assetRecords_;
  ms::EntityManager entities_;
  MaterialIds materialIds_;
  ms::SceneSettings sceneSettings_;
  ms::ConverterList converters_;
  bool configSent_ = false;  // written on the sender's task, read between batches
  bool batchFailed_ = false;  // likewise
  bool delivered_ = false;    // likewise: a batch of this engine went through
  std::vector<ms::Identifier> leftAtBatch_;  // the paths left with the sender when the batch began
};

}  // namespace Zv
