// `ms::Mesh`: the geometry entity of the scene protocol (type code 4), a polygon mesh whose
// attributes are held per point or per face corner, with an optional skeleton binding, blend
// shapes and the refine settings for the receiver.
//
// Mesh section, after the transform part (entities/transform.h), whatever the transform's own
// bit 0 says. `mesh_flags` first; if its bit 0 is set nothing more follows; otherwise each item whose
// bit is set, in this order (bit order, except that indices precede counts):
//
//   bit  2 refine_settings block    bit 12 material_ids int32[]   bit 17 refine_settings again
//   bit  3 indices int32[]          bit 14 root_bone_path string  bit 18 submeshes (16 bytes)[]
//   bit  4 counts int32[]           bit 15 bones                  bit 19 bounds, 6 float32
//   bit  5 points float3[]          bit 16 blend shapes           bits 24-31 uv0..uv7 float2[]
//   bit  6 normals float3[]
//   bit  7 tangents float4[]        (T[] = uint32 count, count x T; records: mesh_records.h)
//   bit 10 colors float4[]          bits 0, 1, 8, 9, 13, 20-23 carry no data: a reader keeps
//   bit 11 velocities float3[]      them as found
//
// Worked example, the mesh section of one triangle over 3 points, default settings, after
// `setupDataFlags`:
//   38 00 00 00                           mesh_flags 0x38 (bits 3, 4, 5)
//   03 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00     indices 0 1 2
//   01 00 00 00 03 00 00 00                             counts 3
//   03 00 00 00 <36 bytes of 9 float32>                 points
//
// Arrays are mu::AlignedArray and may be views (after reading from a mu::MemoryStream, after
// `fillUnchanged`, `assignShared` or `clone` without detach); `detachArrays` makes them owned.
// One thread at a time; the checksums only read and may run on another thread while nobody
// changes the mesh.
#pragma once

#include "entities/transform.h"
#include "memory/aligned_array.h"
#include "mesh/mesh_records.h"
#include "mesh/mesh_refine_settings.h"
#include "simd/vector_types.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace ms {

// The axis-aligned box of a mesh's points: centre, then half extents.
struct MeshBounds {
  mu::float3 center{0, 0, 0};
  mu::float3 extents{0, 0, 0};
};
static_assert(sizeof(MeshBounds) == 24);

class Mesh : public Transform {
 public:
  // `mesh_flags` bits.
  static constexpr std::uint32_t kUnchanged = 1u << 0;
  static constexpr std::uint32_t kTopologyUnchanged = 1u << 1;
  static constexpr std::uint32_t kHasRefineSettings = 1u << 2;
  static constexpr std::uint32_t kHasIndices = 1u << 3;
  static constexpr std::uint32_t kHasCounts = 1u << 4;
  static constexpr std::uint32_t kHasPoints = 1u << 5;
  static constexpr std::uint32_t kHasNormals = 1u << 6;
  static constexpr std::uint32_t kHasTangents = 1u << 7;
  static constexpr std::uint32_t kHasColors = 1u << 10;
  static constexpr std::uint32_t kHasVelocities = 1u << 11;
  static constexpr std::uint32_t kHasMaterialIds = 1u << 12;
  static constexpr std::uint32_t kPackedMaterialIds = 1u << 13;  // two 16-bit halves per id
  static constexpr std::uint32_t kHasRootBonePath = 1u << 14;
  static constexpr std::uint32_t kHasBones = 1u << 15;
  static constexpr std::uint32_t kHasBlendShapes = 1u << 16;
  static constexpr std::uint32_t kHasRefineSettings2 = 1u << 17;
  static constexpr std::uint32_t kHasSubmeshes = 1u << 18;
  static constexpr std::uint32_t kHasBounds = 1u << 19;
  static constexpr std::uint32_t kHasUv0 = 1u << 24;  // uv i: bit 24 + i
  static constexpr int kUvCount = 8;

