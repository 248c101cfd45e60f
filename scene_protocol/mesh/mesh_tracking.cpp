// Change tracking of meshes: stripping what equals the receiver's copy and filling it back,
// comparing, interpolating, bounds, the checksums and clones.
//
// Comparisons: an int32 array equals another of the same size that shares its storage or holds
// the same bytes; a float array equals another of the same size whose every component is within
// 0.0001 (difference of 0.0001 or more: unequal); refine settings compare bit for bit. Bones,
// blend shapes, the root bone path, submeshes, bounds and influences take part in none.
#include "mesh/mesh.h"

#include "entities/entity_io.h"
#include "simd/vector_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ms {
namespace {

// The kernels take a 32-bit element count, so a larger size would wrap in the cast.
constexpr std::uint64_t kMaxKernelCount = std::numeric_limits<std::uint32_t>::max();

using detail::sameInts;

template <class T>
bool same(const mu::AlignedArray<T>& a, const mu::AlignedArray<T>& b) {
  return detail::nearEqual(a, b, Mesh::kEpsilon);
}

// Calls `visit(mine, theirs)` for every float attribute, in the order of the stripping rules.
template <class Visit>
void forEachAttribute(Mesh& mine, const Mesh& theirs, Visit&& visit) {
  visit(mine.points, theirs.points);
  visit(mine.normals, theirs.normals);
  visit(mine.tangents, theirs.tangents);
  visit(mine.colors, theirs.colors);
  visit(mine.velocities, theirs.velocities);
  for (int i = 0; i < Mesh::kUvCount; ++i) visit(mine.m_uv[i], theirs.m_uv[i]);
}

// The same over two meshes that are only read.
template <class Visit>
bool allAttributes(const Mesh& a, const Mesh& b, Visit&& test) {
  bool result = test(a.points, b.points) && test(a.normals, b.normals) &&
                test(a.tangents, b.tangents) && test(a.colors, b.colors) &&
                test(a.velocities, b.velocities);
  for (int i = 0; result && i < Mesh::kUvCount; ++i) result = test(a.m_uv[i], b.m_uv[i]);
  return result;
}

// Face sizes, corner indices and material ids count together as topology; one difference in any of
// them makes it changed.
bool sameTopology(const Mesh& a, const Mesh& b) {
  return sameInts(a.counts, b.counts) && sameInts(a.indices, b.indices) &&
         sameInts(a.material_ids, b.material_ids);
}

using detail::bitsOf;
using detail::hashOf;
using detail::last8;
std::uint64_t hashOf(const std::string& text) { return mu::bufferHash(text.data(), text.size()); }

// Tests half-open byte ranges: bytes 0 to 16 and 16 to 32 only touch, so they do not overlap. An
// empty range overlaps nothing, whatever its pointer.
bool overlaps(const void* a, std::uint64_t aBytes, const void* b, std::uint64_t bBytes) {
  const auto* x = static_cast<const char*>(a);
  const auto* y = static_cast<const char*>(b);
  return aBytes != 0 && bBytes != 0 && x < y + bBytes && y < x + aBytes;
}

// out = lerp(a, b, t) over a's size with `kernel`. Only the elements b also has are
// interpolated; the rest are a's (b is never read past its end). The result is computed aside
// when `out` shares memory with a or b, so a mesh may interpolate towards itself.
template <class T, class Kernel>
bool lerpArray(mu::AlignedArray<T>& out, const mu::AlignedArray<T>& a,
               const mu::AlignedArray<T>& b, float t, Kernel kernel) {
  const std::uint64_t n = a.size();
  // With 5 elements in a and 3 in b, the first 3 are interpolated and the last 2 are copied from a
  // further down.
  const std::uint64_t common = std::min(n, b.size());
  // Refused before `out` is touched, so an oversized array leaves the old result in place.
  if (n > kMaxKernelCount) return false;
  // Capacity rather than size, because the resize below may put elements anywhere in the storage
  // `out` already has.
  const std::uint64_t outBytes = out.capacity() * sizeof(T);
  const bool aliased = overlaps(out.cdata(), outBytes, a.cdata(), n * sizeof(T)) ||
                       overlaps(out.cdata(), outBytes, b.cdata(), b.size() * sizeof(T));
  mu::AlignedArray<T> aside;
  mu::AlignedArray<T>& target = aliased ? aside : out;
  target.resizeDiscard(n);
  if (n == 0) return true;
  T* dst = target.data();
  // On a kernel failure an aliased `out` still holds its old values, since the move comes later; a
  // separate `out` has already been resized.
  if (common != 0 && !kernel(dst, a.cdata(), b.cdata(), static_cast<std::uint32_t>(common), t)) {
    return false;
  }
  if (common < n) std::memcpy(dst + common, a.cdata() + common, (n - common) * sizeof(T));
  if (aliased) out = std::move(aside);
  return true;
}

// The cast is unchecked. Callers first run the Transform method of the same name and leave when it
// returns false; keep that order.
const Mesh& asMesh(const Entity& entity) { return static_cast<const Mesh&>(entity); }

}  // namespace

