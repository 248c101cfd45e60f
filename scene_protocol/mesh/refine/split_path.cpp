// The split path: mu::MeshRefiner gives each point one vertex per distinct set of corner values,
// cuts the vertices into splits, triangulates the faces as fans and groups the indices into
// submeshes by material. Every per-corner array (normals, uvs, colours, blend-shape deltas, and
// tangents not made afresh) takes part in telling the corners apart, and every array is then
// gathered to the new vertices: per-corner ones from the corner each vertex was made from,
// per-point ones (velocities, skin weights, influence runs, bone weights, blend-shape deltas,
// tangents not made afresh) from its point.
#include "mesh/refine/array_edits.h"
#include "mesh/refine/steps.h"

#include "geometry/mesh_refiner.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace ms::refine {
namespace {

bool equal(const mu::float2& a, const mu::float2& b) { return a.x == b.x && a.y == b.y; }
bool equal(const mu::float3& a, const mu::float3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool equal(const mu::float4& a, const mu::float4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Every per-corner array as one refiner attribute: a corner shares a vertex only where all of
// them hold the values of the corner the vertex was made from (compared as numbers: +0 equals
// -0). `sources` receives that corner for each new vertex.
class CornerValues final : public mu::MeshRefiner::IAttribute {
 public:
  explicit CornerValues(mu::OwnedArray<std::int32_t>& sources) : sources_(sources) {}

  void add(const mu::float2* values) { float2s_.push_back(values); }
  void add(const mu::float3* values) { float3s_.push_back(values); }
  void add(const mu::float4* values) { float4s_.push_back(values); }
  bool empty() const { return float2s_.empty() && float3s_.empty() && float4s_.empty(); }

  void prepare(std::int32_t, std::int32_t indexCount) override {
    clearValues();
    sources_.reserve(indexCount);
  }
  bool equals(std::int32_t vertex, std::int32_t corner) const override {
    const std::int32_t source = sources_[vertex];
    return same(float2s_, source, corner) && same(float3s_, source, corner) &&
           same(float4s_, source, corner);
  }
  void emit(std::int32_t corner) override { sources_.push_back(corner); }
  void clearValues() override { sources_.clear(); }

 private:
  template <class T>
  static bool same(const std::vector<const T*>& arrays, std::int32_t a, std::int32_t b) {
    for (const T* values : arrays) {
      if (!equal(values[a], values[b])) return false;
    }
    return true;
  }

  mu::OwnedArray<std::int32_t>& sources_;
  std::vector<const mu::float2*> float2s_;
  std::vector<const mu::float3*> float3s_;
  std::vector<const mu::float4*> float4s_;
};

// values[v] becomes the value at vertex v's source corner, in place: the sources rise and
// sources[v] >= v (each corner makes at most one vertex, in corner order), so every value read
// is still the old one.
template <class T>
void gatherCorners(mu::AlignedArray<T>& values, const mu::OwnedArray<std::int32_t>& sources) {
  T* v = values.data();
  for (std::uint64_t i = 0; i < sources.size(); ++i) v[i] = v[sources[i]];
  values.resize(sources.size());
}

void gatherInfluences(Mesh& m, const mu::OwnedArray<std::int32_t>& newToOld) {
  mu::AlignedArray<std::uint8_t> counts;
  mu::AlignedArray<std::int32_t> offsets;
  mu::AlignedArray<BoneInfluence> runs;
  counts.resizeDiscard(newToOld.size());
  offsets.resizeDiscard(newToOld.size());
  std::uint32_t total = 0;
  for (std::uint64_t i = 0; i < newToOld.size(); ++i) {
    const std::int32_t old = newToOld[i];
    counts[i] = m.influence_counts[old];
    offsets[i] = static_cast<std::int32_t>(total);
    for (std::uint8_t k = 0; k < counts[i]; ++k)
      runs.push_back(m.influences[m.influence_offsets[old] + k]);
    total += counts[i];
  }
  m.influence_counts = std::move(counts);
  m.influence_offsets = std::move(offsets);
  m.influences = std::move(runs);
  m.influence_total = total;
}

void sortFramesByWeight(Mesh& m) {
  for (const auto& shape : m.blend_shapes) {
    if (!shape) continue;
    std::stable_sort(shape->frames.begin(), shape->frames.end(), [](const auto& a, const auto& b) {
      return (a ? a->weight : 0.0f) < (b ? b->weight : 0.0f);
    });
  }
}

}  // namespace

void refineSplit(Mesh& m, RefineLayout& layout) {
  const MeshRefineSettings& settings = m.refine_settings;
  // After the split every array left is per point, so tangents are made afresh wherever normals
  // and uv0 are there: the old ones are not carried.
  if ((settings.flags & kTangents) && layout.normals != Spread::None &&
      layout.uvs[0] != Spread::None) {
    m.tangents.resizeDiscard(0);
    layout.tangents = Spread::None;
  }
  mu::MeshRefiner refiner;
  refiner.splitUnit = (settings.flags & kUseSplitUnit) ? settings.split_unit : 0x7fffffff;
  refiner.points = view(m.points);
  refiner.indices = view(m.indices);
  refiner.counts = view(m.counts);
  refiner.prepareConnection();
  mu::OwnedArray<std::int32_t> sourceCorners;
  auto corners = std::make_unique<CornerValues>(sourceCorners);
  forEachAttribute(m, layout, [&](auto a) {
    if constexpr (!std::is_same_v<typename decltype(a)::Value, SkinWeights4>) {
      if (a.spread == Spread::Corner) corners->add(a.values.cdata());
    }
  });
  if (!corners->empty()) refiner.addAttribute(std::move(corners));

  refiner.refine();
  refiner.triangulate((settings.flags & kFlipFaces) != 0);
  refiner.buildSubmeshes(view(m.material_ids), (m.mesh_flags & Mesh::kPackedMaterialIds) != 0);

  m.points.assign(refiner.newPoints.data(), refiner.newPoints.size());
  m.indices.assign(refiner.submeshIndices.data(), refiner.submeshIndices.size());
  m.submeshes.resizeDiscard(refiner.submeshes.size());
  for (std::size_t i = 0; i < refiner.submeshes.size(); ++i) {
    const mu::MeshRefiner::Submesh& s = refiner.submeshes[i];
    m.submeshes[i] = {s.indexCount, s.indexOffset, static_cast<std::int32_t>(s.topology),
                      s.materialId};
  }
  const mu::OwnedArray<std::int32_t>& newToOld = refiner.newToOldPoints;
  forEachAttribute(m, layout, [&](auto a) {
    if (a.spread == Spread::Corner) {
      gatherCorners(a.values, sourceCorners);
    } else if (a.spread == Spread::Point) {
      gather(a.values, newToOld);
    }
    a.spread = a.values.empty() ? Spread::None : Spread::Point;
  });
  for (BoneLayout& bone : layout.bones) {
    if (bone.weights != Spread::Point) continue;
    gather(bone.bone->weights, newToOld);
    if (bone.bone->weights.empty()) bone.weights = Spread::None;
  }
  if (layout.influences == Spread::Point) {
    gatherInfluences(m, newToOld);
    if (m.influence_counts.empty()) layout.influences = Spread::None;
  }
  generateSplitTangents(m, layout, refiner);
  sortFramesByWeight(m);
  m.counts.resizeDiscard(0);
  m.material_ids.resizeDiscard(0);
  layout.materialIds = Spread::None;
}

}  // namespace ms::refine
