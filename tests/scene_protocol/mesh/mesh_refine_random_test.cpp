// Random meshes, well and badly formed, through `refine` with random settings and then through a
// converter list of every kind: what comes out must be sendable whatever went in. Seeded, so a
// failure repeats; ZV_REFINE_RANDOM_MESHES sets the number of meshes (2,000 by default; the
// sanitizer build runs 20,000 in a few seconds:
//   ZV_REFINE_RANDOM_MESHES=20000 zv_scene_data_tests --gtest_filter='MeshRefineRandom.*').
#include "mesh/mesh.h"

#include "../memory/debug_capture.h"
#include "geometry/entity_converter.h"
#include "mesh_test_util.h"
#include "random_source.h"
#include "wire/memory_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// One seeded random stream feeds the whole test, so a draw added, removed or moved changes the
// meshes that follow. RandomMeshes builds each mesh in a fixed order, points, faces, then
// attributes, because later array sizes are taken from the point and index counts already there.
// The test refines one mesh at a time, checks it with expectSendable, runs it through a converter
// list picked by the mesh number, and checks the same mesh again.
class RandomMeshes {
 public:
  explicit RandomMeshes(std::uint32_t seed) : random_(seed) {}

  std::shared_ptr<ms::Mesh> next() {
    auto mesh = ms::Mesh::create();
    mesh->path = "/Random";
    const std::uint64_t pointCount = below(13);
    for (std::uint64_t i = 0; i < pointCount; ++i) mesh->points.push_back(point());
    addFaces(*mesh);
    addAttributes(*mesh);
    addSkin(*mesh);
    addBlendShape(*mesh);
    randomSettings(*mesh);
    return mesh;
  }

  std::uint64_t below(std::uint64_t n) { return random_.below(n); }
  bool chance(int percent) { return random_.chance(percent); }

 private:
  float coordinate() { return random_.coordinate(); }
  mu::float3 point() { return random_.point(); }
  mu::float2 uv() { return random_.uv(); }
  mu::float4 four() { return random_.four(); }

  // An array size: none, per point, per corner, or one that fits neither.
  std::uint64_t size(const ms::Mesh& m, bool cornersToo = true) {
    // The doubled case makes an absent array the likeliest: 2 in 5, or 2 in 4 without corners.
    // When cornersToo is false the draw stops at 3, so the per-corner default is unreachable. The
    // per-corner size is right only once addFaces has filled the indices.
    switch (below(cornersToo ? 5 : 4)) {
      case 0:
      case 1:
        return 0;
      case 2:
        return m.points.size();
      case 3:
        return below(4);
      default:
        return m.indices.size();
    }
  }

  void addFaces(ms::Mesh& m) {
    const std::uint64_t faceCount = below(7);
    const std::int64_t pointCount = static_cast<std::int64_t>(m.points.size());
    for (std::uint64_t f = 0; f < faceCount; ++f) {
      // A count of -1 goes into the array but adds no corners, since the loop below then runs zero
      // times.
      const std::int32_t c = chance(3) ? -1 : static_cast<std::int32_t>(below(6));
      m.counts.push_back(c);
      for (std::int32_t k = 0; k < c; ++k) {
        // Without points there is nothing to draw from, so the index is 0, which is already out of
        // range.
        std::int64_t v = pointCount > 0 ? static_cast<std::int64_t>(below(pointCount)) : 0;
        // About one corner in a hundred gets a bad index, either -1 or pointCount, the first value
        // past the end.
        if (chance(1)) v = chance(50) ? -1 : pointCount;
        m.indices.push_back(static_cast<std::int32_t>(v));
      }
    }
    if (chance(15)) m.counts.resizeDiscard(0);  // a triangle list, maybe with stray indices
    if (chance(3)) m.indices.push_back(0);      // counts short of the indices
    if (chance(3) && !m.indices.empty()) m.indices.resize(m.indices.size() - 1);  // or past them
    // Sized after the counts may have been cleared, so a triangle list gets either no ids here or
    // a stray 0 to 2.
    const std::uint64_t ids = chance(70) ? m.counts.size() : below(3);
    for (std::uint64_t f = 0; f < ids; ++f) {
      const std::int32_t id = static_cast<std::int32_t>(below(5)) - 1;
      // Ids run from -1 to 3. A packed one holds the id in the high half: id 2 with low part 1
      // gives 131073. The mesh flag is drawn separately, so packed values also occur without it
      // and plain ones with it.
      m.material_ids.push_back(chance(20) ? (id << 16) | static_cast<std::int32_t>(below(3)) : id);
    }
    if (chance(30)) m.mesh_flags |= ms::Mesh::kPackedMaterialIds;
  }