// Both halves have to agree: a mesh whose transform moved is not unchanged, even if the mesh bit
// is set.
bool Mesh::isUnchanged() const {
  return Transform::isUnchanged() && (mesh_flags & kUnchanged) != 0;
}

bool Mesh::isTopologyUnchanged() const { return (mesh_flags & kTopologyUnchanged) != 0; }

// Empties each array that equals the base's and records the outcome in two bits of `mesh_flags`,
// which `fillUnchanged` and `sampleChecksum` read later. The base is only compared, never altered.
// Since the arrays themselves are emptied, a later comparison of this mesh no longer sees the
// stripped values.
bool Mesh::stripUnchanged(const Entity& baseEntity) {
  if (!Transform::stripUnchanged(baseEntity)) return false;
  const Mesh& base = asMesh(baseEntity);

  bool unchanged = true;
  auto stripInts = [&unchanged](mu::AlignedArray<std::int32_t>& mine,
                                const mu::AlignedArray<std::int32_t>& theirs) {
    const bool equal = sameInts(mine, theirs);
    if (equal) mine.resetSize();  // the storage stays for the next fill
    // The comparison has already run by this point, so an earlier difference does not keep later
    // arrays from being stripped.
    unchanged = unchanged && equal;
    return equal;
  };
  stripInts(counts, base.counts);
  stripInts(indices, base.indices);
  const bool topologyBefore = unchanged;
  const bool idsEqual = stripInts(material_ids, base.material_ids);
  mesh_flags = detail::withBit(mesh_flags, kTopologyUnchanged, idsEqual && topologyBefore);

  // Each attribute is judged by itself. If only the points moved, the points stay, the other equal
  // attributes are emptied and kUnchanged ends up clear.
  forEachAttribute(*this, base, [&unchanged](auto& mine, const auto& theirs) {
    if (same(mine, theirs)) {
      mine.resetSize();
    } else {
      unchanged = false;
    }
  });
  // Refine settings are not stripped; a difference in them only keeps kUnchanged clear. That
  // matters because `fillUnchanged` overwrites them with the base's when the bit is set.
  mesh_flags = detail::withBit(mesh_flags, kUnchanged,
                               unchanged && refine_settings.equals(base.refine_settings));
  return true;
}

// Undoes `stripUnchanged` given the same base. Arrays are taken with `share` instead of being
// copied element by element here.
bool Mesh::fillUnchanged(const Entity& baseEntity) {
  if (!Transform::fillUnchanged(baseEntity)) return false;
  const Mesh& base = asMesh(baseEntity);

  // The whole mesh counts as the base's, so this also replaces the parts that no comparison looks
  // at, such as bones, submeshes and bounds, and does so even where this mesh holds values.
  if (mesh_flags & kUnchanged) {
    refine_settings = base.refine_settings;
    forEachAttribute(*this, base, [](auto& mine, const auto& theirs) { mine.share(theirs); });
    counts.share(base.counts);
    indices.share(base.indices);
    material_ids.share(base.material_ids);
    submeshes.share(base.submeshes);
    root_bone_path = base.root_bone_path;
    bounds = base.bounds;
    bones = base.bones;
    blend_shapes = base.blend_shapes;
    return true;
  }
  // Emptiness alone marks an array to fill here: one with elements keeps them, one without takes
  // the base's. Settings, bones, blend shapes and bounds stay this mesh's own on this path.
  auto fillEmpty = [](auto& mine, const auto& theirs) {
    if (mine.empty()) mine.share(theirs);
  };
  forEachAttribute(*this, base, fillEmpty);
  fillEmpty(counts, base.counts);
  fillEmpty(indices, base.indices);
  fillEmpty(material_ids, base.material_ids);
  return true;
}

// Compares two meshes and leaves the answer in this mesh's flags; no array is stripped or copied.
// The return value tells whether the comparison took place, not whether the meshes are equal.
bool Mesh::diff(const Entity& aEntity, const Entity& bEntity) {
  if (!Transform::diff(aEntity, bEntity)) return false;
  const Mesh& a = asMesh(aEntity);
  const Mesh& b = asMesh(bEntity);

  // Kept apart from the full comparison because it has its own bit: a mesh that only deforms has
  // kTopologyUnchanged set and kUnchanged clear.
  const bool topology = sameTopology(a, b);
  mesh_flags = detail::withBit(mesh_flags, kTopologyUnchanged, topology);
  const bool unchanged =
      topology &&
      allAttributes(a, b, [](const auto& x, const auto& y) { return same(x, y); }) &&
      a.refine_settings.equals(b.refine_settings);
  mesh_flags = detail::withBit(mesh_flags, kUnchanged, unchanged);
  return true;
}

