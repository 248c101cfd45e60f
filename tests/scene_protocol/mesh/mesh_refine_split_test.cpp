// The split path's values, worked out by hand on meshes small enough to follow: tangents of every
// split (and of the polygons without splits), one reading of per-point arrays, material ids
// beside empty faces, triangle lists without counts, stale tangents, and colours, uv1 to uv7 and
// skin weights carried to the new vertices.
#include "mesh/mesh.h"

#include "../memory/debug_capture.h"
#include "mesh_test_util.h"
#include "refine_expect.h"
#include "soup_mesh.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using mu::float2;
using mu::float3;
using mu::float4;
using zv::test::DebugCapture;
using zv::test::expectNear;
using zv::test::expectNearAll;
using zv::test::setArray;
using zv::test::setRepeated;
using zv::test::Submesh;
using zv::test::submeshesOf;
using zv::test::toVector;
using Ints = std::vector<std::int32_t>;

constexpr std::uint32_t kSplitUnit = 1u << 1;
constexpr std::uint32_t kTangents = 1u << 12;

// Two unit quads apart, one point per corner, normals +z. The first quad's u runs along +x, the
// second's along +y (its v along -x): tangents (1, 0, 0, 1) and (0, 1, 0, 1).
std::shared_ptr<ms::Mesh> twoQuads() {
  auto mesh = ms::Mesh::create();
  setArray<float3>(
      mesh->points,
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}});
  setArray<std::int32_t>(mesh->counts, {4, 4});
  setArray<std::int32_t>(mesh->indices, {0, 1, 2, 3, 4, 5, 6, 7});
  setRepeated(mesh->normals, 8, float3{0, 0, 1});
  setArray<float2>(mesh->m_uv[0],
                   {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0, -1}, {1, -1}, {1, 0}});
  return mesh;
}

TEST(MeshRefineSplit, EachSplitReadsItsOwnTriangles) {
  // A triangle of the first quad's points, then the second quad: split unit 4 puts them in two
  // splits whose triangles differ (0 1 2, then 0 1 2 0 2 3).
  auto mesh = twoQuads();
  setArray<std::int32_t>(mesh->counts, {3, 4});
  setArray<std::int32_t>(mesh->indices, {0, 1, 2, 4, 5, 6, 7});
  mesh->refine_settings.flags = kTangents | kSplitUnit;
  mesh->refine_settings.split_unit = 4;
  mesh->refine();
  EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 0, 1, 2, 0, 2, 3}));
  const float4 alongX{1, 0, 0, 1}, alongY{0, 1, 0, 1};
  expectNearAll(mesh->tangents, {alongX, alongX, alongX, alongY, alongY, alongY, alongY}, 1e-3f);
}

TEST(MeshRefineSplit, WithoutSplitsTangentsComeFromFansOfThePolygons) {
  // Read as a triangle list, the two quads' indices would make a triangle (3, 4, 5) across both.
  auto mesh = twoQuads();
  mesh->refine_settings.flags = kTangents | 1u;
  mesh->refine();
  EXPECT_EQ(toVector(mesh->counts), (Ints{4, 4}));
  const float4 alongX{1, 0, 0, 1}, alongY{0, 1, 0, 1};
  expectNearAll(mesh->tangents, {alongX, alongX, alongX, alongX, alongY, alongY, alongY, alongY},
                1e-3f);
}

