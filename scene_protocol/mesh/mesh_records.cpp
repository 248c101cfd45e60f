/*
 * Writes bones, blend shapes and their frames to a byte stream, reads them back, and resets them
 * for reuse. Reading nests: a list reader has each record taken from its pool and filled by its
 * own deserialize, and a blend shape's deserialize reads its frames the same way. Fields carry no
 * tags, so deserialize must read in the order serialize writes.
 */
#include "mesh/mesh_records.h"

#include "wire/serialization.h"

namespace ms {

// --- Bones ----------------------------------------------------------------------------------

void BoneData::clear() {
  path.clear();
  bind_pose = kIdentity4x4;
  weights.resetSize();
}

void BoneData::serialize(std::ostream& out) const {
  writeString(out, path);
  write(out, bind_pose);
  writeArray(out, weights);
}

void BoneData::deserialize(std::istream& in) {
  readString(in, path);
  read(in, bind_pose);
  // From a mu::MemoryStream the weights are a view of its buffer, which must stay alive until they
  // are made owned, as Mesh::detachArrays does.
  readFloatArray(in, weights);
}

// --- Blend shapes ---------------------------------------------------------------------------

void BlendShapeFrameData::clear() {
  weight = 0.0f;
  points.resetSize();
  normals.resetSize();
  tangents.resetSize();
}

// There are no presence bits here: an empty array still writes its count, so a frame with only 2
// point deltas takes 4 + 28 + 4 + 4 = 40 bytes.
void BlendShapeFrameData::serialize(std::ostream& out) const {
  write(out, weight);
  writeArray(out, points);
  writeArray(out, normals);
  writeArray(out, tangents);
}

void BlendShapeFrameData::deserialize(std::istream& in) {
  read(in, weight);
  readFloat3Array(in, points);
  readFloat3Array(in, normals);
  readFloat3Array(in, tangents);
}

void BlendShapeData::clear() {
  name.clear();
  weight = 0.0f;
  frames.clear();
}

void BlendShapeData::serialize(std::ostream& out) const {
  writeString(out, name);
  write(out, weight);
  writeList(out, frames);
}

void BlendShapeData::deserialize(std::istream& in) {
  readString(in, name);
  read(in, weight);
  readBlendShapeFrames(in, frames);
}

// --- List readers ---------------------------------------------------------------------------

namespace {

// The shared pointer owns the record before it is filled, so a throwing deserialize returns it to
// the pool.
template <class Record>
std::shared_ptr<Record> readRecord(std::istream& in) {
  std::shared_ptr<Record> record = Record::create();
  record->deserialize(in);
  return record;
}

}  // namespace

void readBones(std::istream& in, BoneList& list) {
  // The smallest bone is 72 bytes: empty path 4, pose 64, zero weight count 4.
  readList(in, list, readRecord<BoneData>, BoneData::kMinWireBytes);
}

void readBlendShapes(std::istream& in, BlendShapeList& list) {
  readList(in, list, readRecord<BlendShapeData>, BlendShapeData::kMinWireBytes);
}

void readBlendShapeFrames(std::istream& in, BlendShapeFrameList& list) {
  readList(in, list, readRecord<BlendShapeFrameData>, BlendShapeFrameData::kMinWireBytes);
}

// --- Typed arrays ---------------------------------------------------------------------------

void readIntArray(std::istream& in, mu::AlignedArray<std::int32_t>& array) { readArray(in, array); }
void readFloatArray(std::istream& in, mu::AlignedArray<float>& array) { readArray(in, array); }
void readFloat2Array(std::istream& in, mu::AlignedArray<mu::float2>& array) {
  readArray(in, array);
}
void readFloat3Array(std::istream& in, mu::AlignedArray<mu::float3>& array) { readArray(in, array); }
void readFloat4Array(std::istream& in, mu::AlignedArray<mu::float4>& array) {
  readArray(in, array);
}
void readSubmeshArray(std::istream& in, mu::AlignedArray<SubmeshRecord>& array) {
  readArray(in, array);
}

}  // namespace ms
