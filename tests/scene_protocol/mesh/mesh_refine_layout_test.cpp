// Which arrays are per point, per corner or per face, as refine decides once and keeps through
// every step, worked out by hand on small meshes: per-corner arrays that a mirror or double-siding
// makes as many as the points, blend-shape deltas on back faces and across a split, bone weights
// after a split, triangle lists without counts, and a mirror in a skewed, translated basis.
#include "mesh/mesh.h"

#include "../memory/debug_capture.h"
#include "mesh_test_util.h"
#include "refine_expect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mu::float2;
using mu::float3;
using mu::float4;
using zv::test::DebugCapture;
using zv::test::expectNearAll;
using zv::test::setArray;
using zv::test::setRepeated;
using zv::test::Submesh;
using zv::test::submeshesOf;
using zv::test::toVector;
using Ints = std::vector<std::int32_t>;
using Warnings = std::vector<std::string>;

constexpr std::uint32_t kNoSplit = 1u << 0;
constexpr std::uint32_t kTangents = 1u << 12;
constexpr std::uint32_t kMirrorX = 1u << 13;
constexpr std::uint32_t kDoubleSided = 1u << 20;

const std::string kWarning = "SceneSync warning: Mesh::refine(): ";

template <class T>
void setVector(mu::AlignedArray<T>& array, const std::vector<T>& values) {
  array.assign(values.data(), values.size());
}

TEST(MeshRefineLayout, PerCornerArraysStayPerCornerWhenAStepMakesThePointsAsMany) {
  // One triangle with per-corner normals and uv1 beside points no face uses. The mirror copies
  // two of four points (point 0 lies on the plane, point 3 is unused): six points, six corners.
  // Double-siding a triangle over points 3 to 5 of six: six corners. Read as per point, the uvs
  // would go to the wrong corners.
  const float3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  const float2 a{0, 0}, b{1, 0}, c{2, 0};
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::vector<float3> points;
    Ints indices;
    std::vector<float3> normals;
    std::vector<float3> expectedPoints;
    Ints expectedIndices;
    std::vector<float3> expectedNormals;
    std::vector<float2> expectedUv1;
    Warnings warnings;
  };
  const std::vector<float3> mirrorPoints{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 5, 0}};
  const std::vector<float3> doublePoints{{9, 9, 9}, {9, 9, 8}, {9, 8, 9},
                                         {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const float3 mirrored2{-1, 1, 0}, mirrored1{-1, 0, 0};
  const Warnings dropped{kWarning + "invalid attribute (normals)\n",
                         kWarning + "invalid attribute (m_uv[i])\n"};
  const std::vector<Case> cases{
      // The copy's corners, in reverse: points 5 (copy of 2), 4 (copy of 1), 0 (on the plane),
      // normals reflected: z, y, -x.
      {"mirror, split",
       kMirrorX,
       mirrorPoints,
       {0, 1, 2},
       {x, y, z},
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, mirrored2, mirrored1, {0, 0, 0}},
       {0, 1, 2, 3, 4, 5},
       {x, y, z, z, y, {-1, 0, 0}},
       {a, b, c, c, b, a},
       {}},
      {"mirror, no split",
       kMirrorX | kNoSplit,
       mirrorPoints,
       {0, 1, 2},
       {x, y, z},
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 5, 0}, mirrored1, mirrored2},
       {0, 1, 2, 5, 4, 0},
       {},
       {},
       dropped},
      {"double-sided, split",
       kDoubleSided,
       doublePoints,
       {3, 4, 5},
       {z, z, z},
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}},
       {0, 1, 2, 3, 4, 5},
       {z, z, z, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}},
       {a, b, c, c, b, a},
       {}},
      {"double-sided, no split",
       kDoubleSided | kNoSplit,
       doublePoints,
       {3, 4, 5},
       {z, z, z},
       doublePoints,
       {3, 4, 5, 5, 4, 3},
       {},
       {},
       dropped},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    auto mesh = ms::Mesh::create();
    setVector(mesh->points, t.points);
    setArray<std::int32_t>(mesh->counts, {3});
    setVector(mesh->indices, t.indices);
    setVector(mesh->normals, t.normals);
    setArray<float2>(mesh->m_uv[1], {a, b, c});
    mesh->refine_settings.flags = t.flags;
    DebugCapture capture;
    mesh->refine();
    EXPECT_EQ(capture.texts(), t.warnings);
    expectNearAll(mesh->points, t.expectedPoints);
    EXPECT_EQ(toVector(mesh->indices), t.expectedIndices);
    expectNearAll(mesh->normals, t.expectedNormals);
    expectNearAll(mesh->m_uv[1], t.expectedUv1);
  }
}

