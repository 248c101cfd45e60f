/*
 * Collects the triangle groups of one object per thread into a mesh, then hands the finished mesh
 * either to the engine's entity list or, when refinement is enabled, through the base adapter into
 * the scene bundle. A begin call opens the thread's mesh, the add calls append to it, and
 * finishing sets its flags, bakes a matrix that could not be decomposed and closes it; adds
 * without an open mesh do nothing. One mutex protects the per-thread table, another the base
 * adapter's current-object fields, which threads share on the bundle route.
 */
#include "scene_sync/scene_sync_adapter.h"

#include <algorithm>
#include <map>
#include <vector>

#include "simd/vector_ops.h"
#include "util/string_utils.h"
#include "engine/zv_model_utils.h"

namespace Zv {

namespace {

// Flags of the mesh's refinement settings, read by the renderer's refinement.
constexpr uint32_t kFlipFaces = 1u << 6;
constexpr uint32_t kGenerateTangents = 1u << 12;
// The visibility switch that bundle mode keeps a mesh for.
constexpr uint32_t kRenderedBit = 1u << 2;
constexpr int32_t kTriangleTopology = 2;
// The scale between the converted entities and the bundle's coordinates on the base route.
constexpr float kBundleScale = 100.0f;

std::string entityPath(const std::u16string& name) { return "/" + toUtf8(name); }
std::u16string bundlePath(const std::u16string& name) { return u"/" + name; }

// Row-major product. With row vectors the left factor acts first, so `instanceMatrix` passes the
// scale as `a` and the rotation as `b`.
Matrix4 matrixMultiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 result{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) result[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    }
  }
  return result;
}

mu::float3 cross(const float* a, const float* b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The matrix that carries normals along with `m`: its rows are the cross products of the other
// two axis rows (the cofactors of the upper 3x3 part).
mu::float4x4 normalMatrix(const mu::float4x4& m) {
  // Cofactors need no division, so a matrix that flattens an axis causes no division by zero.
  // Lengths are not restored: a scale of (2, 1, 1) gives the diagonal (1, 2, 2), right in
  // direction but not of unit length.
  const float* rows[3] = {&m[0], &m[4], &m[8]};
  mu::float4x4 result = ms::kIdentity4x4;
  for (int i = 0; i < 3; ++i) {
    const mu::float3 row = cross(rows[(i + 1) % 3], rows[(i + 2) % 3]);
    result[4 * i] = row.x;
    result[4 * i + 1] = row.y;
    result[4 * i + 2] = row.z;
  }
  return result;
}

// Appends the attribute of `count` points that begin at point `first`. The array stays in step
// with the points: a group without the attribute gets zeros when earlier groups had it, and the
// first group with it gives the points before it zeros. An attribute no group has stays empty.
template <class T, class Make>
void appendAttribute(mu::AlignedArray<T>& array, uint64_t first, uint32_t count, const float* values, Make make) {
  constexpr size_t width = sizeof(T) / sizeof(float);
  // Example: six points without normals, then three with them. The first call leaves the array
  // empty; the second, with `first` 6, pads six zeros and appends three values, nine for nine
  // points.
  if (values == nullptr && array.empty()) return;
  while (array.size() < first) array.push_back(T{});
  for (uint32_t i = 0; i < count; ++i) array.push_back(values ? make(values + width * i) : T{});
}

// Vectors written in the renderer's axis order (z, x, y), as the document conversion writes its
// groups, back in the host's (x, y, z).
std::vector<float> hostOrder(const std::vector<float>& vectors) {
  // Rounding down to whole triples drops a trailing partial vector, so the reads at i + 1 and i +
  // 2 stay inside the input. A stored (3, 1, 2) comes back as (1, 2, 3).
  std::vector<float> result(vectors.size() / 3 * 3);
  for (size_t i = 0; i < result.size(); i += 3) {
    result[i] = vectors[i + 1];
    result[i + 1] = vectors[i + 2];
    result[i + 2] = vectors[i];
  }
  return result;
}

}  // namespace

SceneSyncAdapter::SceneSyncAdapter(ZvSceneSync& engine) : MaxAdapter(engine), engine_(engine) {}

SceneSyncAdapter::ThreadState& SceneSyncAdapter::threadState() {
  const std::lock_guard guard(lock_);
  // Creates the entry on a thread's first call. The reference outlives the lock because an
  // unordered_map keeps element addresses through a rehash, and a caller touches only its own
  // thread's entry.
  return threads_[std::this_thread::get_id()];
}

