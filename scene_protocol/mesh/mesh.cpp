// The mesh's data side: construction, reset, copies, presence bits and its part of the entity
// wire format (layout in mesh.h). Change tracking and checksums are in mesh_tracking.cpp.
//
// Presence bits recomputed by `setupDataFlags` (all others keep their values):
//   2  refine_settings differ from the defaults in `flags` or `receiver_factor`
//   3, 4, 5, 6, 7, 10, 11, 12, 14, 18, 24-31  the announced array or string is not empty
//   13 cleared when material_ids is empty (never set here)
//   15 bones not empty    16 blend shapes not empty and the first has frames
//   17 blend shapes not empty    19 any bounds component not 0
#include "mesh/mesh.h"

#include "memory/debug_print.h"
#include "wire/serialization.h"

#include <algorithm>

namespace ms {
namespace {

constexpr std::uint32_t uvBit(int i) { return Mesh::kHasUv0 << i; }

// Bits `setupDataFlags` leaves as they are: the change-tracking states and those that carry no
// data (8, 9, 20 to 23). Bit 13 is handled on its own.
constexpr std::uint32_t kKeptBits =
    Mesh::kUnchanged | Mesh::kTopologyUnchanged | (1u << 8) | (1u << 9) | (0xFu << 20);

template <class T>
void writeIf(std::ostream& out, std::uint32_t flags, std::uint32_t bit,
             const mu::AlignedArray<T>& array) {
  if (flags & bit) writeArray(out, array);
}

template <class T>
void readIf(std::istream& in, std::uint32_t flags, std::uint32_t bit, mu::AlignedArray<T>& array) {
  if (flags & bit) readArray(in, array);
}

// Storage freed (a view keeps its pointer with size 0), as `clear` wants for pooled meshes.
template <class T>
void release(mu::AlignedArray<T>& array) {
  array.resetSize();
  array.shrinkToFit();
}

bool hasFrames(const std::shared_ptr<BlendShapeData>& shape) {
  return shape && !shape->frames.empty();
}

bool isKeptBone(const std::shared_ptr<BoneData>& bone) { return bone && !bone->path.empty(); }

}  // namespace

Mesh::Mesh() = default;
Mesh::~Mesh() = default;

std::shared_ptr<Mesh> Mesh::create() { return acquire<Mesh>(); }

EntityType Mesh::getType() const { return EntityType::Mesh; }
bool Mesh::isGeometry() const { return true; }

// --- Reset and copies -----------------------------------------------------------------------

void Mesh::clear() {
  Transform::clear();
  mesh_flags = 0;
  refine_settings.reset();
  release(points);
  release(normals);
  release(tangents);
  release(colors);
  release(velocities);
  release(counts);
  release(indices);
  release(material_ids);
  for (auto& uv : m_uv) release(uv);
  root_bone_path.clear();
  bones.clear();
  blend_shapes.clear();
  submeshes.resetSize();
  bounds = {};
  release(skin_weights4);
  release(influence_counts);
  release(influence_offsets);
  release(influences);
  influence_total = 0;
}

void Mesh::assignShared(const Mesh& source) {
  if (&source == this) return;
  copyTransformFields(source);
  mesh_flags = source.mesh_flags;
  refine_settings = source.refine_settings;
  points.share(source.points);
  normals.share(source.normals);
  tangents.share(source.tangents);
  colors.share(source.colors);
  velocities.share(source.velocities);
  counts.share(source.counts);
  indices.share(source.indices);
  material_ids.share(source.material_ids);
  for (int i = 0; i < kUvCount; ++i) m_uv[i].share(source.m_uv[i]);
  root_bone_path = source.root_bone_path;
  bones = source.bones;
  blend_shapes = source.blend_shapes;
  submeshes.share(source.submeshes);
  bounds = source.bounds;
  skin_weights4.share(source.skin_weights4);
  influence_counts.share(source.influence_counts);
  influence_offsets.share(source.influence_offsets);
  influences.share(source.influences);
  influence_total = source.influence_total;
}

void Mesh::detachArrays() {
  Transform::detachArrays();
  points.makeOwned();
  normals.makeOwned();
  tangents.makeOwned();
  colors.makeOwned();
  velocities.makeOwned();
  counts.makeOwned();
  indices.makeOwned();
  material_ids.makeOwned();
  for (auto& uv : m_uv) uv.makeOwned();
  submeshes.makeOwned();
  skin_weights4.makeOwned();
  influence_counts.makeOwned();
  influence_offsets.makeOwned();
  influences.makeOwned();
  for (const auto& bone : bones) {
    if (bone) bone->weights.makeOwned();
  }
  for (const auto& shape : blend_shapes) {
    if (!shape) continue;
    for (const auto& frame : shape->frames) {
      if (!frame) continue;
      frame->points.makeOwned();
      frame->normals.makeOwned();
      frame->tangents.makeOwned();
    }
  }
}

// --- Presence bits --------------------------------------------------------------------------

void Mesh::setupDataFlags() {
  Transform::setupDataFlags();

  // Bit 16 only looks at the first shape, so a frameless first shape would keep every other
  // shape off the wire. Shapes with frames go first (order among each group kept); when no shape
  // has frames, none can be sent and the caller hears of it.
  if (!blend_shapes.empty() && !hasFrames(blend_shapes.front())) {
    std::stable_partition(blend_shapes.begin(), blend_shapes.end(), hasFrames);
    if (!hasFrames(blend_shapes.front())) {
      mu::debugPrint("Mesh %s: no blend shape has frames; the blend shapes are not sent\n",
                     path.c_str());
    }
  }

  std::uint32_t flags = mesh_flags & kKeptBits;
  if (!material_ids.empty()) flags |= mesh_flags & kPackedMaterialIds;
  auto set = [&flags](std::uint32_t bit, bool condition) {
    if (condition) flags |= bit;
  };
  set(kHasRefineSettings, refine_settings.isSet());
  set(kHasIndices, !indices.empty());
  set(kHasCounts, !counts.empty());
  set(kHasPoints, !points.empty());
  set(kHasNormals, !normals.empty());
  set(kHasTangents, !tangents.empty());
  set(kHasColors, !colors.empty());
  set(kHasVelocities, !velocities.empty());
  set(kHasMaterialIds, !material_ids.empty());
  set(kHasRootBonePath, !root_bone_path.empty());
  set(kHasBones, !bones.empty());
  set(kHasBlendShapes, !blend_shapes.empty() && hasFrames(blend_shapes.front()));
  set(kHasRefineSettings2, !blend_shapes.empty());
  set(kHasSubmeshes, !submeshes.empty());
  const float* box = &bounds.center.x;
  set(kHasBounds, std::any_of(box, box + 6, [](float v) { return v != 0.0f; }));
  for (int i = 0; i < kUvCount; ++i) set(uvBit(i), !m_uv[i].empty());
  mesh_flags = flags;
}

// --- Wire format ----------------------------------------------------------------------------

void Mesh::serialize(std::ostream& out) const {
  Transform::serialize(out);
  writeMeshFields(out);
}

void Mesh::deserialize(std::istream& in) {
  Transform::deserialize(in);
  readMeshFields(in);
}

std::uint64_t Mesh::bonesWithPath() const {
  return static_cast<std::uint64_t>(std::count_if(bones.begin(), bones.end(), isKeptBone));
}

void Mesh::writeMeshFields(std::ostream& out) const {
  const std::uint32_t f = mesh_flags;
  write(out, f);
  if (f & kUnchanged) return;
  if (f & kHasRefineSettings) refine_settings.write(out);
  writeIf(out, f, kHasIndices, indices);
  writeIf(out, f, kHasCounts, counts);
  writeIf(out, f, kHasPoints, points);
  writeIf(out, f, kHasNormals, normals);
  writeIf(out, f, kHasTangents, tangents);
  writeIf(out, f, kHasColors, colors);
  writeIf(out, f, kHasVelocities, velocities);
  writeIf(out, f, kHasMaterialIds, material_ids);
  if (f & kHasRootBonePath) writeString(out, root_bone_path);
  if (f & kHasBones) {
    // A bone without a path would be dropped by the reader: it is left out here instead, so the
    // receiver's content (and its scene hash) matches the sender's.
    write(out, mu::wireCount(bonesWithPath()));
    for (const auto& bone : bones) {
      if (isKeptBone(bone)) bone->serialize(out);
    }
  }
  if (f & kHasBlendShapes) writeList(out, blend_shapes);
  if (f & kHasRefineSettings2) refine_settings.write(out);
  writeIf(out, f, kHasSubmeshes, submeshes);
  if (f & kHasBounds) write(out, bounds);
  for (int i = 0; i < kUvCount; ++i) writeIf(out, f, uvBit(i), m_uv[i]);
}

void Mesh::readMeshFields(std::istream& in) {
  std::uint32_t f = 0;
  read(in, f);
  mesh_flags = f;
  if (f & kUnchanged) return;  // the receiver restores the rest with fillUnchanged
  if (f & kHasRefineSettings) refine_settings.read(in);
  readIf(in, f, kHasIndices, indices);
  readIf(in, f, kHasCounts, counts);
  readIf(in, f, kHasPoints, points);
  readIf(in, f, kHasNormals, normals);
  readIf(in, f, kHasTangents, tangents);
  readIf(in, f, kHasColors, colors);
  readIf(in, f, kHasVelocities, velocities);
  readIf(in, f, kHasMaterialIds, material_ids);
  if (f & kHasRootBonePath) readString(in, root_bone_path);
  if (f & kHasBones) readBones(in, bones);
  if (f & kHasBlendShapes) readBlendShapes(in, blend_shapes);
  if (f & kHasRefineSettings2) refine_settings.read(in);
  readIf(in, f, kHasSubmeshes, submeshes);
  if (f & kHasBounds) read(in, bounds);
  for (int i = 0; i < kUvCount; ++i) readIf(in, f, uvBit(i), m_uv[i]);
  std::erase_if(bones, [](const auto& bone) { return !isKeptBone(bone); });
}

}  // namespace ms