TEST(MeshRefineLayout, BackFacesTurnBlendShapeNormalAndTangentDeltas) {
  // One triangle over four points (point 3 unused), double-sided and split: the back face's
  // deltas are the front's, reversed and negated, per point or per corner alike, so its corners
  // get vertices of their own.
  const float3 d0{1, 0, 0}, d1{0, 1, 0}, d2{0, 0, 1}, unused{7, 7, 7};
  const float3 e0{1, 1, 0}, e1{0, 1, 1}, e2{1, 0, 1};
  const auto minus = [](const float3& v) { return float3{-v.x, -v.y, -v.z}; };
  for (const bool perPoint : {true, false}) {
    SCOPED_TRACE(perPoint ? "per point" : "per corner");
    auto mesh = ms::Mesh::create();
    setArray<float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}});
    setArray<std::int32_t>(mesh->counts, {3});
    setArray<std::int32_t>(mesh->indices, {0, 1, 2});
    auto shape = ms::BlendShapeData::create();
    auto frame = ms::BlendShapeFrameData::create();
    if (perPoint) {
      setArray<float3>(frame->normals, {d0, d1, d2, unused});
      setArray<float3>(frame->tangents, {e0, e1, e2, unused});
    } else {
      setArray<float3>(frame->normals, {d0, d1, d2});
      setArray<float3>(frame->tangents, {e0, e1, e2});
    }
    shape->frames.push_back(frame);
    mesh->blend_shapes.push_back(shape);
    mesh->refine_settings.flags = kDoubleSided;
    mesh->refine();
    expectNearAll(mesh->points, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 3, 4, 5}));
    expectNearAll(frame->normals, {d0, d1, d2, minus(d2), minus(d1), minus(d0)});
    expectNearAll(frame->tangents, {e0, e1, e2, minus(e2), minus(e1), minus(e0)});
  }
}

