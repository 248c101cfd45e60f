#include "scene_sync/zv_scene_sync.h"

#include <cmath>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "mesh/mesh.h"
#include "scene_sync/material_xml.h"

namespace Zv {

namespace {

constexpr const char* kDefaultMaterial = "No Material";

ms::MaterialProperty stringProperty(const char* name, const std::string& text) {
  ms::MaterialProperty property;
  property.name = name;
  property.setString(text.c_str(), text.size() + 1);  // the renderer reads the terminating zero
  return property;
}

}  // namespace

ZvSceneSync::ZvSceneSync(ms::AsyncSceneSender& sender) : sender_(sender) { addDefaultMaterial(); }

ZvSceneSync::~ZvSceneSync() {
  sender_.wait();
  // Only what a batch gave the server is its to hand on: an export's engine tracks a fresh name
  // for every instance it converts and never sends one.
  if (delivered_) sender_.leavePaths(entities_.takeAll());
  sender_.onPrepare = nullptr;
  sender_.onSuccess = nullptr;
  sender_.onError = nullptr;
  sender_.onComplete = nullptr;
}

void ZvSceneSync::addMaterial(std::u16string_view name, std::u16string_view xml) {
  if (refineEnabled()) {
    ZvSync::addMaterial(name, xml);
    return;
  }
  if (const ms::MaterialPtr material = readMaterialXml(std::u16string(xml).c_str(), materialIds_)) {
    trackMaterial(material, material->id);
  }
}

void ZvSceneSync::trackMaterial(const ms::MaterialPtr& material, int32_t id) {
  material->id = id;
  assetRecords_.update(material);
  // The document conversion hands over each material it uses on every sync; the renderer is
  // given it again even when nothing changed.
  assetRecords_.markChanged(id);
  addMaterialCache(id, material->name);
}

void ZvSceneSync::takeBundleMaterials() {
  SceneBundle& bundle = this->bundle();
  for (const auto& [name, material] : bundle.materials) {
    const int32_t id = materialId(name);
    if (const ms::MaterialPtr converted = material->toMsMaterial(name)) trackMaterial(converted, id);
  }
  // The bundle's instances point at their materials, so those stay; they go out again with the
  // next batch, as they would when the document conversion puts them again.
  bundle.dropUnusedMaterials();
}

void ZvSceneSync::countChanges(int32_t& others, int32_t& geometries) {
  for (const ms::EntityPtr& entity : entities_.collectAll()) ++(entity->isGeometry() ? geometries : others);
}

bool ZvSceneSync::syncRaw(bool) {
  // As a cycle of the base engine does: the bundle keeps only the objects' current instances and
  // the meshes they use.
  dropStaleInstances();
  bundle().dropUnusedMeshes();
  takeBundleMaterials();
  if (!configSent_) putConfigRecord();
  installCallbacks();
  batchFailed_ = false;
  sender_.startSend();
  sender_.wait();
  return !batchFailed_;
}

void ZvSceneSync::setUnits(float unitLength, int32_t coordinateCode, int32_t flags) {
  ZvSync::setUnits(unitLength, coordinateCode, flags);
  const float scale = 100.0f / unitLength;
  if (!(std::isfinite(scale) && scale > 0)) {
    // Such a scale would collapse or blow up every position the renderer places.
    spdlog::warn("unit length {} ignored: the previous units stay", unitLength);
    return;
  }
  sceneSettings_ = {coordinateCode, scale};
  converters_ = ms::makeConverters(ms::ImportSettings{}, sceneSettings_, false, converters_);
}

void ZvSceneSync::addDefaultMaterial() {
  auto material = ms::Material::create();
  material->name = kDefaultMaterial;
  material->id = materialId(u"No Material");
  ms::MaterialProperty diffuse;
  diffuse.name = "diffuse_color";
  diffuse.setVector(1, 1, 1);
  material->setProperty(std::move(diffuse));
  material->setProperty(stringProperty("type", "template_custom"));
  material->setProperty(stringProperty("KeyForFurniture", kDefaultMaterial));
  assetRecords_.update(material);
  addMaterialCache(material->id, material->name);
}

void ZvSceneSync::addMaterialCache(int32_t id, const std::string& name) {
  auto mesh = ms::Mesh::create();
  for (const mu::float3& point : {mu::float3{0, 0, 0}, mu::float3{0, 1, 0}, mu::float3{1, 0, 0}}) {
    mesh->points.push_back(point);
  }
  for (std::int32_t index : {0, 1, 2}) mesh->indices.push_back(index);
  mesh->material_ids.push_back(id);
  mesh->counts.push_back(3);
  mesh->path = "/" + name + "_mtlCache";
  mesh->visibility &= ~ms::Transform::kVisibilitySwitches;
  entities_.add(mesh);
}

void ZvSceneSync::putConfigRecord() {
  auto record = ms::PropertyInfo::create();
  record->name = kConfigName;
  record->source_kind = 1;
  nlohmann::json header = headerBag.toJson();
  if (header.is_null()) header = nlohmann::json::object();
  const std::string text = header.dump();
  record->setString(text.data(), text.size());
  auto& records = sender_.propertyInfos;
  std::erase_if(records, [](const auto& entry) { return entry->name == kConfigName; });
  records.push_back(record);
}

void ZvSceneSync::installCallbacks() {
  sender_.onPrepare = [this] { prepareBatch(); };
  sender_.onSuccess = [this] {
    assetRecords_.clearDirtyFlags();
    entities_.clearDirtyFlags();
    sender_.dropLeftPaths(std::exchange(leftAtBatch_, {}));
    delivered_ = true;
  };
  sender_.onError = [this] { batchFailed_ = true; };
  sender_.onComplete = [this] { configSent_ = true; };
}

void ZvSceneSync::prepareBatch() {
  sender_.settings = sceneSettings_;
  sender_.transforms = entities_.collectDirtyTransforms();
  sender_.geometries = entities_.collectDirtyGeometries();
  sender_.materials = assetRecords_.collectChanged();
  leftAtBatch_ = sender_.leftPaths();
  entities_.markDeleted(leftAtBatch_);
  sender_.deletedEntities = entities_.collectDeleted();
}

}  // namespace Zv