void SceneSyncAdapter::beginObjectWithCount(const std::u16string& name, const Matrix4& matrix, int32_t faceCount,
                                            bool visible) {
  threadState().expectedFaceCount = faceCount;
  beginObject(name, matrix, visible);
}

void SceneSyncAdapter::beginNamedObjectWithCount(const std::u16string& name, const Matrix4& matrix,
                                                 int32_t faceCount, const std::u16string&, bool visible) {
  threadState().expectedFaceCount = faceCount;
  beginObject(name, matrix, visible);
}

void SceneSyncAdapter::beginNamedObject(const std::u16string& name, const Matrix4& matrix, const std::u16string&,
                                        bool visible) {
  threadState().expectedFaceCount = 1;
  beginObject(name, matrix, visible);
}

void SceneSyncAdapter::beginObject(const std::u16string& name, const Matrix4& matrix, bool visible) {
  ThreadState& state = threadState();
  if (state.mesh) return;
  auto mesh = ms::Mesh::create();
  mesh->path = entityPath(name);
  // A negative count becomes 0 before the conversion to unsigned, where it would turn into a huge
  // reservation. A hint of 12 faces reserves 36 corners and 12 material ids.
  const uint64_t faces = std::max(state.expectedFaceCount, 0);
  mesh->indices.reserveOwned(3 * faces);
  mesh->points.reserveOwned(3 * faces);
  mesh->normals.reserveOwned(3 * faces);
  mesh->m_uv[0].reserveOwned(3 * faces);
  mesh->material_ids.reserveOwned(faces);
  mesh->counts.reserveOwned(faces);
  if (ZvModelUtils::hasOrthogonalAxes(matrix) && !ZvModelUtils::hasExtremeScale(matrix)) {
    mesh->setTRS(matrix);
  } else {
    // Sheared or extreme: no position, rotation and scale express it, so the points take it.
    mesh->setTRS(ms::kIdentity4x4);
    // The matrix is only noted here, as the points do not exist yet; `finishObject` applies it
    // once they are complete.
    mesh->refine_settings.bake_transform = matrix;
    mesh->refine_settings.flags |= ms::MeshRefineSettings::kBakeTransformBit;
  }
  if (!visible) mesh->visibility &= ~ms::Transform::kVisibilitySwitches;
  state.mesh = std::move(mesh);
}

void SceneSyncAdapter::finishObject() {
  ThreadState& state = threadState();
  if (!state.mesh) {
    objectMeshes_.clear();  // gathered while no object was open: they belong to none
    return;
  }
  // Must run while the mesh is still open, since the groups go in through `addIndexedMesh`, and
  // before the bake, so that their points take the matrix too.
  appendGatheredGroups();
  ms::Mesh& mesh = *state.mesh;
  if (engine_.sceneFlags() == 0) mesh.refine_settings.flags |= kFlipFaces;
  mesh.refine_settings.flags |= kGenerateTangents;
  if (mesh.refine_settings.flags & ms::MeshRefineSettings::kBakeTransformBit) bakeTransform(mesh);
  if (engine_.refineEnabled()) {
    finishIntoBundle(mesh);
  } else {
    engine_.entities().add(state.mesh);
  }
  // Closes the object; while the pointer is set, `beginObject` and `addObjectCopy` on this thread
  // return without doing anything.
  state.mesh.reset();
}

void SceneSyncAdapter::finishIntoBundle(ms::Mesh& mesh) {
  const std::lock_guard guard(bundleLock_);
  if (!isRendered(mesh)) return;
  mesh.refine_settings.flags |= ms::MeshRefineSettings::kSplitUnitBit;
  mesh.refine();
  // The converters may rewrite position, rotation and scale, so they have to run before
  // `instanceMatrix` reads them.
  for (const auto& converter : engine_.converters()) converter->convertEntity(mesh);
  const std::u16string path = utf8ToWide(mesh.path);
  if (!path.empty()) {
    objectMatrix_ = instanceMatrix(mesh);
    objectName_ = path;
    instanceName_ = path;
    objectInstances_.try_emplace(path);
  }
  if (mesh.mesh_flags & ms::Mesh::kHasSubmeshes) {
    for (const ms::SubmeshRecord& submesh : mesh.submeshes) addSubmesh(mesh, submesh);
  }
  // Named explicitly because a plain call would reach this class's override, which leads back here
  // and locks `bundleLock_` a second time.
  MaxAdapter::finishObject();
}

bool SceneSyncAdapter::isRendered(const ms::Transform& entity) { return (entity.visibility & kRenderedBit) != 0; }