  void addAttributes(ms::Mesh& m) {
    // The size is drawn once, in the initializer, and then counted down, so each array gets a
    // length of its own.
    for (std::uint64_t i = size(m); i > 0; --i) m.normals.push_back(point());
    for (std::uint64_t i = size(m); i > 0; --i) m.tangents.push_back(four());
    for (std::uint64_t i = size(m); i > 0; --i) m.colors.push_back(four());
    for (std::uint64_t i = size(m, false); i > 0; --i) m.velocities.push_back(point());
    for (const int set : {0, 1, 7}) {
      for (std::uint64_t i = size(m); i > 0; --i) m.m_uv[set].push_back(uv());
    }
    for (std::uint64_t i = chance(10) ? size(m, false) : 0; i > 0; --i)
      m.skin_weights4.push_back({{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}});
    if (chance(10)) {
      for (std::uint64_t i = size(m, false); i > 0; --i) {
        // Runs may overshoot: offset 3 with count 2 needs 5 influences, while at most 4 are made
        // below.
        m.influence_counts.push_back(static_cast<std::uint8_t>(below(3)));
        m.influence_offsets.push_back(static_cast<std::int32_t>(below(4)));
      }
      for (std::uint64_t i = below(5); i > 0; --i) m.influences.push_back({0.5f, 0});
    }
  }

  void addSkin(ms::Mesh& m) {
    if (!chance(25)) return;
    for (std::uint64_t b = below(4); b > 0; --b) {
      auto bone = ms::BoneData::create();
      for (std::uint64_t i = size(m, false); i > 0; --i)
        bone->weights.push_back(chance(50) ? 0.0f
                                           : random_.uniform(0, 1));
      m.bones.push_back(bone);
    }
    m.root_bone_path = "/root";
  }

  void addBlendShape(ms::Mesh& m) {
    if (!chance(20)) return;
    auto shape = ms::BlendShapeData::create();
    for (std::uint64_t f = below(3); f > 0; --f) {
      auto frame = ms::BlendShapeFrameData::create();
      // Weights are drawn independently, so two frames can have equal or descending weights.
      frame->weight = static_cast<float>(below(3));
      for (std::uint64_t i = size(m, false); i > 0; --i) frame->points.push_back(point());
      for (std::uint64_t i = size(m); i > 0; --i) frame->normals.push_back(point());
      for (std::uint64_t i = size(m); i > 0; --i) frame->tangents.push_back(point());
      shape->frames.push_back(frame);
    }
    m.blend_shapes.push_back(shape);
  }

  mu::float4x4 matrix() {
    mu::float4x4 m = ms::kIdentity4x4;
    if (chance(40)) return m;
    for (int i = 0; i < 15; ++i) {
      // Skipping i = 3, 7 and 11, and ending before 15, keeps the identity's last column. The
      // zeros among the other entries let singular matrices through as well.
      if (i % 4 != 3) m[i] = chance(30) ? 0.0f : coordinate();  // last column stays (0, 0, 0, 1)
    }
    return m;
  }

  void randomSettings(ms::Mesh& m) {
    ms::MeshRefineSettings& s = m.refine_settings;
    // Covers every combination of bits 0 to 20.
    s.flags = static_cast<std::uint32_t>(below(0x200000));
    if (chance(30)) s.flags &= ~((1u << 13) | (1u << 14) | (1u << 15));  // fewer mirrors
    // Gives -1 to 8, so negative and zero units are tried too.
    s.split_unit = static_cast<std::int32_t>(below(10)) - 1;
    s.smooth_angle = random_.uniform(0, 200);
    s.max_bone_influence = chance(10) ? 3 : (chance(50) ? 4 : 255);
    s.bake_transform = matrix();
    s.bake_transform2 = matrix();
    s.mirror_basis = matrix();
  }

  zv::test::RandomSource random_;
};

template <class T>
bool finite(const mu::AlignedArray<T>& values) {
  // Reads the elements as a flat run of floats, so T must consist of floats only: 5 float3 values
  // are 15 floats. An empty array passes.
  const float* f = reinterpret_cast<const float*>(values.cdata());
  for (std::uint64_t i = 0; i < values.size() * sizeof(T) / sizeof(float); ++i) {
    if (!std::isfinite(f[i])) return false;
  }
  return true;
}

