// SceneSyncAdapter: the mesh adapter of sync mode 1. The document conversion's calls build
// scene-protocol entities for the engine's entity manager instead of bundle meshes:
//
//   begin (name, matrix)   an ms::Mesh "/<name>"; a clean matrix (orthogonal axes, every axis
//                          between 0.001 and 100 long) becomes its position, rotation and scale,
//                          any other is baked into the points and normals when it is finished
//   addMesh, addIndexedMesh  triangles appended, each face with the engine's id of the group's
//                          material
//   finishObject           refinement flags set (faces flipped unless the engine is Z-up;
//                          tangents always) and the mesh handed to the entity manager
//   instance               an ms::Transform "/<instance>" referring to "/<source>"
//   removeObject           the record of "/<name>" erased: the next batch deletes it unless the
//                          object is built again first
//
// Coordinates go out unchanged (the axis order argument is ignored); the renderer converts them
// by the batch's scene settings. Each thread builds its own object, and that state belongs to
// this adapter: another adapter never continues an object this one left open.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/max_adapter.h"
#include "mesh/mesh.h"
#include "scene_sync/zv_scene_sync.h"

namespace Zv {

class SceneSyncAdapter : public MaxAdapter {
 public:
  // `engine` must outlive the adapter.
  explicit SceneSyncAdapter(ZvSceneSync& engine);

  // The counted forms note the face count as the capacity hint of the next object; the forms
  // with an instance name drop it (the material of each face comes with its triangles).
  void beginObjectWithCount(const std::u16string& name, const Matrix4& matrix, int32_t faceCount,
                            bool visible) override;
  // Opens the object on this thread; ignored while one is open there. An invisible object has
  // its visibility switches cleared.
  void beginObject(const std::u16string& name, const Matrix4& matrix, bool visible) override;
  void beginNamedObjectWithCount(const std::u16string& name, const Matrix4& matrix, int32_t faceCount,
                                 const std::u16string& instanceName, bool visible) override;
  void beginNamedObject(const std::u16string& name, const Matrix4& matrix, const std::u16string& instanceName,
                        bool visible) override;
  // Hands this thread's object to the entity manager, with the groups the document conversion
  // wrote straight into `meshFor` (in the renderer's axis order, (z, x, y)) appended as `addMesh`
  // would have: back in the host's order, faces with the id of the group's material. With no
  // object open on this thread the gathered groups are dropped.
  void finishObject() override;
  // Appended to this thread's open object (nothing when none is open). The document conversion
  // always gives normals; null normals or UVs are left out.
  void addMesh(const std::u16string& material, uint32_t triangleCount, const float* positions,
               const float* normals, const float* uvs, CoordOrder order) override;
  // Without indices (or with none for some vertices) the vertices are taken three by three.
  void addIndexedMesh(const std::u16string& material, uint32_t vertexCount, const float* positions,
                      const float* normals, const float* uvs, int32_t indexCount, const int32_t* indices,
                      CoordOrder order) override;
  // An instance "/<instanceName>" of "/<source>"; a zero `visible` hides it. Ignored while this
  // thread has an object open.
  void addObjectCopy(const std::u16string& source, const std::u16string& instanceName, const Matrix4& matrix,
                     int32_t visible) override;
  // The same, visible; the last name (a material) is not used.
  void copyObjectInstances(const std::u16string& source, const std::u16string& instanceName,
                           const Matrix4& matrix, const std::u16string& material) override;
  void removeObject(const std::u16string& name) override;

 private:
  struct ThreadState {
    int32_t expectedFaceCount = 0;
    std::shared_ptr<ms::Mesh> mesh;  // empty while no object is open
  };

  ThreadState& threadState();
  // Appends the vertices and the attributes given (not null); the faces are the caller's.
  static void appendVertices(ms::Mesh& mesh, uint32_t count, const float* positions, const float* normals,
                             const float* uvs);
  static void bakeTransform(ms::Mesh& mesh);
  void appendGatheredGroups();

  ZvSceneSync& engine_;
  std::mutex lock_;  // guards threads_
  std::unordered_map<std::thread::id, ThreadState> threads_;
};

}  // namespace Zv