  std::uint32_t mesh_flags = 0;
  MeshRefineSettings refine_settings;
  mu::AlignedArray<mu::float3> points;
  mu::AlignedArray<mu::float3> normals;
  mu::AlignedArray<mu::float4> tangents;  // xyz direction, w handedness
  mu::AlignedArray<mu::float4> colors;
  mu::AlignedArray<mu::float3> velocities;
  mu::AlignedArray<std::int32_t> counts;   // corners of each face
  mu::AlignedArray<std::int32_t> indices;  // point index of each corner, face after face
  mu::AlignedArray<std::int32_t> material_ids;
  std::array<mu::AlignedArray<mu::float2>, kUvCount> m_uv;
  std::string root_bone_path;
  BoneList bones;
  BlendShapeList blend_shapes;
  mu::AlignedArray<SubmeshRecord> submeshes;
  MeshBounds bounds;
  // Outputs of refinement; not on the wire.
  mu::AlignedArray<SkinWeights4> skin_weights4;
  mu::AlignedArray<std::uint8_t> influence_counts;
  mu::AlignedArray<std::int32_t> influence_offsets;
  mu::AlignedArray<BoneInfluence> influences;
  std::uint32_t influence_total = 0;

  Mesh();
  ~Mesh() override;

  // A cleared mesh from the pool.
  static std::shared_ptr<Mesh> create();

  // Copies every field of `source`: values by value, bones and blend shapes as shared records,
  // every array (submeshes and influences too) as a view of the source's. Transform property
  // payloads become owned copies. The copy is valid while the source's arrays stay alive and
  // unchanged.
  void assignShared(const Mesh& source);

  EntityType getType() const override;
  bool isGeometry() const override;
  void serialize(std::ostream& out) const override;
  // Throws mu::ReadError on short or malformed input; records already placed stay in the lists.
  void deserialize(std::istream& in) override;
  void detachArrays() override;
  // Recomputes the presence bits from the content (see the bit table in mesh.cpp). Also moves
  // blend shapes without frames behind the first shape that has frames, so no shape with frames
  // is lost to bit 16's rule.
  void setupDataFlags() override;
  bool isUnchanged() const override;
  bool isTopologyUnchanged() const override;
  bool stripUnchanged(const Entity& base) override;
  bool fillUnchanged(const Entity& base) override;
  bool diff(const Entity& a, const Entity& b) override;
  bool lerp(const Entity& a, const Entity& b, float t) override;
  void updateBounds() override;
  void clear() override;
  // Covers exactly what `serialize` writes: arrays whose presence bit is set, nothing when bit 0
  // is set, weights of bones that have a path.
  std::uint64_t sampleChecksum() const override;
  std::uint64_t geometryChecksum() const override;
  std::uint64_t vertexCount() const override;
  EntityPtr clone(bool detach = false) const override;

  // --- Refinement (mesh_refine.cpp, its steps in refine/) -------------------------------------
  // Turns the mesh into the form that is sent, as `refine_settings.flags` asks: UV flips, baked
  // transforms, mirrors, bone influences, generated normals, double-siding, then either tangents
  // and a size check of every attribute (flags bit 0) or re-indexing, splitting and submeshes by
  // material. Ends with the settings reset to flags 1 and `setupDataFlags`. A locked mesh is left
  // untouched. Warnings go to mu::debugPrint; nothing is thrown for bad data, which is repaired by
  // dropping it (see the README); allocation failures pass through.
  void refine();
  // The steps of `refine`, each on the mesh as it stands.
  void bakeTransform(const mu::float4x4& m);
  void mirror(const mu::float3& planeNormal, float planeDistance);
  void buildInfluences4();
  void buildInfluencesVariable();
  void makeDoubleSided();
  void generateTangents();

 private:
  void writeMeshFields(std::ostream& out) const;
  void readMeshFields(std::istream& in);
  std::uint64_t bonesWithPath() const;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace ms