Matrix4 SceneSyncAdapter::instanceMatrix(const ms::Transform& transform) {
  const auto [x, y, z, w] = transform.rotation;
  // Expects a unit quaternion. A quarter turn about y (y and w about 0.707) gives the rows (0, 1,
  // 0), (-1, 0, 0) and (0, 0, 1): the third bundle axis, the host's y, stays put.
  const Matrix4 rotation = {1 - 2 * x * x - 2 * y * y, 2 * x * z + 2 * y * w, 2 * x * w - 2 * y * z, 0,
                            2 * x * z - 2 * y * w, 1 - 2 * y * y - 2 * z * z, -2 * x * y - 2 * z * w, 0,
                            -2 * y * z - 2 * x * w, 2 * z * w - 2 * x * y, 1 - 2 * x * x - 2 * z * z, 0,
                            0, 0, 0, 1};
  const mu::float3& s = transform.scale;
  // The scale follows the axis order z, x, y and carries no factor of 100, because `addSubmesh`
  // puts that into the points; only the position below needs it.
  const Matrix4 scale = {s.z, 0, 0, 0, 0, s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, 1};
  Matrix4 result = matrixMultiply(scale, rotation);
  const mu::float3& p = transform.position;
  result[12] = -kBundleScale * p.z;
  result[13] = -kBundleScale * p.x;
  result[14] = kBundleScale * p.y;
  return result;
}

void SceneSyncAdapter::addSubmesh(const ms::Mesh& mesh, const ms::SubmeshRecord& submesh) {
  if (submesh.topology != kTriangleTopology) return;
  // An attribute counts only with one value per point; otherwise the index lookups below could run
  // past its end, and the base gets null instead.
  const bool hasNormals = mesh.normals.size() == mesh.points.size();
  const bool hasUvs = mesh.m_uv[0].size() == mesh.points.size();
  std::vector<float> positions, normals, uvs;
  // A range starting at 3 with three indices is read as 5, 4, 3. Shared points are written out
  // once per corner, so the base receives plain triples without indices.
  for (int32_t i = submesh.first_index + submesh.index_count - 1; i >= submesh.first_index; --i) {
    const auto index = static_cast<size_t>(mesh.indices[i]);
    const mu::float3& p = mesh.points[index];
    positions.insert(positions.end(), {-kBundleScale * p.z, -kBundleScale * p.x, kBundleScale * p.y});
    if (hasNormals) {
      const mu::float3& n = mesh.normals[index];
      normals.insert(normals.end(), {-n.z, -n.x, n.y});
    }
    if (hasUvs) uvs.insert(uvs.end(), {mesh.m_uv[0][index].x, mesh.m_uv[0][index].y});
  }
  MaxAdapter::addMesh(engine_.materialNameById(submesh.material_id), static_cast<uint32_t>(submesh.index_count / 3),
                      positions.data(), hasNormals ? normals.data() : nullptr, hasUvs ? uvs.data() : nullptr,
                      CoordOrder{});
}

void SceneSyncAdapter::appendGatheredGroups() {
  std::map<std::u16string, std::shared_ptr<Mesh>> groups;
  groups.swap(objectMeshes_);
  for (const auto& [key, group] : groups) {
    const std::vector<float> positions = hostOrder(group->positions);
    const std::vector<float> normals = hostOrder(group->normals);
    const auto vertexCount = static_cast<uint32_t>(positions.size() / 3);
    // Short arrays are passed as null so that nothing is read past their end: four vertices have
    // 12 position floats and need at least 8 UV floats.
    const float* uvs = group->uvs.size() >= 2 * positions.size() / 3 ? group->uvs.data() : nullptr;
    addIndexedMesh(key, vertexCount, positions.data(), normals.size() == positions.size() ? normals.data() : nullptr,
                   uvs, static_cast<int32_t>(group->indices.size()),
                   group->indices.empty() ? nullptr : group->indices.data(), CoordOrder{});
  }
}

void SceneSyncAdapter::bakeTransform(ms::Mesh& mesh) {
  const mu::float4x4& m = mesh.refine_settings.bake_transform;
  const auto count = [](const auto& array) { return static_cast<uint32_t>(array.size()); };
  mu::transformPoints(m, mesh.points.data(), mesh.points.data(), count(mesh.points));
  mu::transformVectors(normalMatrix(m), mesh.normals.data(), mesh.normals.data(), count(mesh.normals));
  // The points now contain the matrix, so the bit is cleared to keep a later refinement from
  // applying it again.
  mesh.refine_settings.flags &= ~ms::MeshRefineSettings::kBakeTransformBit;
}

