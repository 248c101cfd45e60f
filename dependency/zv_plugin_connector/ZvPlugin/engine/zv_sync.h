// ZvSync: the raw-protocol sync engine. It owns the scene bundle and the property bags the
// connector fills, and runs the sync cycle:
//   1. drop the instances of re-sent objects (`removedInstances`);
//   2. stop when no instance is left: nothing is sent;
//   3. bake world-space copies "@zvfix@<k><mesh>" for instances whose matrix is sheared or
//      scaled outside [0.001, 100], giving them the identity matrix for the send;
//   4. optionally place one "@zv@gen@" instance of the placeholder triangle "@g@m@zv_" per
//      material, so unused materials travel too;
//   5. the data phase (a `BundleSender`);
//   6-8. remove the generated instances, restore the baked ones, drop every unused mesh.
// Steps 6-8 run however 3-5 end, an exception included (which fails the cycle and goes no
// further). After a cycle the bundle is as the caller filled it, less the stale instances and
// unused meshes.
//
// Thread: the thread that drives the connector; no locks.
#pragma once

#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "util/matrix4.h"
#include "engine/scene_bundle.h"
#include "engine/zv_animation.h"
#include "engine/zv_model_entity.h"

namespace Zv {

class BundleSender;

// One scene camera queued for the scene-items message.
struct SceneItem {
  std::u16string id;
  std::u16string name;
  std::array<float, 9> values{};
  float fieldOfView = 0;
};

class ZvSync {
 public:
  // Material formats: raw XML `Material`s (V1) or connector `ZvMaterial`s with properties (V2).
  static constexpr int32_t xmlMaterials = 0;
  static constexpr int32_t propertyMaterials = 1;

  ZvSync();
  virtual ~ZvSync();
  ZvSync(const ZvSync&) = delete;
  ZvSync& operator=(const ZvSync&) = delete;

  // Adds a raw XML material unless one of that name ("/" read as "@") exists.
  virtual void addMaterial(std::u16string_view name, std::u16string_view xml);
  virtual void countChanges(int32_t& changed, int32_t& removed);
  // Writes the bundle as it stands in the package mesh form; false when the file cannot be
  // written completely, for whatever reason (no exception leaves it).
  virtual bool writeFile(const std::u16string& path);
  virtual int32_t sceneFlags() const { return sceneFlags_; }
  virtual uint8_t refineEnabled() const { return refineEnabled_; }
  // Bundle mode of the scene-protocol engine and its adapter (off in a new engine). Nothing in
  // the plug-in turns it on; tests do, to exercise that route.
  void setRefineEnabled(bool enabled) { refineEnabled_ = enabled ? 1 : 0; }
  // Sync cycles; false when the data phase failed. A bundle without instances sends nothing
  // and succeeds.
  virtual bool syncRaw(bool includeUnusedMaterials);
  virtual bool syncRawWithPaths(bool includeUnusedMaterials);
  virtual bool syncMerged(bool includeUnusedMaterials);
  virtual int32_t materialId(std::u16string_view name);
  virtual std::u16string materialNameById(int32_t id);
  virtual void setUnits(float unitLength, int32_t coordinateCode, int32_t flags);

  // The sync name (the document path); the header bag and the scene entity carry it as their
  // model file path.
  void setName(std::u16string_view name);
  const std::u16string& syncName() const { return syncName_; }
  bool hasMaterialName(std::u16string_view name) const;
  // Takes the instances of `removedInstances` out of the bundle and empties the set: the first
  // step of every send and export, so that a re-sent object's old instances never travel beside
  // its new ones.
  void dropStaleInstances();

  // Adds a mesh of that name with the mesh's arrays, taken over, unless its name is taken or its
  // data fail the bundle's checks (a refused mesh keeps them). The mesh keeps its name.
  void storeMesh(Mesh&& mesh);
  // Gives the bundle's mesh of that name the mesh's arrays, taken over; unchecked. The mesh keeps
  // its name. Precondition: the bundle has a mesh of that name.
  void replaceMeshData(Mesh&& mesh);
  // Places `mesh` (by name) with the material named `materialName` ("/" read as "@", empty read
  // as "No Material"), creating a default material of that name when there is none.
  std::shared_ptr<Instance> placeInstance(const Mesh& mesh, std::u16string_view materialName, const Matrix4& matrix,
                                          const std::u16string& instanceName);
  // Another instance of the same mesh and material with a new matrix and name.
  std::shared_ptr<Instance> copyInstance(const Instance& instance, const Matrix4& matrix,
                                         const std::u16string& instanceName);
  void queueSceneItem(SceneItem item) { sceneItems.push_back(std::move(item)); }
  // Copies the texture files of the connector materials into `folder` (property materials
  // only); false at the first copy that fails.
  bool copyTextures(const std::u16string& folder) const;

  void setSender(BundleSender* sender) { sender_ = sender; }
  SceneBundle& bundle() { return *bundle_; }
  const SceneBundle& bundle() const { return *bundle_; }
  void setBundle(std::unique_ptr<SceneBundle> bundle) { bundle_ = std::move(bundle); }

  int32_t materialVersion = xmlMaterials;
  bool connected = false;
  ZvModelEntity headerBag;
  ZvModelEntity sceneEntity;
  ZvModelEntity spareEntity;
  std::map<std::u16string, std::unique_ptr<ZvModelEntity>> lightEntities;
  std::map<std::u16string, std::unique_ptr<ZvAnimationEntity>> cameraAnimations;
  std::map<std::u16string, std::unique_ptr<ZvModelEntity>> otherEntities;
  std::map<std::u16string, std::u16string> lightGroups;
  std::vector<SceneItem> sceneItems;
  std::unordered_set<const Instance*> removedInstances;
  std::u16string thumbnailPath;

 private:
  struct BakedInstance {
    std::shared_ptr<Instance> instance;
    Mesh* mesh;
    Matrix4 matrix;
  };

  bool runCycle(bool includeUnusedMaterials, bool withPaths);
  void bakeWorldCopies(SceneBundle& bundle);
  void restoreBakedInstances();
  void addPlaceholderInstances(SceneBundle& bundle);
  void removeGeneratedInstances(SceneBundle& bundle);

  std::u16string syncName_;
  int32_t coordinateCode_ = 0;
  float unitScale_ = 1.0f;
  int32_t sceneFlags_ = 0;
  uint8_t refineEnabled_ = 0;
  std::unique_ptr<SceneBundle> bundle_;
  BundleSender* sender_ = nullptr;
  std::vector<std::shared_ptr<Instance>> generatedInstances_;
  std::vector<BakedInstance> bakedInstances_;
};

// Every "/" of a material name becomes "@", as everywhere a name enters the connector.
std::u16string connectorMaterialName(std::u16string_view name);

}  // namespace Zv