bool Mesh::lerp(const Entity& aEntity, const Entity& bEntity, float t) {
  if (!Transform::lerp(aEntity, bEntity, t)) return false;
  const Mesh& a = asMesh(aEntity);
  const Mesh& b = asMesh(bEntity);
  // Only points and indices must match in size; `lerpArray` copes with other attributes of
  // different lengths. The transform part has already been interpolated when this returns false.
  // Counts, indices and material ids are not assigned by this method, so this mesh keeps its own.
  if (a.points.size() != b.points.size() || a.indices.size() != b.indices.size()) return false;

  bool ok = lerpArray(points, a.points, b.points, t, mu::lerpFloat3);
  for (int i = 0; i < kUvCount; ++i) {
    // The call stands left of `&& ok` so that it runs even after an earlier failure; swapping the
    // operands would skip the remaining arrays.
    ok = lerpArray(m_uv[i], a.m_uv[i], b.m_uv[i], t, mu::lerpFloat2) && ok;
  }
  ok = lerpArray(colors, a.colors, b.colors, t, mu::lerpFloat4) && ok;
  ok = lerpArray(velocities, a.velocities, b.velocities, t, mu::lerpFloat3) && ok;
  ok = lerpArray(normals, a.normals, b.normals, t, mu::lerpNormals) && ok;
  ok = lerpArray(tangents, a.tangents, b.tangents, t, mu::lerpTangents) && ok;
  // Needs the new points, so it follows them; it runs even when one of the arrays failed.
  updateBounds();
  return ok;
}

void Mesh::updateBounds() {
  // Starting from zero gives a mesh without points a zero box at the origin.
  mu::float3 low{0, 0, 0};
  mu::float3 high{0, 0, 0};
  // Clamped where `lerpArray` refuses: points beyond the limit are left out of the box.
  const std::uint64_t n = std::min(points.size(), kMaxKernelCount);
  if (n != 0) mu::minMaxFloat3(points.cdata(), static_cast<std::uint32_t>(n), low, high);
  // The box is stored as middle and half size: x from -1 to 3 becomes center 1 and extents 2.
  bounds.center = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
  bounds.extents = {std::abs(high.x - low.x) / 2, std::abs(high.y - low.y) / 2,
                    std::abs(high.z - low.z) / 2};
}

// Goes by `mesh_flags`, not by what the arrays hold: data whose bit is clear adds nothing, so the
// flags have to be current before the call.
std::uint64_t Mesh::sampleChecksum() const {
  std::uint64_t sum = Transform::sampleChecksum();
  const std::uint32_t f = mesh_flags;
  if (f & kUnchanged) return sum;  // nothing of the mesh section is written
  auto add = [&sum, f](std::uint32_t bit, const auto& array) {
    if (f & bit) sum += last8(array);
  };
  add(kHasPoints, points);
  add(kHasNormals, normals);
  add(kHasTangents, tangents);
  add(kHasColors, colors);
  add(kHasVelocities, velocities);
  // The uv channels use consecutive bits, channel i being kHasUv0 shifted left by i.
  for (int i = 0; i < kUvCount; ++i) add(kHasUv0 << i, m_uv[i]);
  add(kHasCounts, counts);
  add(kHasIndices, indices);
  add(kHasMaterialIds, material_ids);
  if (f & kHasBones) {
    for (const auto& bone : bones) {
      // Null bones and bones with an empty path are passed over.
      if (bone && !bone->path.empty()) sum += last8(bone->weights);
    }
  }
  if (f & kHasBlendShapes) {
    for (const auto& shape : blend_shapes) {
      if (!shape) continue;
      for (const auto& frame : shape->frames) {
        if (!frame) continue;
        sum += last8(frame->points) + last8(frame->normals) + last8(frame->tangents);
      }
    }
  }
  return sum;
}

// Ignores `mesh_flags`, unlike `sampleChecksum`, and takes in bones, blend shapes and settings as
// well. Terms are added with unsigned wraparound, so their order has no effect on the sum. Null
// bones, shapes and frames add nothing.
std::uint64_t Mesh::geometryChecksum() const {
  std::uint64_t sum = refine_settings.checksum();
  sum += hashOf(points) + hashOf(normals) + hashOf(tangents) + hashOf(colors) +
         hashOf(velocities);
  for (const auto& uv : m_uv) sum += hashOf(uv);
  sum += hashOf(counts) + hashOf(indices) + hashOf(material_ids);
  sum += hashOf(root_bone_path);
  for (const auto& bone : bones) {
    if (!bone) continue;
    // The bind pose is hashed as 64 raw bytes, so -0 and 0 in it are different input.
    sum += hashOf(bone->path) + mu::bufferHash(bone->bind_pose.data(), 64) + hashOf(bone->weights);
  }
  for (const auto& shape : blend_shapes) {
    if (!shape) continue;
    sum += hashOf(shape->name) + bitsOf(shape->weight);
    for (const auto& frame : shape->frames) {
      if (!frame) continue;
      sum += bitsOf(frame->weight) + hashOf(frame->points) + hashOf(frame->normals) +
             hashOf(frame->tangents);
    }
  }
  return sum;
}

std::uint64_t Mesh::vertexCount() const { return points.size(); }

// Detaching comes second because it works on the arrays that `assignShared` has just given the
// copy; this mesh is const and stays as it is.
EntityPtr Mesh::clone(bool detach) const {
  std::shared_ptr<Mesh> copy = create();
  copy->assignShared(*this);
  if (detach) copy->detachArrays();
  return copy;
}

}  // namespace ms