void SceneSyncAdapter::appendVertices(ms::Mesh& mesh, uint32_t count, const float* positions,
                                      const float* normals, const float* uvs) {
  const uint64_t first = mesh.points.size();
  for (uint32_t i = 0; i < count; ++i) {
    mesh.points.push_back({positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
  }
  appendAttribute(mesh.normals, first, count, normals,
                  [](const float* v) { return mu::float3{v[0], v[1], v[2]}; });
  appendAttribute(mesh.m_uv[0], first, count, uvs, [](const float* v) { return mu::float2{v[0], v[1]}; });
}

void SceneSyncAdapter::addMesh(const std::u16string& material, uint32_t triangleCount, const float* positions,
                               const float* normals, const float* uvs, CoordOrder) {
  ThreadState& state = threadState();
  if (!state.mesh) return;
  ms::Mesh& mesh = *state.mesh;
  // Taken before `appendVertices` so that new corners number on from the existing ones: with 8
  // vertices present, two triangles get indices 8 to 13.
  const auto first = static_cast<int32_t>(mesh.vertexCount());
  for (uint32_t corner = 0; corner < 3 * triangleCount; ++corner) {
    mesh.indices.push_back(first + static_cast<int32_t>(corner));
  }
  appendVertices(mesh, 3 * triangleCount, positions, normals, uvs);
  const int32_t id = engine_.materialId(material);
  for (uint32_t face = 0; face < triangleCount; ++face) {
    mesh.material_ids.push_back(id);
    mesh.counts.push_back(3);
  }
}

void SceneSyncAdapter::addIndexedMesh(const std::u16string& material, uint32_t vertexCount, const float* positions,
                                      const float* normals, const float* uvs, int32_t indexCount,
                                      const int32_t* indices, CoordOrder order) {
  // Seven vertices without indices give two triangles, and the seventh is dropped. A non-null
  // index pointer with no indices and no vertices goes on below and appends nothing.
  if (indices == nullptr || (indexCount == 0 && vertexCount != 0)) {
    addMesh(material, vertexCount / 3, positions, normals, uvs, order);
    return;
  }
  ThreadState& state = threadState();
  if (!state.mesh) return;
  ms::Mesh& mesh = *state.mesh;
  const auto first = static_cast<int32_t>(mesh.vertexCount());
  // Incoming indices count from the group's own first vertex, so index 2 of a group placed after 8
  // vertices becomes 10.
  for (int32_t i = 0; i < indexCount; ++i) mesh.indices.push_back(first + indices[i]);
  appendVertices(mesh, vertexCount, positions, normals, uvs);
  const int32_t id = engine_.materialId(material);
  for (int32_t face = 0; face < indexCount / 3; ++face) {
    mesh.material_ids.push_back(id);
    mesh.counts.push_back(3);
  }
}

void SceneSyncAdapter::addObjectCopy(const std::u16string& source, const std::u16string& instanceName,
                                     const Matrix4& matrix, int32_t visible) {
  if (threadState().mesh) return;
  auto transform = ms::Transform::create();
  transform->path = entityPath(instanceName);
  transform->referencePath = entityPath(source);
  transform->setTRS(matrix);
  if (visible == 0) transform->visibility &= ~ms::Transform::kVisibilitySwitches;
  {
    const std::lock_guard guard(bundleLock_);
    if (engine_.refineEnabled()) {
      for (const auto& converter : engine_.converters()) converter->convertEntity(*transform);
      const std::u16string path = bundlePath(instanceName);
      // A virtual call would return to `addObjectCopy` through this class's `copyObjectInstances`
      // and lock `bundleLock_` again. The source path matches the key that `finishIntoBundle`
      // stored, slash included.
      MaxAdapter::copyObjectInstances(bundlePath(source), path, instanceMatrix(*transform), path);
      return;
    }
  }
  engine_.entities().add(transform);
}

void SceneSyncAdapter::copyObjectInstances(const std::u16string& source, const std::u16string& instanceName,
                                           const Matrix4& matrix, const std::u16string&) {
  addObjectCopy(source, instanceName, matrix, 1);
}

void SceneSyncAdapter::removeObject(const std::u16string& name) {
  if (engine_.refineEnabled()) {
    // Bundle mode keeps the base's table under the entity path, "/" + name.
    const std::lock_guard guard(bundleLock_);
    MaxAdapter::removeObject(bundlePath(name));
  }
  engine_.entities().eraseByPath(entityPath(name));
}

}  // namespace Zv
