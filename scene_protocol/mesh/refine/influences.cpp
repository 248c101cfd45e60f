// Bone influences from the bones' weights: four per point (skin weights) or runs of any length up
// to 255 (variable influences), each normalised. A bone without a weight for a point counts as
// weight 0 there.
#include "mesh/refine/steps.h"

#include "memory/debug_print.h"

#include <algorithm>
#include <vector>

namespace ms {
namespace {

float weightAt(const BoneData& bone, std::uint64_t point) {
  return point < bone.weights.size() ? bone.weights[point] : 0.0f;
}

// Strictly greater, so equal weights tie and the stable sorts leave them in bone order.
bool heavierFirst(const BoneInfluence& a, const BoneInfluence& b) { return a.weight > b.weight; }

void normalizeInfluences(BoneInfluence* run, std::uint64_t count) {
  float sum = 0;
  for (std::uint64_t k = 0; k < count; ++k) sum += run[k].weight;
  // An empty run, or one whose weights are all zero, stays as it is instead of being divided by
  // zero.
  if (sum == 0) return;
  for (std::uint64_t k = 0; k < count; ++k) run[k].weight /= sum;
}

}  // namespace

namespace refine {

void buildInfluences(Mesh& m, RefineLayout& layout) {
  // Without bones, influences the mesh already carries stay, along with their layout entry.
  if (m.bones.empty()) return;
  const auto spreadOf = [](const auto& values) {
    return values.empty() ? Spread::None : Spread::Point;
  };
  if (m.refine_settings.max_bone_influence == 4) {
    m.buildInfluences4();
    layout.skinWeights = spreadOf(m.skin_weights4);
  } else if (m.refine_settings.max_bone_influence == 255) {
    m.buildInfluencesVariable();
    layout.influences = spreadOf(m.influence_counts);
  } else {
    mu::debugPrint("SceneSync warning: Mesh::refine(): max_bone_influence is %d\n",
                   m.refine_settings.max_bone_influence);
    // Other limits have no builder, so the mesh goes on unskinned; the layout's bones are cleared
    // too, to match.
    m.bones.clear();
    m.root_bone_path.clear();
    layout.bones.clear();
  }
}

}  // namespace refine

void Mesh::buildInfluences4() {
  const std::uint64_t pointCount = points.size();
  skin_weights4.resizeDiscard(pointCount);
  std::vector<BoneInfluence> pairs;
  for (std::uint64_t i = 0; i < pointCount; ++i) {
    pairs.clear();
    for (std::size_t b = 0; b < bones.size(); ++b) {
      // A null bone counts as weight 0 but keeps its place, so later bones keep their index.
      const float w = bones[b] ? weightAt(*bones[b], i) : 0.0f;
      if (w > 0) pairs.push_back({w, static_cast<std::int32_t>(b)});
    }
    // Four pairs or fewer stay in bone order; sorting only serves to pick the heaviest four.
    if (pairs.size() > 4) std::stable_sort(pairs.begin(), pairs.end(), heavierFirst);
    SkinWeights4 record;
    float sum = 0;
    for (std::size_t k = 0; k < std::min<std::size_t>(4, pairs.size()); ++k) {
      record.weight[k] = pairs[k].weight;
      record.bone[k] = pairs[k].bone;
      sum += pairs[k].weight;
    }
    // Divides by the sum of the kept weights only: 0.8, 0.4, 0.4, 0.4 and 0.2 keep the first four,
    // sum 2.0, and become 0.4, 0.2, 0.2 and 0.2.
    for (float& w : record.weight) w = sum != 0 ? w / sum : w;
    skin_weights4[i] = record;
  }
}

void Mesh::buildInfluencesVariable() {
  // A run's length is stored in a uint8, so the walk stops at the 255th positive weight in bone
  // order.
  constexpr std::uint32_t kMaxRun = 255;
  const std::uint64_t pointCount = points.size();
  // Used for both passes, counting and then writing, so each run fills exactly the space counted
  // for it.
  const auto positive = [this](std::uint64_t i, auto&& visit) {
    std::uint32_t n = 0;
    for (std::size_t b = 0; b < bones.size() && n < kMaxRun; ++b) {
      const float w = bones[b] ? weightAt(*bones[b], i) : 0.0f;
      if (w > 0) visit(n++, BoneInfluence{w, static_cast<std::int32_t>(b)});
    }
    return n;
  };
  influence_counts.resizeDiscard(pointCount);
  influence_offsets.resizeDiscard(pointCount);
  std::int64_t total = 0;
  for (std::uint64_t i = 0; i < pointCount; ++i) {
    influence_counts[i] =
        static_cast<std::uint8_t>(positive(i, [](std::uint32_t, BoneInfluence) {}));
    // The offset is the total before this point is added: counts 2, 0, 3 give offsets 0, 2, 2 and
    // a total of 5.
    influence_offsets[i] = static_cast<std::int32_t>(total);
    total += influence_counts[i];
  }
  influences.resizeDiscard(total);
  BoneInfluence* runs = influences.data();
  for (std::uint64_t i = 0; i < pointCount; ++i) {
    BoneInfluence* run = runs + influence_offsets[i];
    positive(i, [run](std::uint32_t k, BoneInfluence pair) { run[k] = pair; });
    normalizeInfluences(run, influence_counts[i]);
    // Every run is sorted here, unlike the four-weight records.
    std::stable_sort(run, run + influence_counts[i], heavierFirst);
  }
}

}  // namespace ms
