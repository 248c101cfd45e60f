// The in-memory scene that the sync engine sends and the package writer stores: materials by
// name, meshes by name, and the instances that place a mesh with a material and a matrix.
//
// The bundle checks only the shape of mesh data and that an instance refers to a mesh and a
// material of the same bundle. Names compare exactly, unit by unit. Materials and meshes are
// iterated in ascending name order, so every stream written from a bundle is reproducible.
// A material is removed only by `dropUnusedMaterials` and a mesh only by `dropUnusedMeshes`, each
// of which keeps what an instance refers to, so the references of an instance stay valid.
//
// Thread: the thread that drives the bundle's connector; no locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "util/matrix4.h"
#include "engine/zv_material_interface.h"

namespace Zv {

class ZvMaterial;

struct Mesh {
  std::u16string name;
  std::vector<float> positions;  // 3 floats per vertex
  std::vector<float> normals;    // 3 floats per vertex, or empty
  std::vector<float> uvs;        // 2 floats per vertex
  std::vector<uint8_t> extraBytes;
  std::vector<int32_t> indices;  // 3 per triangle; not checked against the vertex count
};

struct Instance {
  IZvMaterial* material = nullptr;  // an entry of the same bundle's materials
  Mesh* mesh = nullptr;             // an entry of the same bundle's meshes
  Matrix4 matrix{};
  std::u16string name;              // not a key: several instances may share it
};

class SceneBundle {
 public:
  static constexpr int32_t currentFormatVersion = 11;

  int32_t formatVersion = currentFormatVersion;
  std::u16string textureFolder;
  std::map<std::u16string, std::shared_ptr<IZvMaterial>> materials;
  std::map<std::u16string, std::shared_ptr<Mesh>> meshes;
  std::vector<std::shared_ptr<Instance>> instances;

  // positions a multiple of 3, normals empty or as many as positions, 2 uvs per vertex.
  static bool meshDataValid(const std::vector<float>& positions, const std::vector<float>& normals,
                            const std::vector<float>& uvs);

  // Takes the arrays over. Refused (null, the arguments untouched) when the name is taken or the
  // data fail `meshDataValid`.
  std::shared_ptr<Mesh> addMesh(const std::u16string& name, std::vector<float>&& positions,
                                std::vector<float>&& normals, std::vector<float>&& uvs,
                                std::vector<uint8_t>&& extraBytes, std::vector<int32_t>&& indices);
  std::shared_ptr<Mesh> getMesh(const std::u16string& name) const;
  bool hasMesh(const std::u16string& name) const { return meshes.count(name) != 0; }

  // Refused (false) when a material of the same name exists.
  bool addMaterial(std::shared_ptr<IZvMaterial> material);
  std::shared_ptr<IZvMaterial> getMaterial(const std::u16string& name) const;
  bool hasMaterial(const std::u16string& name) const { return materials.count(name) != 0; }
  // A connector material of that name, without properties and of type 0; null when the name is taken.
  std::shared_ptr<ZvMaterial> addZvMaterial(const std::u16string& name);

  // Appends an instance; refused (null) when the mesh or the material is missing.
  std::shared_ptr<Instance> addInstance(const std::u16string& meshName, const std::u16string& materialName,
                                        const Matrix4& matrix, const std::u16string& instanceName);
  // Removes the instances of the set; the others keep their order.
  void removeInstances(const std::unordered_set<const Instance*>& removed);

  // The meshes at least one instance refers to, in name order.
  std::vector<std::shared_ptr<Mesh>> usedMeshes() const;
  void dropUnusedMeshes();
  // Removes the materials no instance refers to.
  void dropUnusedMaterials();

  // The triangle count sent in the header: every instance counts its mesh's index count / 3.
  uint64_t instancedTriangleCount() const;
};

}  // namespace Zv
