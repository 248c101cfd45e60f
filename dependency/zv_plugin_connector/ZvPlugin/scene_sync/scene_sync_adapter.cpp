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

std::string entityPath(const std::u16string& name) { return "/" + toUtf8(name); }

mu::float3 cross(const float* a, const float* b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The matrix that carries normals along with `m`: its rows are the cross products of the other
// two axis rows (the cofactors of the upper 3x3 part).
mu::float4x4 normalMatrix(const mu::float4x4& m) {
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

// Vectors written in the renderer's axis order (z, x, y), as the document conversion writes its
// groups, back in the host's (x, y, z).
std::vector<float> hostOrder(const std::vector<float>& vectors) {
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
  appendGatheredGroups();
  ms::Mesh& mesh = *state.mesh;
  if (engine_.sceneFlags() == 0) mesh.refine_settings.flags |= kFlipFaces;
  mesh.refine_settings.flags |= kGenerateTangents;
  if (mesh.refine_settings.flags & ms::MeshRefineSettings::kBakeTransformBit) bakeTransform(mesh);
  engine_.entities().add(state.mesh);
  state.mesh.reset();
}

void SceneSyncAdapter::appendGatheredGroups() {
  std::map<std::u16string, std::shared_ptr<Mesh>> groups;
  groups.swap(objectMeshes_);
  for (const auto& [key, group] : groups) {
    const std::vector<float> positions = hostOrder(group->positions);
    const std::vector<float> normals = hostOrder(group->normals);
    const auto vertexCount = static_cast<uint32_t>(positions.size() / 3);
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
  mesh.refine_settings.flags &= ~ms::MeshRefineSettings::kBakeTransformBit;
}

void SceneSyncAdapter::appendVertices(ms::Mesh& mesh, uint32_t count, const float* positions,
                                      const float* normals, const float* uvs) {
  for (uint32_t i = 0; i < count; ++i) {
    mesh.points.push_back({positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
    if (normals != nullptr) mesh.normals.push_back({normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]});
    if (uvs != nullptr) mesh.m_uv[0].push_back({uvs[2 * i], uvs[2 * i + 1]});
  }
}

void SceneSyncAdapter::addMesh(const std::u16string& material, uint32_t triangleCount, const float* positions,
                               const float* normals, const float* uvs, CoordOrder) {
  ThreadState& state = threadState();
  if (!state.mesh) return;
  ms::Mesh& mesh = *state.mesh;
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
  if (indices == nullptr || (indexCount == 0 && vertexCount != 0)) {
    addMesh(material, vertexCount / 3, positions, normals, uvs, order);
    return;
  }
  ThreadState& state = threadState();
  if (!state.mesh) return;
  ms::Mesh& mesh = *state.mesh;
  const auto first = static_cast<int32_t>(mesh.vertexCount());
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
  engine_.entities().add(transform);
}

void SceneSyncAdapter::copyObjectInstances(const std::u16string& source, const std::u16string& instanceName,
                                           const Matrix4& matrix, const std::u16string&) {
  addObjectCopy(source, instanceName, matrix, 1);
}

void SceneSyncAdapter::removeObject(const std::u16string& name) { engine_.entities().eraseByPath(entityPath(name)); }

}  // namespace Zv
