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
//
// Bundle mode (the engine's `refineEnabled`; nothing in the plug-in turns it on) routes the
// entities through the base adapter into the engine's scene bundle instead: a finished mesh is
// refined and converted, each of its triangle submeshes becomes a base group of the object "/<name>"
// (`addSubmesh`) placed with `instanceMatrix`; an instance becomes a base copy of "/<source>"; a
// removal withdraws the base instances of "/<name>" as well (the engine's next send drops them
// from the bundle).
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
  // object open on this thread the gathered groups are dropped. In bundle mode the object goes
  // into the bundle instead (see the top of this file).
  void finishObject() override;
  // Appended to this thread's open object (nothing when none is open). The document conversion
  // always gives normals. Null normals or UVs give the group zeros where another group of the
  // object has them, so every point keeps its own normal and UV; an attribute no group gives
  // stays empty.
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
  // Erases the record of "/<name>"; in bundle mode also withdraws the base instances of "/<name>".
  void removeObject(const std::u16string& name) override;

  // Bundle mode keeps a finished mesh only when this holds: bit 2 of its visibility, the rendered
  // switch, is set (bits 0 and 1 do not count).
  static bool isRendered(const ms::Transform& entity);
  // Bundle mode: the base adapter's instance matrix of an entity, from its position p, rotation
  // quaternion (x, y, z, w) and scale s, in the renderer's axis order:
  //   row 0  sz * (1 - 2x^2 - 2y^2, 2xz + 2yw, 2xw - 2yz, 0)
  //   row 1  sx * (2xz - 2yw, 1 - 2y^2 - 2z^2, -2xy - 2zw, 0)
  //   row 2  sy * (-2yz - 2xw, 2zw - 2xy, 1 - 2x^2 - 2z^2, 0)
  //   row 3  (-100 pz, -100 px, 100 py, 1)
  static Matrix4 instanceMatrix(const ms::Transform& transform);
  // Bundle mode: the triangles of one submesh of a refined mesh, added to the base group named by
  // the engine after the submesh's material: corners in reverse order (so the winding turns),
  // points as (-100z, -100x, 100y), normals as (-z, -x, y), uv0 as they are. A submesh of other
  // than triangles (topology 2) adds nothing. Precondition (as refinement leaves a mesh): the
  // record's range lies within `indices`, and every index within `points`.
  void addSubmesh(const ms::Mesh& mesh, const ms::SubmeshRecord& submesh);

 private:
  struct ThreadState {
    int32_t expectedFaceCount = 0;
    std::shared_ptr<ms::Mesh> mesh;  // empty while no object is open
  };

  ThreadState& threadState();
  // Appends the vertices with their normals and UVs kept in step (see `addMesh`); the faces are
  // the caller's.
  static void appendVertices(ms::Mesh& mesh, uint32_t count, const float* positions, const float* normals,
                             const float* uvs);
  static void bakeTransform(ms::Mesh& mesh);
  void appendGatheredGroups();
  // Bundle mode: the finished mesh into the base adapter; a mesh hidden from rendering is dropped.
  void finishIntoBundle(ms::Mesh& mesh);

  ZvSceneSync& engine_;
  std::mutex lock_;  // guards threads_
  std::unordered_map<std::thread::id, ThreadState> threads_;
  std::mutex bundleLock_;  // bundle mode: guards the base adapter's object, matrix and table
};

}  // namespace Zv