TEST(MeshRefineSplit, EverySplitGetsTangentsOfItsOwnPoints) {
  for (const std::int32_t splitUnit : {4, -1}) {
    SCOPED_TRACE(splitUnit);
    auto mesh = twoQuads();
    mesh->refine_settings.flags = kTangents | kSplitUnit;
    mesh->refine_settings.split_unit = splitUnit;
    mesh->refine();
    EXPECT_EQ(toVector(mesh->indices), splitUnit == 4 ? (Ints{0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3})
                                                      : (Ints{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    const float4 alongX{1, 0, 0, 1}, alongY{0, 1, 0, 1};
    expectNearAll(mesh->tangents, {alongX, alongX, alongX, alongX, alongY, alongY, alongY, alongY},
                  1e-3f);
  }
}

TEST(MeshRefineSplit, TangentsComeFromEveryMaterialsTrianglesAndNoLines) {
  // The two quads with materials 1 and 2 in one split, and two lines (material 3) over points
  // 8 to 11 whose uvs would make a tangent (-1, 1, 0) of a triangle: those points touch no
  // triangle and get the tangent built from the normal's smallest axis, (1, 0, 0, 1).
  auto mesh = twoQuads();
  for (const float3 p : {float3{10, 0, 0}, float3{11, 0, 0}, float3{10, 1, 0}, float3{11, 1, 0}}) {
    mesh->points.push_back(p);
    mesh->normals.push_back({0, 0, 1});
  }
  for (const float2 uv : {float2{0, 0}, float2{0, 1}, float2{1, 1}, float2{1, 0}})
    mesh->m_uv[0].push_back(uv);
  setArray<std::int32_t>(mesh->counts, {4, 4, 2, 2});
  setArray<std::int32_t>(mesh->indices, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  setArray<std::int32_t>(mesh->material_ids, {1, 2, 3, 3});
  mesh->refine_settings.flags = kTangents;
  mesh->refine();
  EXPECT_EQ(submeshesOf(*mesh), (std::vector<Submesh>{{6, 0, 2, 1}, {6, 6, 2, 2}, {4, 12, 1, 0}}));
  const float4 alongX{1, 0, 0, 1}, alongY{0, 1, 0, 1};
  expectNearAll(mesh->tangents,
                {alongX, alongX, alongX, alongX, alongY, alongY, alongY, alongY, alongX, alongX,
                 alongX, alongX},
                1e-3f);
}

TEST(MeshRefineSplit, ArraysOfThePointCountArePerPointEvenWhenTheCornersAgree) {
  // One triangle listed 2, 1, 0 over three points: three corners, three points.
  auto mesh = ms::Mesh::create();
  setArray<float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  setArray<std::int32_t>(mesh->counts, {3});
  setArray<std::int32_t>(mesh->indices, {2, 1, 0});
  setArray<float3>(mesh->normals, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  setArray<float2>(mesh->m_uv[0], {{0, 0}, {1, 0}, {2, 0}});
  setArray<float2>(mesh->m_uv[5], {{0, 5}, {1, 5}, {2, 5}});
  setArray<float4>(mesh->colors, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}});
  mesh->refine();
  // Vertices in first-use order: points 2, 1, 0.
  expectNearAll(mesh->points, {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}});
  expectNearAll(mesh->normals, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}});
  expectNearAll(mesh->m_uv[0], {{2, 0}, {1, 0}, {0, 0}});
  expectNearAll(mesh->m_uv[5], {{2, 5}, {1, 5}, {0, 5}});
  expectNearAll(mesh->colors, {{2, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}});
  EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2}));
}

TEST(MeshRefineSplit, NormalsRefineMakesPerCornerStayPerCornerWhenPointsAreAsMany) {
  // Six points, two of them unused. Angle normals of two perpendicular triangles (0 1 2 facing
  // +z, 0 2 3 facing +x), and one triangle's per-point normals doubled, are per corner with as
  // many corners as points: each face keeps its own vertices and normals.
  struct Case {
    const char* name;
    std::uint32_t flags;
    Ints counts, indices;
    std::vector<float3> normals;
    std::vector<float3> expectedPoints, expectedNormals;
  };
  const float3 z{0, 0, 1}, x{1, 0, 0}, back{0, 0, -1};
  const float3 p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0}, p3{0, 0, 1};
  const std::vector<Case> cases{
      {"angle normals",
       1u << 10,
       {3, 3},
       {0, 1, 2, 0, 2, 3},
       {},
       {p0, p1, p2, p0, p2, p3},
       {z, z, z, x, x, x}},
      {"double-sided",
       1u << 20,
       {3},
       {0, 1, 2},
       std::vector<float3>(6, z),
       {p0, p1, p2, p2, p1, p0},
       {z, z, z, back, back, back}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = ms::Mesh::create();
    setArray<float3>(mesh->points, {p0, p1, p2, p3, {5, 5, 5}, {6, 6, 6}});
    mesh->counts.assign(c.counts.data(), c.counts.size());
    mesh->indices.assign(c.indices.data(), c.indices.size());
    mesh->normals.assign(c.normals.data(), c.normals.size());
    mesh->refine_settings.flags = c.flags;
    mesh->refine_settings.smooth_angle = 30;
    mesh->refine();
    expectNearAll(mesh->points, c.expectedPoints);
    expectNearAll(mesh->normals, c.expectedNormals);
    EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 3, 4, 5}));
  }
}

