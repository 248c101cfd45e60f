// Shared helpers of the mesh tests: meshes to work on and readers over the three kinds of input a
// reader meets (expected bytes are built with the entity tests' `Bytes`).
#pragma once

#include "../entities/entity_bytes.h"
#include "../wire/one_way_stream.h"
#include "mesh/mesh.h"
#include "wire/memory_stream.h"
#include "wire/serialization.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

namespace zv::test {

// Returns the new array by value. triangleMesh then calls makeOwned() on each assigned array, so
// the mesh does not depend on how the assignment from a temporary treats its storage.
template <class T>
mu::AlignedArray<T> arrayOf(std::initializer_list<T> values) {
  mu::AlignedArray<T> array;
  array.assign(values.begin(), values.size());
  return array;
}

// One triangle over three points, default settings, path "/M".
inline std::shared_ptr<ms::Mesh> triangleMesh() {
  auto mesh = ms::Mesh::create();
  mesh->path = "/M";
  mesh->points = arrayOf<mu::float3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh->points.makeOwned();
  mesh->indices = arrayOf<std::int32_t>({0, 1, 2});
  mesh->indices.makeOwned();
  mesh->counts = arrayOf<std::int32_t>({3});
  mesh->counts.makeOwned();
  return mesh;
}

// Fills an array in place, with no temporary. Callers name T because a mixed list such as {1,
// 0.5f, 0.25f, 0} would otherwise deduce both int and float and fail to compile.
template <class T>
void setArray(mu::AlignedArray<T>& array, std::initializer_list<T> values) {
  array.assign(values.begin(), values.size());
}

// A mesh with every item of the wire format present.
inline std::shared_ptr<ms::Mesh> fullMesh() {
  auto mesh = ms::Mesh::create();
  mesh->path = "/Full";
  mesh->id = 7;
  mesh->position = {1, 2, 3};
  // The flags select which settings count. The three values set here have their bits set, while
  // receiver_threshold is left without one, which a comparison test relies on.
  auto& s = mesh->refine_settings;
  s.flags = ms::MeshRefineSettings::kSplitUnitBit | ms::MeshRefineSettings::kSmoothAngleBit |
            ms::MeshRefineSettings::kBakeTransformBit;
  s.split_unit = 100;
  s.smooth_angle = 30;
  s.bake_transform[12] = 5;
  // Two triangles sharing the edge 1-2. The counts 3 + 3 match the six indices, and the largest
  // index, 3, fits the four points. Per-point arrays below hold four entries and material_ids two,
  // one per face.
  setArray<std::int32_t>(mesh->indices, {0, 1, 2, 2, 1, 3});
  setArray<std::int32_t>(mesh->counts, {3, 3});
  setArray<mu::float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  setArray<mu::float3>(mesh->normals, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  setArray<mu::float4>(mesh->tangents, {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, -1}});
  setArray<mu::float4>(mesh->colors, {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}});
  setArray<mu::float3>(mesh->velocities, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 9}});
  setArray<std::int32_t>(mesh->material_ids, {4, 5});
  mesh->root_bone_path = "/root";
  auto bone = ms::BoneData::create();
  bone->path = "/root/b";
  setArray<float>(bone->weights, {1, 0.5f, 0.25f, 0});
  mesh->bones.push_back(bone);
  auto shape = ms::BlendShapeData::create();
  shape->name = "smile";
  shape->weight = 0.5f;
  auto frame = ms::BlendShapeFrameData::create();
  frame->weight = 100;
  setArray<mu::float3>(frame->points, {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}});
  shape->frames.push_back(frame);
  mesh->blend_shapes.push_back(shape);
  setArray<ms::SubmeshRecord>(mesh->submeshes, {{6, 0, 2, 4}});
  // Written by hand: the points span 0 to 1 in x and y, so centre and half size are both 0.5.
  // Changing the points means changing this too.
  mesh->bounds = {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
  setArray<mu::float2>(mesh->m_uv[0], {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  // Channels 1 to 6 stay empty, so code that stops at the first empty channel would lose this one.
  setArray<mu::float2>(mesh->m_uv[7], {{7, 7}, {7, 7}, {7, 7}, {7, 8}});
  // Comes last because the flags are derived from the contents set above; a test that edits the
  // mesh later has to call it again.
  mesh->setupDataFlags();
  return mesh;
}

// Tests loop over kInputs, so a new enumerator also needs an entry there and a case in open(),
// whose result is dereferenced unchecked.
enum class Input { Memory, Seekable, OneWay };
inline constexpr Input kInputs[] = {Input::Memory, Input::Seekable, Input::OneWay};

inline std::unique_ptr<std::istream> open(Input kind, const std::string& bytes) {
  switch (kind) {
    case Input::Memory: return std::make_unique<mu::MemoryStream>(bytes);
    case Input::Seekable: return std::make_unique<std::istringstream>(bytes);
    case Input::OneWay: return std::make_unique<OneWayStream>(bytes);
  }
  return nullptr;
}

// Reads one mesh record (type code first), as the scene's entity factory does.
inline std::shared_ptr<ms::Mesh> readMesh(std::istream& in) {
  std::int32_t type = 0;
  ms::read(in, type);
  // The type code is consumed by now, so deserialize starts right behind it.
  if (type != static_cast<std::int32_t>(ms::EntityType::Mesh)) {
    throw mu::ReadError("not a mesh record");
  }
  auto mesh = ms::Mesh::create();
  mesh->deserialize(in);
  return mesh;
}

// Reads a record from its bytes into a mesh that owns all its arrays.
inline std::shared_ptr<ms::Mesh> readOwned(const std::string& bytes, Input kind = Input::Memory) {
  auto in = open(kind, bytes);
  auto mesh = readMesh(*in);
  // Arrays may still view the stream's buffer, which dies with `in` on return.
  mesh->detachArrays();
  return mesh;
}

// Compares bits, not values: 0.0f and -0.0f differ. Sizes are checked first so memcmp stays inside
// both arrays, and empty arrays skip it because their pointers may be null.
template <class T>
bool sameBytes(const mu::AlignedArray<T>& a, const mu::AlignedArray<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.cdata(), b.cdata(), a.size() * sizeof(T)) == 0);
}

}  // namespace zv::test