TEST(MeshRefineLayout, SplitKeepsBlendShapeCornersApartAndGathersBoneWeights) {
  // Two triangles over a quad's points, no attribute of the mesh's own per corner. The per-corner
  // normal deltas differ at point 2 (c, then d), so its second corner gets a vertex of its own:
  // new-to-old points 0 1 2 2 3. The bone's weights follow the vertices.
  const float3 a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 1}, d{0, 0, 2}, e{3, 0, 0};
  auto mesh = ms::Mesh::create();
  setArray<float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  setArray<std::int32_t>(mesh->counts, {3, 3});
  setArray<std::int32_t>(mesh->indices, {0, 1, 2, 0, 2, 3});
  auto shape = ms::BlendShapeData::create();
  auto frame = ms::BlendShapeFrameData::create();
  setArray<float3>(frame->normals, {a, b, c, a, d, e});
  shape->frames.push_back(frame);
  mesh->blend_shapes.push_back(shape);
  auto bone = ms::BoneData::create();
  setArray<float>(bone->weights, {0.125f, 0.25f, 0.5f, 1});
  mesh->bones.push_back(bone);
  mesh->refine_settings.max_bone_influence = 4;
  mesh->refine();
  expectNearAll(mesh->points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}});
  EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 0, 3, 4}));
  expectNearAll(frame->normals, {a, b, c, d, e});
  EXPECT_EQ(toVector(bone->weights), (std::vector<float>{0.125f, 0.25f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(mesh->skin_weights4.size(), 5u);
}

TEST(MeshRefineLayout, ATriangleListKeepsItsMaterialIdsOnEveryPath) {
  // Two triangles without counts, one material id each.
  struct Case {
    const char* name;
    std::uint32_t flags;
    Ints counts, indices, materialIds;
    std::vector<Submesh> submeshes;
  };
  const std::vector<Case> cases{
      {"no split", kNoSplit, {}, {0, 1, 2, 0, 2, 3}, {3, 4}, {}},
      {"no split, double-sided",
       kNoSplit | kDoubleSided,
       {3, 3, 3, 3},
       {0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0},
       {3, 4, 3, 4},
       {}},
      {"split", 0, {}, {0, 1, 2, 0, 2, 3}, {}, {{3, 0, 2, 3}, {3, 3, 2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = ms::Mesh::create();
    setArray<float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    setArray<std::int32_t>(mesh->indices, {0, 1, 2, 0, 2, 3});
    setArray<std::int32_t>(mesh->material_ids, {3, 4});
    mesh->refine_settings.flags = c.flags;
    DebugCapture capture;
    mesh->refine();
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_EQ(toVector(mesh->counts), c.counts);
    EXPECT_EQ(toVector(mesh->indices), c.indices);
    EXPECT_EQ(toVector(mesh->material_ids), c.materialIds);
    EXPECT_EQ(submeshesOf(*mesh), c.submeshes);
  }
}

TEST(MeshRefineLayout, AStrayIndexTakesOnlyItsOwnCornerWithIt) {
  // Seven indices without counts: two triangles and a stray index, whose uv1 (9, 9) goes with
  // it. The second triangle's corner at point 2 has uv1 (5, 0), unlike the first's (2, 0).
  // Doubled, the back faces' corners follow at 6 to 11 (uv1 (2,0) (1,0) (0,0) (3,0) (5,0)
  // (0,0)), and point 2 alternates between its two uvs, so each of its corners gets a vertex.
  const float3 p0{0, 0, 0}, p1{1, 0, 0}, p2{1, 1, 0}, p3{0, 1, 0};
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::vector<float3> points;
    Ints indices;
    std::vector<float2> uv1;
  };
  const std::vector<Case> cases{
      {"split",
       0,
       {p0, p1, p2, p2, p3},
       {0, 1, 2, 0, 3, 4},
       {{0, 0}, {1, 0}, {2, 0}, {5, 0}, {3, 0}}},
      {"double-sided",
       kDoubleSided,
       {p0, p1, p2, p2, p3, p2, p2},
       {0, 1, 2, 0, 3, 4, 5, 1, 0, 4, 6, 0},
       {{0, 0}, {1, 0}, {2, 0}, {5, 0}, {3, 0}, {2, 0}, {5, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = ms::Mesh::create();
    setArray<float3>(mesh->points, {p0, p1, p2, p3});
    setArray<std::int32_t>(mesh->indices, {0, 1, 2, 0, 2, 3, 1});
    setArray<float2>(mesh->m_uv[1], {{0, 0}, {1, 0}, {2, 0}, {0, 0}, {5, 0}, {3, 0}, {9, 9}});
    mesh->refine_settings.flags = c.flags;
    DebugCapture capture;
    mesh->refine();
    EXPECT_EQ(capture.texts(),
              (Warnings{kWarning +
                        "7 indices without counts are no whole triangles; the last 1 dropped\n"}));
    expectNearAll(mesh->points, c.points);
    EXPECT_EQ(toVector(mesh->indices), c.indices);
    expectNearAll(mesh->m_uv[1], c.uv1);
  }
}

TEST(MeshRefineLayout, TangentsMadeWithoutSplitsReplacePerCornerOnes) {
  // Two triangles over a unit quad, uv0 = (x, y): the tangents made are (1, 0, 0, 1) at every
  // point, and the six per-corner ones given are gone without a warning.
  auto mesh = ms::Mesh::create();
  setArray<float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  setArray<std::int32_t>(mesh->counts, {3, 3});
  setArray<std::int32_t>(mesh->indices, {0, 1, 2, 0, 2, 3});
  setRepeated(mesh->normals, 4, float3{0, 0, 1});
  setArray<float2>(mesh->m_uv[0], {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  setRepeated(mesh->tangents, 6, float4{0, 0, 1, -1});
  mesh->refine_settings.flags = kNoSplit | kTangents;
  DebugCapture capture;
  mesh->refine();
  EXPECT_TRUE(capture.texts().empty());
  expectNearAll(mesh->tangents, std::vector<float4>(4, float4{1, 0, 0, 1}), 1e-5f);
}

TEST(MeshRefineLayout, MirrorInASkewedTranslatedBasis) {
  // The basis maps p to q = (x + 0.375 y + 1, y, z); its plane x = 0 is the object's
  // x + 0.375 y = -1. Back in object space the reflection is p -> (-x - 0.75 y - 2, y, z):
  // directions take its linear part L = (x, y, z) -> (-x - 0.75 y, y, z), normals the inverse
  // transpose of L, (x, y, z) -> (-x, y - 0.75 x, z), unit normals renormalised. Every point is
  // off the plane.
  auto mesh = ms::Mesh::create();
  setArray<float3>(mesh->points, {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}});
  setArray<std::int32_t>(mesh->counts, {3});
  setArray<std::int32_t>(mesh->indices, {0, 1, 2});
  const float3 x{1, 0, 0}, y{0, 1, 0};
  setRepeated(mesh->normals, 3, x);
  setRepeated(mesh->tangents, 3, float4{0, 1, 0, 1});
  setRepeated(mesh->velocities, 3, y);
  auto shape = ms::BlendShapeData::create();
  auto frame = ms::BlendShapeFrameData::create();
  setRepeated(frame->points, 3, y);
  setRepeated(frame->normals, 3, x);
  setRepeated(frame->tangents, 3, y);
  shape->frames.push_back(frame);
  mesh->blend_shapes.push_back(shape);
  mesh->refine_settings.flags = kNoSplit | kMirrorX | ms::MeshRefineSettings::kMirrorBasisBit;
  mu::float4x4& basis = mesh->refine_settings.mirror_basis;
  basis[4] = 0.375f;  // row 1: y adds 0.375 to x
  basis[12] = 1;      // translation along x
  mesh->refine();

  expectNearAll(mesh->points,
                {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {-3, 0, 0}, {-4, 0, 0}, {-3.75f, 1, 0}});
  EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 5, 4, 3}));
  const float3 direction{-0.75f, 1, 0};  // L y
  expectNearAll(mesh->normals, {x, x, x, {-0.8f, -0.6f, 0}, {-0.8f, -0.6f, 0}, {-0.8f, -0.6f, 0}});
  const float4 t{0, 1, 0, 1}, tm{-0.75f, 1, 0, -1};
  expectNearAll(mesh->tangents, {t, t, t, tm, tm, tm});
  expectNearAll(mesh->velocities, {y, y, y, direction, direction, direction});
  expectNearAll(frame->points, {y, y, y, direction, direction, direction});
  const float3 normalDelta{-1, -0.75f, 0};  // not renormalised
  expectNearAll(frame->normals, {x, x, x, normalDelta, normalDelta, normalDelta});
  expectNearAll(frame->tangents, {y, y, y, direction, direction, direction});
}

}  // namespace
