// The records a mesh holds besides its flat arrays: bones (skeleton binding), blend shapes and
// their frames, which are pooled and shared between meshes through shared pointers; and the
// fixed-size submesh and skin-weight records that refinement fills.
//
// Wire forms (inside the mesh section; framing as in wire/serialization.h):
//   bone        path string, bind_pose 16 float32, weights (uint32 count, count x float32)
//   blend shape name string, weight float32, uint32 frame count, the frames
//   frame       weight float32, points, normals, tangents (each uint32 count, count x 3 float32)
//   submesh     16 bytes: int32 index count, first index, topology, material id
//
// A bone with the path "/root" (5 bytes), identity pose and no weights:
//   05 00 00 00 2F 72 6F 6F 74 00 00 00 | 00 00 80 3F 00 00 00 00 ... (64 bytes) | 00 00 00 00
//
// Records taken through `create` come from their type's pool (memory/object_pool.h) and go back,
// reset, when the last shared pointer lets go. Records shared by two meshes must not be changed
// through one while the other is in use.
#pragma once

#include "memory/aligned_array.h"
#include "memory/object_pool.h"
#include "mesh/mesh_refine_settings.h"
#include "simd/vector_types.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ms {

struct BoneData {
  std::string path;
  mu::float4x4 bind_pose = kIdentity4x4;
  mu::AlignedArray<float> weights;  // one per point of the mesh

  static ObjectPool<BoneData>& pool() { return ObjectPool<BoneData>::instance(); }
  static std::shared_ptr<BoneData> create() { return acquire<BoneData>(); }
  // The deleter of pooled bones: `clear`, then back on the free list.
  static void release(BoneData* bone) { releaser<BoneData>{}(bone); }

  // Empty path, identity pose, weights of size 0 (storage kept for reuse).
  void clear();
  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);

  static constexpr std::uint64_t kMinWireBytes = 4 + 64 + 4;
};

struct BlendShapeFrameData {
  float weight = 0.0f;
  mu::AlignedArray<mu::float3> points;    // deltas per point
  mu::AlignedArray<mu::float3> normals;   // deltas per point or per corner
  mu::AlignedArray<mu::float3> tangents;  // deltas per point or per corner

  static ObjectPool<BlendShapeFrameData>& pool() {
    return ObjectPool<BlendShapeFrameData>::instance();
  }
  static std::shared_ptr<BlendShapeFrameData> create() { return acquire<BlendShapeFrameData>(); }
  static void release(BlendShapeFrameData* frame) { releaser<BlendShapeFrameData>{}(frame); }

  // Weight 0 and size 0 for the three arrays (storage kept for reuse).
  void clear();
  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);

  static constexpr std::uint64_t kMinWireBytes = 4 + 3 * 4;
};

struct BlendShapeData {
  std::string name;
  float weight = 0.0f;
  std::vector<std::shared_ptr<BlendShapeFrameData>> frames;

  static ObjectPool<BlendShapeData>& pool() { return ObjectPool<BlendShapeData>::instance(); }
  static std::shared_ptr<BlendShapeData> create() { return acquire<BlendShapeData>(); }
  static void release(BlendShapeData* shape) { releaser<BlendShapeData>{}(shape); }

  // Empty name, weight 0, no frames (the frames go back to their pool when unshared).
  void clear();
  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);

  static constexpr std::uint64_t kMinWireBytes = 4 + 4 + 4;
};

using BoneList = std::vector<std::shared_ptr<BoneData>>;
using BlendShapeList = std::vector<std::shared_ptr<BlendShapeData>>;
using BlendShapeFrameList = std::vector<std::shared_ptr<BlendShapeFrameData>>;

// An index range of one material, as refinement groups the corners. 16 bytes, also on the wire.
struct SubmeshRecord {
  std::int32_t index_count = 0;
  std::int32_t first_index = 0;  // into the mesh's `indices`
  std::int32_t topology = 0;     // 0 points, 1 lines, 2 triangles
  std::int32_t material_id = 0;
};
static_assert(sizeof(SubmeshRecord) == 16);

// Four influences of one point; unused slots hold weight 0 and bone 0.
struct SkinWeights4 {
  float weight[4] = {};
  std::int32_t bone[4] = {};
};

struct BoneInfluence {
  float weight = 0.0f;
  std::int32_t bone = 0;  // index into the mesh's `bones`
};

// The list readers of the mesh reader: a uint32 count, then the records. The list keeps at most
// that many entries; entry i is replaced in turn by a pooled record read from the stream. Throw
// mu::ReadError on short or oversized input; records already placed stay in the list.
void readBones(std::istream& in, BoneList& list);
void readBlendShapes(std::istream& in, BlendShapeList& list);
void readBlendShapeFrames(std::istream& in, BlendShapeFrameList& list);

// Typed-array readers (a view of a mu::MemoryStream's buffer, else owned storage).
void readIntArray(std::istream& in, mu::AlignedArray<std::int32_t>& array);
void readFloatArray(std::istream& in, mu::AlignedArray<float>& array);
void readFloat2Array(std::istream& in, mu::AlignedArray<mu::float2>& array);
void readFloat3Array(std::istream& in, mu::AlignedArray<mu::float3>& array);
void readFloat4Array(std::istream& in, mu::AlignedArray<mu::float4>& array);
void readSubmeshArray(std::istream& in, mu::AlignedArray<SubmeshRecord>& array);

}  // namespace ms
