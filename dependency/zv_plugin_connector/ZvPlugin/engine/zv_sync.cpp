/*
 * Sends the bundle a connector has filled and then undoes what was changed for the sending. The
 * add, store and place methods fill `bundle_`. The three sync methods go through `runCycle`, which
 * alters that bundle in place, hands the engine to the sender and reverts the changes.
 * `bakedInstances_` and `generatedInstances_` record what has to be reverted and are emptied as it
 * is. `writeFile` stands outside the cycle and drops no stale instances, so `dropStaleInstances`
 * has to be called before it.
 */
#include "engine/zv_sync.h"

#include <algorithm>
#include <set>
#include <string>

#include "engine/bundle_sender.h"
#include "util/file_utils.h"
#include "os/console.h"
#include "util/path_utils.h"
#include "util/string_utils.h"
#include "engine/sync_stream.h"
#include "engine/wire_encoding.h"
#include "util/zv_constants.h"
#include "engine/zv_material.h"
#include "engine/zv_model_utils.h"

namespace Zv {
namespace {

// The V1 material an instance gets when its material was never sent; its Name element reads
// DEFAULT whatever the material is called.
constexpr std::u16string_view defaultMaterialXml =
    u"<Material><Name>DEFAULT</Name><Type>Custom</Type><Opacity>1.00</Opacity><DiffuseColor>#FFFFFF</DiffuseColor>"
    u"<EmissiveColor>#FFFFFF</EmissiveColor><EmissiveStrength>0</EmissiveStrength><TintColor>#FFFFFF</TintColor>"
    u"<Roughness>0.40</Roughness><BumpAmount>0.10</BumpAmount><Metallic>0</Metallic><Specular>0.30</Specular>"
    u"<IndexOfRefraction>1.52</IndexOfRefraction><IsSolidGlass>false</IsSolidGlass><TextureWidth>1.00</TextureWidth>"
    u"<TextureHeight>1.00</TextureHeight></Material>";

const std::u16string placeholderMeshName = u"@g@m@zv_";
const std::u16string generatedInstanceName = u"@zv@gen@";
const std::u16string worldCopyPrefix = u"@zvfix@";

// The smallest x + s, x + 3s, x + 7s, ... (s = 0.00512052) that lies at least 0.002 above x, so
// the placeholder triangle keeps its area even where floats are sparse.
float placeholderOffset(float x) {
  // For x = 0 the first step is enough and the result is 0.00512052. Near x = 200000 floats lie
  // 0.015625 apart, so adding the first step rounds back to x; the doubled step 0.01024 rounds up
  // to one whole spacing, and the loop ends with x + 0.015625.
  float step = 0.00512052f;
  float a = x + step;
  while (a - x < 0.002f) {
    step *= 2;
    a += step;
  }
  return a;
}

// A rotation with scale 2 travels as it is; a scale of 0.0005, a scale of 200 or a shear needs a
// copy. A NaN axis element counts as not orthogonal and so asks for a copy too.
bool needsWorldCopy(const Matrix4& matrix) {
  if (matrix == identityMatrix) return false;
  return !ZvModelUtils::hasOrthogonalAxes(matrix) || ZvModelUtils::hasExtremeScale(matrix);
}

}  // namespace

std::u16string connectorMaterialName(std::u16string_view name) {
  std::u16string result(name);
  std::replace(result.begin(), result.end(), u'/', u'@');
  return result;
}

ZvSync::ZvSync() : bundle_(std::make_unique<SceneBundle>()) {}

ZvSync::~ZvSync() = default;

// The first XML stays: a later call with the same name changes nothing, and "a/b" and "a@b" are
// the same name here.
void ZvSync::addMaterial(std::u16string_view name, std::u16string_view xml) {
  const std::u16string materialName = connectorMaterialName(name);
  if (!bundle_->hasMaterial(materialName)) bundle_->addMaterial(std::make_shared<Material>(materialName, std::u16string(xml)));
}

// Both arguments keep the values the caller gave them.
void ZvSync::countChanges(int32_t&, int32_t&) {}

bool ZvSync::writeFile(const std::u16string& path) {
  FileSink sink(path);
  if (!sink.ok()) return false;
  try {
    writeBundle(*this, sink);
  } catch (...) {
    return false;  // an array too large for the format, memory running out: the file is incomplete
  }
  return sink.close();
}

bool ZvSync::syncRaw(bool includeUnusedMaterials) { return runCycle(includeUnusedMaterials, false); }

// The cycle is the same as in `syncRaw`; only the flag handed to the sender differs.
bool ZvSync::syncRawWithPaths(bool includeUnusedMaterials) { return runCycle(includeUnusedMaterials, true); }

bool ZvSync::syncMerged(bool includeUnusedMaterials) {
  // This must come before the copy is made. The drop inside `runCycle` would take the stale
  // instances out of the copy alone and empty the set, leaving them in the engine's own bundle.
  dropStaleInstances();
  if (bundle_->instances.empty()) return true;
  // The cycle runs on a merged copy that shares meshes and instances with the engine's bundle but
  // not its containers; the engine's own bundle waits aside until the copy is discarded.
  auto merged = std::make_unique<SceneBundle>(*bundle_);
  ZvModelUtils::mergeByMaterial(*merged);
  // The cycle and the sender reach the bundle through this engine, so the copy has to sit in
  // `bundle_` meanwhile. `runCycle` catches what baking and sending throw, so the swap back
  // follows a failed send as well.
  std::swap(bundle_, merged);
  const bool sent = runCycle(includeUnusedMaterials && !bundle_->materials.empty(), false);
  std::swap(bundle_, merged);
  // The cycle dropped unused meshes from the copy only.
  bundle_->dropUnusedMeshes();
  return sent;
}

int32_t ZvSync::materialId(std::u16string_view) { return 0; }

std::u16string ZvSync::materialNameById(int32_t) { return {}; }

void ZvSync::setUnits(float unitLength, int32_t coordinateCode, int32_t flags) {
  coordinateCode_ = coordinateCode;
  sceneFlags_ = flags;
  // A length of 100 gives 1, the scale of a new engine; a length of 1 gives 100.
  unitScale_ = 100.0f / unitLength;
}

void ZvSync::setName(std::u16string_view name) {
  syncName_ = name;
  sceneEntity.modelFilePath = syncName_;
  headerBag.modelFilePath = syncName_;
}

bool ZvSync::hasMaterialName(std::u16string_view name) const {
  return bundle_->hasMaterial(connectorMaterialName(name));
}

void ZvSync::dropStaleInstances() {
  bundle_->removeInstances(removedInstances);
  // The set holds bare addresses. If they stayed, a later instance allocated at a freed address
  // would be taken for a stale one.
  removedInstances.clear();
}

void ZvSync::storeMesh(Mesh&& mesh) {
  bundle_->addMesh(mesh.name, std::move(mesh.positions), std::move(mesh.normals), std::move(mesh.uvs),
                   std::move(mesh.extraBytes), std::move(mesh.indices));
}

// The stored mesh object stays: instances refer to it.
void ZvSync::replaceMeshData(Mesh&& mesh) {
  const auto stored = bundle_->getMesh(mesh.name);
  // For an unknown name the caller's mesh keeps its arrays.
  if (!stored) return;
  stored->positions = std::move(mesh.positions);
  stored->normals = std::move(mesh.normals);
  stored->uvs = std::move(mesh.uvs);
  stored->extraBytes = std::move(mesh.extraBytes);
  stored->indices = std::move(mesh.indices);
}

std::shared_ptr<Instance> ZvSync::placeInstance(const Mesh& mesh, std::u16string_view materialName,
                                                const Matrix4& matrix, const std::u16string& instanceName) {
  std::u16string name = connectorMaterialName(materialName);
  if (name.empty()) name = defaultMaterialName;
  // The material has to exist before the instance is added, since `addInstance` takes it by name.
  // Its kind follows `materialVersion`.
  if (!bundle_->hasMaterial(name)) {
    if (materialVersion == xmlMaterials) bundle_->addMaterial(std::make_shared<Material>(name, std::u16string(defaultMaterialXml)));
    else bundle_->addZvMaterial(name);
  }
  return bundle_->addInstance(mesh.name, name, matrix, instanceName);
}

// Precondition: the instance has both a mesh and a material, as both are dereferenced. The new
// instance is bound to them by name.
std::shared_ptr<Instance> ZvSync::copyInstance(const Instance& instance, const Matrix4& matrix,
                                               const std::u16string& instanceName) {
  return placeInstance(*instance.mesh, instance.material->name(), matrix, instanceName);
}

bool ZvSync::copyTextures(const std::u16string& folder) const {
  if (materialVersion != propertyMaterials) return true;
  // The renderer finds textures by file name alone, so two files of one name cannot both travel:
  // the first is kept and a different second one is reported.
  std::map<std::u16string, std::u16string> sourceByFileName;
  for (const auto& [name, material] : bundle_->materials) {
    const auto* connectorMaterial = dynamic_cast<const ZvMaterial*>(material.get());
    if (!connectorMaterial) continue;
    const auto paths = connectorMaterial->texturePaths();
    // The set removes paths that one material uses more than once.
    for (const auto& path : std::set<std::u16string>(paths.begin(), paths.end())) {
      const auto [kept, isNew] = sourceByFileName.emplace(fileNameOf(path), path);
      if (!isNew) {
        // Equal paths are settled without reading the files. With "a/wood.png" kept, "b/wood.png"
        // is compared by content and reported only if it differs; either way it is not copied, and
        // a clash does not make the result false.
        if (kept->second != path && !filesEqual(kept->second, path)) {
          zv::os::consoleErr("texture name clash, kept " + toUtf8(kept->second) + " over " + toUtf8(path));
        }
        continue;
      }
      if (!copyFileToFolder(path, folder)) return false;
    }
  }
  return true;
}

bool ZvSync::runCycle(bool includeUnusedMaterials, bool withPaths) {
  SceneBundle& bundle = *bundle_;
  dropStaleInstances();
  if (bundle.instances.empty()) return true;

  bool sent = false;
  try {
    bakeWorldCopies(bundle);
    if (includeUnusedMaterials) addPlaceholderInstances(bundle);
    // Without a sender the cycle fails, but the clean-up below still runs.
    sent = sender_ && sender_->sendData(*this, withPaths);
  } catch (...) {
    // Whatever went wrong on the way out (memory, a sender that throws) fails the cycle, and the
    // steps below still give the caller back the bundle it filled.
  }
  removeGeneratedInstances(bundle);
  restoreBakedInstances();
  // This has to come last. While a baked instance still points to its world copy, its source mesh
  // may count as unused; dropping it then would leave the restored instance with a pointer to a
  // mesh that is gone.
  bundle.dropUnusedMeshes();
  return sent;
}

void ZvSync::bakeWorldCopies(SceneBundle& bundle) {
  const auto snapshot = bundle.instances;
  int copyNumber = 0;
  for (const auto& instance : snapshot) {
    if (!needsWorldCopy(instance->matrix)) continue;
    const Mesh& source = *instance->mesh;
    // The number is per baked instance, because each has its own matrix: two sheared instances of
    // "Box" get "@zvfix@0Box" and "@zvfix@1Box". Counting restarts with each cycle, after the last
    // one's copies were dropped.
    const std::u16string copyName = worldCopyPrefix + utf8ToWide(std::to_string(copyNumber++)) + source.name;
    std::vector<float> normals;
    if (source.normals.size() >= 3) normals = ZvModelUtils::calcWorldNormal(source.normals, instance->matrix);
    // The other arrays are copied, not moved, since the source mesh is used again after the send.
    const auto copy = bundle.addMesh(copyName, ZvModelUtils::calcWorldVertex(source.positions, instance->matrix),
                                     std::move(normals), std::vector<float>(source.uvs),
                                     std::vector<uint8_t>(source.extraBytes), std::vector<int32_t>(source.indices));
    // Recorded before the instance is changed, so an exception here leaves nothing unrecorded. If
    // the copy is refused, the instance is sent with its own mesh and matrix, and restoring it
    // writes back the same values.
    bakedInstances_.push_back({instance, instance->mesh, instance->matrix});
    if (copy) {
      instance->mesh = copy.get();
      instance->matrix = identityMatrix;
    }
  }
}

void ZvSync::restoreBakedInstances() {
  for (auto& baked : bakedInstances_) {
    baked.instance->mesh = baked.mesh;
    baked.instance->matrix = baked.matrix;
  }
  bakedInstances_.clear();
}

// Runs after baking, so the first instance's mesh and matrix are the ones being sent. The triangle
// starts at that mesh's first vertex and takes the same matrix, which puts it on existing
// geometry; a mesh without a whole vertex gives the origin.
void ZvSync::addPlaceholderInstances(SceneBundle& bundle) {
  const Instance& first = *bundle.instances.front();
  float x = 0, y = 0, z = 0;
  if (first.mesh->positions.size() >= 3) {
    x = first.mesh->positions[0];
    y = first.mesh->positions[1];
    z = first.mesh->positions[2];
  }
  const float dx = placeholderOffset(x);
  const float dy = placeholderOffset(y);
  bundle.addMesh(placeholderMeshName, {x, y, z, dx, y, z, x, dy, z}, {1, 0, 0, 1, 0, 0, 1, 0, 0}, {1, 0, 1, 0, 1, 0}, {},
                 {0, 1, 2});
  const Matrix4 matrix = first.matrix;
  // Reserved first, so every instance placed is also tracked for removal.
  generatedInstances_.reserve(bundle.materials.size());
  // Materials already in use get a placeholder as well.
  for (const auto& [name, material] : bundle.materials) {
    if (auto instance = bundle.addInstance(placeholderMeshName, name, matrix, generatedInstanceName)) {
      generatedInstances_.push_back(std::move(instance));
    }
  }
}

void ZvSync::removeGeneratedInstances(SceneBundle& bundle) {
  std::unordered_set<const Instance*> generated;
  // Instances are matched by address, not by name, so a caller's instance called "@zv@gen@" stays.
  // `generatedInstances_` keeps the addresses valid until the removal is done.
  for (const auto& instance : generatedInstances_) generated.insert(instance.get());
  bundle.removeInstances(generated);
  generatedInstances_.clear();
}

}  // namespace Zv