TEST(MeshRefineSplit, EmptyFacesLeaveTheMaterialIdsOfTheOthers) {
  struct Case {
    Ints counts, materialIds;
    std::vector<Submesh> submeshes;
  };
  const std::vector<Case> cases{
      {{0, 3}, {9, 5}, {{3, 0, 2, 5}}},
      {{3, 0, 0, 3}, {4, 9, 9, 5}, {{3, 0, 2, 4}, {3, 3, 2, 5}}},
      {{3, 0}, {4, 9}, {{3, 0, 2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts.size());
    auto mesh = ms::Mesh::create();
    setArray<float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    mesh->counts.assign(c.counts.data(), c.counts.size());
    const Ints indices = c.counts.size() == 4 ? Ints{0, 1, 2, 1, 3, 2} : Ints{0, 1, 2};
    mesh->indices.assign(indices.data(), indices.size());
    mesh->material_ids.assign(c.materialIds.data(), c.materialIds.size());
    DebugCapture capture;
    mesh->refine();
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_EQ(submeshesOf(*mesh), c.submeshes);
  }
}

TEST(MeshRefineSplit, IndicesWithoutCountsAreTriangles) {
  struct Case {
    const char* name;
    Ints indices;
    std::vector<std::string> warnings;
  };
  const std::string warning = "SceneSync warning: Mesh::refine(): ";
  const std::vector<Case> cases{
      {"two triangles", {0, 1, 2, 0, 2, 3}, {}},
      {"and a stray index",
       {0, 1, 2, 0, 2, 3, 1},
       {warning + "7 indices without counts are no whole triangles; the last 1 dropped\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = ms::Mesh::create();
    setArray<float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    mesh->indices.assign(c.indices.data(), c.indices.size());
    setArray<std::int32_t>(mesh->material_ids, {});
    mesh->refine_settings.flags = 1u << 9;  // smooth normals, as the normals step reads them
    DebugCapture capture;
    mesh->refine();
    EXPECT_EQ(capture.texts(), c.warnings);
    EXPECT_EQ(mesh->points.size(), 4u);
    EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(submeshesOf(*mesh), (std::vector<Submesh>{{6, 0, 2, 0}}));
    expectNearAll(mesh->normals, std::vector<float3>(4, float3{0, 0, 1}));
  }
}

TEST(MeshRefineSplit, TangentsNotMadeAfreshFollowTheirPointsOrCorners) {
  // Two triangles over four points with per-corner normals that differ along the shared edge:
  // six vertices, new-to-old points 0 1 2 0 2 3, each made from its own corner 0 to 5.
  const float4 t0{1, 0, 0, 1}, t1{0, 1, 0, 1}, t2{0, 0, 1, -1}, t3{1, 1, 0, -1};
  const float4 c0{2, 0, 0, 1}, c1{0, 2, 0, 1}, c2{0, 0, 2, 1}, c3{3, 0, 0, -1}, c4{0, 3, 0, -1},
      c5{0, 0, 3, -1};
  struct Case {
    const char* name;
    std::uint32_t flags;
    bool uv;
    std::vector<float4> tangents, expected;
  };
  const std::vector<Case> cases{
      {"per point without flag bit 12", 0, true, {t0, t1, t2, t3}, {t0, t1, t2, t0, t2, t3}},
      {"per point without uv0", kTangents, false, {t0, t1, t2, t3}, {t0, t1, t2, t0, t2, t3}},
      {"per corner without flag bit 12",
       0,
       true,
       {c0, c1, c2, c3, c4, c5},
       {c0, c1, c2, c3, c4, c5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = ms::Mesh::create();
    setArray<float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    setArray<std::int32_t>(mesh->counts, {3, 3});
    setArray<std::int32_t>(mesh->indices, {0, 1, 2, 0, 2, 3});
    const float3 a{0, 0, 1}, b{0, 0.6f, 0.8f};
    setArray<float3>(mesh->normals, {a, a, a, b, b, b});
    mesh->tangents.assign(c.tangents.data(), c.tangents.size());
    if (c.uv) setArray<float2>(mesh->m_uv[0], {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    mesh->refine_settings.flags = c.flags;
    mesh->refine();
    EXPECT_EQ(mesh->points.size(), 6u);
    expectNearAll(mesh->tangents, c.expected);
    EXPECT_EQ(mesh->mesh_flags & ms::Mesh::kHasTangents, ms::Mesh::kHasTangents);
  }
}

TEST(MeshRefineSplit, ColoursUvSetsAndSkinWeightsFollowTheirVertices) {
  // The soup's 11 vertices: new-to-old points 0 1 2 3 4 5 6 2 3 7 6, source corners 0 1 2 3 5 6
  // 7 9 10 11 12. Colours and uv3 per corner agree wherever the normals do (faces 0 and 1 hold
  // (point, 0), face 2 (point, 1)); uv7 is per point (10 * point, 7). Bone 0 weighs every point,
  // bone 1 point 7 only.
  auto mesh = zv::test::soupMesh();
  std::vector<float4> colors;
  std::vector<float2> uv3;
  const Ints corners = toVector(mesh->indices);
  for (std::size_t c = 0; c < corners.size(); ++c) {
    const float face2 = c >= 9 ? 1.0f : 0.0f;
    colors.push_back({float(corners[c]), face2, 0, 1});
    uv3.push_back({float(corners[c]), face2});
  }
  mesh->colors.assign(colors.data(), colors.size());
  mesh->m_uv[3].assign(uv3.data(), uv3.size());
  for (int p = 0; p < 8; ++p) mesh->m_uv[7].push_back({10.0f * p, 7});
  mesh->refine_settings.max_bone_influence = 4;
  for (int b = 0; b < 2; ++b) {
    auto bone = ms::BoneData::create();
    for (int p = 0; p < 8; ++p) bone->weights.push_back(b == 0 || p == 7 ? 1.0f : 0.0f);
    mesh->bones.push_back(bone);
  }
  mesh->refine();

  const std::vector<float> newToOld{0, 1, 2, 3, 4, 5, 6, 2, 3, 7, 6};
  std::vector<float4> expectedColors;
  std::vector<float2> expectedUv3, expectedUv7;
  for (std::size_t v = 0; v < newToOld.size(); ++v) {
    const float face2 = v >= 7 ? 1.0f : 0.0f;
    expectedColors.push_back({newToOld[v], face2, 0, 1});
    expectedUv3.push_back({newToOld[v], face2});
    expectedUv7.push_back({10 * newToOld[v], 7});
  }
  expectNearAll(mesh->colors, expectedColors);
  expectNearAll(mesh->m_uv[3], expectedUv3);
  expectNearAll(mesh->m_uv[7], expectedUv7);
  ASSERT_EQ(mesh->skin_weights4.size(), 11u);
  for (std::size_t v = 0; v < newToOld.size(); ++v) {
    SCOPED_TRACE(v);
    const ms::SkinWeights4& s = mesh->skin_weights4[v];
    const bool shared = newToOld[v] == 7;
    EXPECT_EQ(s.weight[0], shared ? 0.5f : 1.0f);
    EXPECT_EQ(s.weight[1], shared ? 0.5f : 0.0f);
    EXPECT_EQ(s.bone[1], shared ? 1 : 0);
  }
}

}  // namespace
