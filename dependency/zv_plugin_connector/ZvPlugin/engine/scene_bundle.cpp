/*
 * Keeps a scene as two name-keyed maps of shared meshes and materials plus an ordered list of
 * instances that point into them. Instances hold bare pointers, so a mesh or material must be in
 * its map before an instance can be placed, and may leave only once no instance points to it.
 * Adding looks entries up by name, while removal and the use queries compare addresses. Removing
 * instances leaves their meshes and materials in the maps, so the drop calls belong after it.
 */
#include "engine/scene_bundle.h"

#include <algorithm>

#include "engine/zv_material.h"

namespace Zv {
namespace {

std::unordered_set<const Mesh*> referencedMeshes(const std::vector<std::shared_ptr<Instance>>& instances) {
  std::unordered_set<const Mesh*> used;
  for (const auto& instance : instances) used.insert(instance->mesh);
  return used;
}

}  // namespace

// Nine position floats make 3 vertices, which need 6 UV floats and either 0 or 9 normal floats;
// three empty arrays pass as well.
bool SceneBundle::meshDataValid(const std::vector<float>& positions, const std::vector<float>& normals,
                                const std::vector<float>& uvs) {
  return positions.size() % 3 == 0 && (normals.empty() || normals.size() == positions.size()) &&
         uvs.size() == positions.size() / 3 * 2;
}

std::shared_ptr<Mesh> SceneBundle::addMesh(const std::u16string& name, std::vector<float>&& positions,
                                           std::vector<float>&& normals, std::vector<float>&& uvs,
                                           std::vector<uint8_t>&& extraBytes, std::vector<int32_t>&& indices) {
  if (hasMesh(name) || !meshDataValid(positions, normals, uvs)) return nullptr;
  auto mesh = std::make_shared<Mesh>(Mesh{name, std::move(positions), std::move(normals), std::move(uvs),
                                          std::move(extraBytes), std::move(indices)});
  meshes.emplace(name, mesh);
  return mesh;
}

std::shared_ptr<Mesh> SceneBundle::getMesh(const std::u16string& name) const {
  const auto it = meshes.find(name);
  return it == meshes.end() ? nullptr : it->second;
}

bool SceneBundle::addMaterial(std::shared_ptr<IZvMaterial> material) {
  // std::move is only a cast here: the pointer is taken inside emplace, after name() has run, so
  // the order of evaluating the arguments does not matter. The material must not be null.
  return materials.emplace(material->name(), std::move(material)).second;
}

std::shared_ptr<IZvMaterial> SceneBundle::getMaterial(const std::u16string& name) const {
  const auto it = materials.find(name);
  return it == materials.end() ? nullptr : it->second;
}

std::shared_ptr<ZvMaterial> SceneBundle::addZvMaterial(const std::u16string& name) {
  if (hasMaterial(name)) return nullptr;
  auto material = std::make_shared<ZvMaterial>(name);
  materials.emplace(name, material);
  return material;
}

std::shared_ptr<Instance> SceneBundle::addInstance(const std::u16string& meshName, const std::u16string& materialName,
                                                   const Matrix4& matrix, const std::u16string& instanceName) {
  const auto mesh = meshes.find(meshName);
  const auto material = materials.find(materialName);
  if (mesh == meshes.end() || material == materials.end()) return nullptr;
  auto instance = std::make_shared<Instance>(Instance{material->second.get(), mesh->second.get(), matrix, instanceName});
  instances.push_back(instance);
  return instance;
}

void SceneBundle::removeInstances(const std::unordered_set<const Instance*>& removed) {
  if (removed.empty()) return;
  // Matches by address without following the set's pointers, so an entry that is not in the list
  // has no effect.
  std::erase_if(instances, [&](const auto& instance) { return removed.count(instance.get()) != 0; });
}

std::vector<std::shared_ptr<Mesh>> SceneBundle::usedMeshes() const {
  const auto used = referencedMeshes(instances);
  std::vector<std::shared_ptr<Mesh>> result;
  // Walking the map instead of the instances gives name order and lists a shared mesh once.
  for (const auto& [name, mesh] : meshes) {
    if (used.count(mesh.get())) result.push_back(mesh);
  }
  return result;
}

void SceneBundle::dropUnusedMeshes() {
  // Without instances the set is empty and every mesh goes.
  const auto used = referencedMeshes(instances);
  std::erase_if(meshes, [&](const auto& entry) { return used.count(entry.second.get()) == 0; });
}

void SceneBundle::dropUnusedMaterials() {
  std::unordered_set<const IZvMaterial*> used;
  for (const auto& instance : instances) used.insert(instance->material);
  std::erase_if(materials, [&](const auto& entry) { return used.count(entry.second.get()) == 0; });
}

uint64_t SceneBundle::instancedTriangleCount() const {
  uint64_t triangles = 0;
  // Divides per instance: a mesh of 12 indices placed by 3 instances adds 4 three times, 12 in
  // all.
  for (const auto& instance : instances) triangles += instance->mesh->indices.size() / 3;
  return triangles;
}

}  // namespace Zv