// What the receiver relies on after `refine`: indices and submeshes inside their arrays, finite
// normals and tangents, every attribute per point, runs inside the influences, and a record that
// reads back.
void expectSendable(const ms::Mesh& m) {
  const std::uint64_t pointCount = m.points.size();
  for (const std::int32_t v : m.indices) {
    // The sign is tested before the cast, which would turn -1 into a huge unsigned value.
    ASSERT_TRUE(v >= 0 && static_cast<std::uint64_t>(v) < pointCount) << v;
  }
  std::uint64_t corners = 0;
  for (const std::int32_t c : m.counts) corners += static_cast<std::uint64_t>(c);
  // Empty counts mean a triangle list, which has no sum to compare.
  if (!m.counts.empty()) {
    EXPECT_EQ(corners, m.indices.size());
  }
  for (const ms::SubmeshRecord& s : m.submeshes) {
    EXPECT_TRUE(s.first_index >= 0 && s.index_count >= 0);
    // Widening first_index makes the sum 64-bit, so two large 32-bit values cannot overflow it.
    EXPECT_LE(static_cast<std::uint64_t>(s.first_index) + s.index_count, m.indices.size());
    // 0 is points, 1 lines and 2 triangles.
    EXPECT_TRUE(s.topology >= 0 && s.topology <= 2);
  }
  EXPECT_TRUE(finite(m.normals));
  EXPECT_TRUE(finite(m.tangents));
  const auto perPoint = [pointCount](std::uint64_t n) { return n == 0 || n == pointCount; };
  EXPECT_TRUE(perPoint(m.normals.size())) << m.normals.size() << " of " << pointCount;
  EXPECT_TRUE(perPoint(m.tangents.size())) << m.tangents.size();
  EXPECT_TRUE(perPoint(m.colors.size())) << m.colors.size();
  EXPECT_TRUE(perPoint(m.velocities.size())) << m.velocities.size();
  for (const auto& uv : m.m_uv) {
    EXPECT_TRUE(perPoint(uv.size())) << uv.size();
  }
  EXPECT_TRUE(perPoint(m.skin_weights4.size())) << m.skin_weights4.size();
  EXPECT_TRUE(perPoint(m.influence_counts.size())) << m.influence_counts.size();
  EXPECT_EQ(m.influence_offsets.size(), m.influence_counts.size());
  for (std::uint64_t i = 0; i < m.influence_counts.size(); ++i) {
    EXPECT_LE(
        static_cast<std::uint64_t>(m.influence_offsets.cdata()[i]) + m.influence_counts.cdata()[i],
        m.influences.size());
  }
  for (const auto& shape : m.blend_shapes) {
    for (const auto& frame : shape->frames) {
      EXPECT_TRUE(perPoint(frame->points.size())) << frame->points.size();
      EXPECT_TRUE(perPoint(frame->normals.size())) << frame->normals.size();
      EXPECT_TRUE(perPoint(frame->tangents.size())) << frame->tangents.size();
    }
  }
  ms::Mesh copy;
  copy.assignShared(m);
  // The mesh under test is const, so the data flags are set on a second mesh, before it is
  // written. The round trip only asks that reading does not throw; values are not compared.
  copy.setupDataFlags();
  std::ostringstream out;
  copy.serialize(out);
  mu::MemoryStream in(out.str());
  EXPECT_NO_THROW(zv::test::readMesh(in));
}

std::uint64_t meshCount() {
  const char* text = std::getenv("ZV_REFINE_RANDOM_MESHES");
  // Text that does not start with a number reads as 0, which runs no meshes.
  return text ? std::strtoull(text, nullptr, 10) : 2000;
}

TEST(MeshRefineRandom, AnyMeshComesOutSendableThroughEveryConverterList) {
  RandomMeshes meshes(20261218);
  zv::test::DebugCapture quiet;  // the repairs' warnings
  const std::uint64_t count = meshCount();
  for (std::uint64_t n = 0; n < count; ++n) {
    auto mesh = meshes.next();
    // The message is built before refine, which overwrites the flags, so a failure shows the ones
    // drawn.
    SCOPED_TRACE(testing::Message() << "mesh " << n << " flags " << mesh->refine_settings.flags);
    mesh->refine();
    // A fatal assertion in the helper returns only from the helper; this wrapper makes it end the
    // test.
    ASSERT_NO_FATAL_FAILURE(expectSendable(*mesh));
    EXPECT_EQ(mesh->refine_settings.flags, 1u);
    // Every list makeConverters builds: coordinate systems 0 to 3, both Z-up corrections,
    // forward and back, with and without a scale.
    ms::ImportSettings import;
    import.zUpCorrection = static_cast<std::int32_t>(n / 4 % 2);
    // The divisors 1, 4, 8 and 16 step the four choices independently, so any 32 meshes in a row
    // cover all 32 combinations. Mesh 27 gets system 3, correction 0, scale 100 and true as the
    // last argument.
    const ms::SceneSettings scene{static_cast<std::int32_t>(n % 4), n / 8 % 2 ? 100.0f : 1.0f};
    for (const auto& converter : ms::makeConverters(import, scene, n / 16 % 2 == 1))
      converter->convertEntity(*mesh);
    ASSERT_NO_FATAL_FAILURE(expectSendable(*mesh));
    // EXPECT failures do not stop the loop, so this ends it at the first bad mesh instead of
    // repeating the report for later ones.
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
