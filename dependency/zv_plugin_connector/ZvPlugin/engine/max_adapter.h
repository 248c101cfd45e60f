// MaxAdapter: turns the document converter's geometry into the scene bundle's meshes and
// instances, through the sync engine.
//
// The converter describes one object at a time: it begins the object (name, matrix, instance
// name), adds triangle data in groups keyed by the material of the group, and finishes the
// object. Finishing builds one mesh per group key, named "<object name with '_' as '@'>_<key>"
// (object a_b, key m: mesh a@b_m), stores it in the bundle (or replaces the arrays of the mesh of
// that name), and places one instance of it with the object's matrix and instance name and the
// material named after the key. The instances placed for an object are remembered under its
// name across syncs, so the object can be withdrawn (`removeObject`) or instanced again under
// another name and matrix (`copyObjectInstances`).
//
// Coordinates are reordered on the way in (`CoordOrder`); UVs never are. A mesh always gets 2 UV
// floats per vertex (zeros when none were given); normals survive only when every vertex has one.
//
// Every operation is virtual, and the operations that forward to another (addTriangle to
// addMesh, the *WithCount variants to their plain forms) forward through the virtual table, so
// a derived adapter may override any of them.
//
// Thread: the thread that drives the connector; no locks. Only the coordinate reordering uses
// worker threads, inside one call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/matrix4.h"
#include "engine/scene_bundle.h"
#include "engine/zv_sync.h"

namespace Zv {

// The order in which a vector (x, y, z) is written. Any other value, 0 included, leaves the
// coordinates as they are. The document converter passes ZXY.
enum class CoordOrder : int32_t {
  XZY = 1,  // (x, z, y)
  YXZ = 2,  // (y, x, z)
  YZX = 3,  // (y, z, x)
  ZXY = 4,  // (z, x, y)
  ZYX = 5,  // (z, y, x)
};

class MaxAdapter {
 public:
  // `sync` must outlive the adapter and hold a bundle whenever an object is finished or copied.
  explicit MaxAdapter(ZvSync& sync);
  // Frees the adapter's own state; the sync engine and its bundle are untouched.
  virtual ~MaxAdapter();
  MaxAdapter(const MaxAdapter&) = delete;
  MaxAdapter& operator=(const MaxAdapter&) = delete;

  // `beginObject`, then sets the triangle count expected per group, which reserves room in the
  // object's new meshes (positive counts only). The flag is not used.
  virtual void beginObjectWithCount(const std::u16string& name, const Matrix4& matrix, int32_t triangleCount,
                                    bool flag);
  // Makes `name` the current object with `matrix` and an empty instance name. An empty name is
  // ignored: the previous object, if any, stays current. Meshes gathered and not yet finished
  // stay; they are finished with this object. The flag is not used.
  virtual void beginObject(const std::u16string& name, const Matrix4& matrix, bool flag);
  // `beginNamedObject`, then sets the expected triangle count as `beginObjectWithCount`.
  virtual void beginNamedObjectWithCount(const std::u16string& name, const Matrix4& matrix, int32_t triangleCount,
                                         const std::u16string& instanceName, bool flag);
  // As `beginObject`, with the name the object's instances get.
  virtual void beginNamedObject(const std::u16string& name, const Matrix4& matrix, const std::u16string& instanceName,
                                bool flag);
  // Builds the gathered meshes into the bundle and places one instance of each, in key order,
  // then closes the object. A mesh without indices is indexed 0 .. V-1 (consecutive vertices
  // form triangles); normals that do not cover every vertex are dropped. An instance the bundle
  // refuses is not remembered. Meshes gathered while no object was open (no begin with a
  // non-empty name since the last finish) belong to no object: they are dropped, nothing is
  // placed.
  virtual void finishObject();
  // One triangle: `addMesh` with a count of 1.
  virtual void addTriangle(const std::u16string& key, const float* positions, const float* normals, const float* uvs,
                           CoordOrder order);
  // Appends `triangleCount` unindexed triangles to the group `key` of the current object:
  // 9 position floats per triangle (reordered), 9 normal floats or null (reordered), 6 UV floats
  // or null (zeros then). With a count of 0 the group's mesh is still created.
  virtual void addMesh(const std::u16string& key, uint32_t triangleCount, const float* positions,
                       const float* normals, const float* uvs, CoordOrder order);
  // Appends `vertexCount` vertices (3 position floats each, 3 normal floats or null, 2 UV floats
  // or null) and `indexCount` indices (or null for none) to the group `key`; the indices are
  // moved past the vertices the group's mesh had before.
  virtual void addIndexedMesh(const std::u16string& key, uint32_t vertexCount, const float* positions,
                              const float* normals, const float* uvs, int32_t indexCount, const int32_t* indices,
                              CoordOrder order);
  // As `copyObjectInstances` with every new instance named "/"; the number is not used.
  virtual void addObjectCopy(const std::u16string& source, const std::u16string& target, const Matrix4& matrix,
                             int32_t unused);
  // Places, for every instance remembered for `source` at the call, another instance of the same
  // mesh and material with `matrix` and `instanceName`, remembered for `target`. `target` gets a
  // (possibly empty) list in any case. Precondition: source and target differ.
  virtual void copyObjectInstances(const std::u16string& source, const std::u16string& target, const Matrix4& matrix,
                                   const std::u16string& instanceName);
  // Hands the instances remembered for `name` to the engine's removal set (the next sync cycle
  // removes them from the bundle) and forgets them. Nothing happens for an unknown name.
  virtual void removeObject(const std::u16string& name);

  // The current object's mesh for `key`, created (and reserved from the expected triangle count)
  // when the key is new. The reference stays valid until `finishObject`.
  Mesh& meshFor(const std::u16string& key);
  // The name the current object's mesh for `key` gets.
  std::u16string meshName(const std::u16string& key) const;

 protected:
  // Writes the first `count` vectors of `source` into `destination` in `order`, moving each
  // float bit for bit (negative zeros and NaN payloads survive). For an order outside the
  // enumeration nothing is written. Large counts run on worker threads; the call returns when
  // every vector is written. Precondition: both spans hold at least 3 * count floats.
  static void exchangeCoord(std::span<const float> source, std::span<float> destination, size_t count,
                            CoordOrder order);

  ZvSync& sync_;
  std::u16string objectName_;  // empty while no object is open
  std::u16string instanceName_;
  Matrix4 objectMatrix_{};  // all zero until the first object, then never reset
  // The current object's meshes by group key; finished in key order.
  std::map<std::u16string, std::shared_ptr<Mesh>> objectMeshes_;
  // The bundle instances made for each object; held by shared pointer so that their identities
  // stay unique while they are remembered, even after the bundle let go of them.
  std::unordered_map<std::u16string, std::vector<std::shared_ptr<Instance>>> objectInstances_;
  int32_t triangleHint_ = 0;

 private:
  void placeCopies(const std::u16string& source, const std::u16string& target, const Matrix4& matrix,
                   const std::u16string& instanceName);
  void openObject(const std::u16string& name, const Matrix4& matrix, const std::u16string& instanceName);
  void buildMesh(Mesh& mesh);
  // Appends `count` vectors reordered to `to`; nothing when `vectors` is null.
  static void appendReordered(std::vector<float>& to, const float* vectors, size_t count, CoordOrder order);
};

}  // namespace Zv
