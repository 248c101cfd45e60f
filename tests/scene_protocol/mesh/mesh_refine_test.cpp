// Mesh refinement: the split and no-split paths on the shared soup mesh (results written by
// hand in soup_mesh.h), each step's worked cases, and broken input repaired with warnings.
#include "mesh/mesh.h"

#include "../memory/debug_capture.h"
#include "mesh_test_util.h"
#include "refine_expect.h"
#include "soup_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zv::test::DebugCapture;
using zv::test::expectNear;
using zv::test::expectNearAll;
using zv::test::same;
using zv::test::setArray;
using zv::test::setRepeated;
using zv::test::soupMesh;
using zv::test::Submesh;
using zv::test::submeshesOf;
using zv::test::toVector;
using Ints = std::vector<std::int32_t>;

// Bits of refine_settings.flags. Bit 0 takes the path that keeps polygons and shared points;
// without it faces become triangles and a point is repeated where its corners' values differ.
// Tests of both paths expect the flags to read exactly 1 after refine(), so requests such as flips
// or mirrors do not survive to be applied a second time.
constexpr std::uint32_t kNoSplit = 1u << 0;
// A split closes before the next face would carry its corners past split_unit, and indices start
// again at 0 in the next one.
constexpr std::uint32_t kSplitUnit = 1u << 1;
constexpr std::uint32_t kFlipFaces = 1u << 6;
constexpr std::uint32_t kSmoothNormals = 1u << 9;
constexpr std::uint32_t kAngleNormals = 1u << 10;
// Bits 6 and 11 each turn generated normals round, so setting both leaves them as they were.
constexpr std::uint32_t kFlipNormals = 1u << 11;
constexpr std::uint32_t kTangents = 1u << 12;
constexpr std::uint32_t kMirrorX = 1u << 13;
constexpr std::uint32_t kMirrorY = 1u << 14;

// Captured texts are compared whole, so an expected string is this prefix, then the message, then
// a newline.
const std::string kWarning = "SceneSync warning: Mesh::refine(): ";

// What the receiver relies on: every index inside the points, every attribute per point, every
// submesh inside the indices, and a record that writes.
void expectSendable(ms::Mesh& m) {
  // The range check goes first because later readers index the points without one. A failed ASSERT
  // returns from this helper alone; the calling test carries on, still marked as failed.
  for (const std::int32_t v : m.indices) ASSERT_TRUE(v >= 0 && std::uint64_t(v) < m.points.size());
  for (const std::uint64_t n :
       {m.normals.size(), m.tangents.size(), m.colors.size(), m.m_uv[0].size(), m.m_uv[1].size()}) {
    // A size of 0 means the mesh lacks that attribute, which is valid. Any other size has to be
    // the point count, since per-corner values have no place in a finished mesh.
    EXPECT_TRUE(n == 0 || n == m.points.size()) << n;
  }
  for (const ms::SubmeshRecord& s : m.submeshes) {
    // One operand is widened before the addition, so a large start plus a large count is summed in
    // 64 bits and cannot wrap round to a small, passing value.
    EXPECT_LE(std::uint64_t(s.first_index) + s.index_count, m.indices.size());
  }
  std::ostringstream out;
  m.serialize(out);
  EXPECT_FALSE(out.str().empty());
}

TEST(MeshRefine, SoupThroughTheSplitPath) {
  // Packed ids group faces by the high 16 bits and report a material from the low 16. The values
  // are 65541, 131077 and 65542: the first and third share high half 1 and form one submesh,
  // although their low halves are 5 and 6.
  const std::int32_t packed15 = (1 << 16) | 5, packed25 = (2 << 16) | 5, packed16 = (1 << 16) | 6;
  struct Case {
    const char* name;
    std::uint32_t flags;
    // Read together with the split-unit bit; the cases without that bit hold -1 here.
    std::int32_t splitUnit;
    bool packed;
    Ints materialIds;
    // Vertices after the split: 11 when the whole soup shares one split, 13 when each face has a
    // split to itself and shares no vertex with its neighbours.
    std::uint64_t pointCount;
    Ints indices;
    // Each row is index count, first index, topology and material. {9, 12, 2, 2} is nine indices
    // from position 12 on, right behind the twelve of the row before it.
    std::vector<Submesh> submeshes;
  };
  // The faces have 4, 5 and 4 corners, so their fans give 6, 9 and 6 indices. Materials 1, 2, 1
  // bring faces 0 and 2 together: 12 indices, then 9. Reversed winding keeps a triangle's first
  // corner and swaps the other two, 0 1 2 to 0 2 1. Split unit 8 counts corners, not merged
  // vertices: faces 0 and 1 need just 7 vertices, but their 4 + 5 = 9 corners exceed 8, so they
  // part. The packed group with ids 5 and 6 reports 6, from face 2.
  const std::vector<Case> cases{
      {"materials",
       kTangents,
       -1,
       false,
       {1, 2, 1},
       11,
       {0, 1, 2, 0, 2, 3, 7, 8, 9, 7, 9, 10, 1, 4, 5, 1, 5, 6, 1, 6, 2},
       {{12, 0, 2, 1}, {9, 12, 2, 2}}},
      {"reversed winding",
       kTangents | kFlipFaces,
       -1,
       false,
       {1, 2, 1},
       11,
       {0, 2, 1, 0, 3, 2, 7, 9, 8, 7, 10, 9, 1, 5, 4, 1, 6, 5, 1, 2, 6},
       {{12, 0, 2, 1}, {9, 12, 2, 2}}},
      {"packed ids",
       kTangents,
       -1,
       true,
       {packed15, packed25, packed16},
       11,
       {0, 1, 2, 0, 2, 3, 7, 8, 9, 7, 9, 10, 1, 4, 5, 1, 5, 6, 1, 6, 2},
       {{12, 0, 2, 6}, {9, 12, 2, 5}}},
      {"split unit 8",
       kTangents | kSplitUnit,
       8,
       false,
       {1, 2, 1},
       13,
       {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 1, 2, 0, 2, 3},
       {{6, 0, 2, 1}, {9, 6, 2, 2}, {6, 15, 2, 1}}},
      {"no material ids",
       0,
       -1,
       false,
       {},
       11,
       {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 6, 1, 6, 2, 7, 8, 9, 7, 9, 10},
       {{21, 0, 2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = soupMesh();
    mesh->refine_settings.flags = c.flags;
    mesh->refine_settings.split_unit = c.splitUnit;
    if (c.packed) mesh->mesh_flags |= ms::Mesh::kPackedMaterialIds;
    mesh->material_ids.assign(c.materialIds.data(), c.materialIds.size());
    // Constructed before refine() so that it catches what refine() reports; valid input has to
    // stay silent.
    DebugCapture capture;
    mesh->refine();
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_EQ(mesh->points.size(), c.pointCount);
    EXPECT_EQ(toVector(mesh->indices), c.indices);
    EXPECT_EQ(submeshesOf(*mesh), c.submeshes);
    EXPECT_EQ(mesh->normals.size(), c.pointCount);
    EXPECT_EQ(mesh->m_uv[0].size(), c.pointCount);
    // Tangents appear only on request: the last case leaves bit 12 unset and expects an empty
    // array.
    EXPECT_EQ(mesh->tangents.size(), (c.flags & kTangents) ? c.pointCount : 0u);
    // Once the faces are triangles described by submeshes, counts and material ids have been used
    // up. Leaving them would describe polygons that the new index list no longer holds.
    EXPECT_TRUE(mesh->counts.empty());
    EXPECT_TRUE(mesh->material_ids.empty());
    EXPECT_EQ(mesh->refine_settings.flags, 1u);
    EXPECT_NE(mesh->mesh_flags & ms::Mesh::kHasSubmeshes, 0u);
    expectSendable(*mesh);
  }
}

TEST(MeshRefine, SplitPathGathersEachAttributeFromItsSourceCorner) {
  auto mesh = soupMesh();
  mesh->refine();
  // New-to-old points 0 1 2 3 4 5 6 2 3 7 6; vertices 7-10 come from face 2.
  const std::vector<mu::float3> points = toVector(mesh->points);
  // Vertex 7 is point 2 a second time. Face 2 meets that point with normal (0, 1, 0) where faces 0
  // and 1 have (0, 0, 1), so one vertex cannot serve both.
  EXPECT_TRUE(same(points[7], {1, 1, 0}));
  EXPECT_TRUE(same(points[9], {0, 1, -1}));
  EXPECT_TRUE(same(points[10], {2, 2, 0}));
  EXPECT_TRUE(same(mesh->normals[6], {0, 0, 1}));
  EXPECT_TRUE(same(mesh->normals[7], {0, 1, 0}));
  // Vertex 5 was made from corner 6 and vertex 8 from corner 10. Gathering uvs by vertex number or
  // by point number would read other corners' values.
  EXPECT_EQ(mesh->m_uv[0][5].x, 2.0f);
  EXPECT_EQ(mesh->m_uv[0][5].y, 1.0f);
  EXPECT_EQ(mesh->m_uv[0][8].y, 0.0f);
}

TEST(MeshRefine, SplitPathGathersPointArraysRunsAndFrames) {
  auto mesh = soupMesh();
  // The x of each velocity is its point's index, so after refining, the x values spell out the
  // new-to-old point map.
  for (int i = 0; i < 8; ++i) mesh->velocities.push_back({float(i), 0, 0});
  // Variable influences: bone 0 weighs every point, bone 1 point 2 only.
  mesh->refine_settings.max_bone_influence = 255;
  for (int b = 0; b < 2; ++b) {
    auto bone = ms::BoneData::create();
    // Both bones weigh point 2 equally at 1, which makes it the one point whose run holds two
    // influences.
    for (int i = 0; i < 8; ++i) bone->weights.push_back(b == 0 || i == 2 ? 1.0f : 0.0f);
    mesh->bones.push_back(bone);
  }
  // Two frames, the heavier first: per-point deltas, and per-corner normal deltas that agree
  // where the mesh's normals and uvs do (the corner's point, plus 0.5 on face 2).
  auto shape = ms::BlendShapeData::create();
  // The frames go in as 1.0 then 0.5 and are expected back in ascending weight, so the checks
  // below look for the 0.5 frame at index 0.
  for (const float weight : {1.0f, 0.5f}) {
    auto frame = ms::BlendShapeFrameData::create();
    frame->weight = weight;
    for (int i = 0; i < 8; ++i) frame->points.push_back({float(i), weight, 0});
    // Corners 9 to 12 belong to face 2, after the 4 and 5 corners of the first two faces. The
    // added 0.5 marks them: point 2 gives 2 on faces 0 and 1, but 2.5 on face 2.
    for (int c = 0; c < 13; ++c)
      frame->normals.push_back({mesh->indices[c] + (c >= 9 ? 0.5f : 0.0f), weight, 0});
    shape->frames.push_back(frame);
  }
  mesh->blend_shapes.push_back(shape);
  mesh->refine();

  const std::vector<float> newToOld{0, 1, 2, 3, 4, 5, 6, 2, 3, 7, 6};
  // Gathered by source corner. Entries 7 to 10 would read 2, 3, 7, 6 if the normal deltas were
  // looked up by point, as the point deltas are.
  const std::vector<float> cornerDeltas{0, 1, 2, 3, 4, 5, 6, 2.5f, 3.5f, 7.5f, 6.5f};
  const auto xs = [](const mu::AlignedArray<mu::float3>& a) {
    std::vector<float> x;
    for (const mu::float3& v : a) x.push_back(v.x);
    return x;
  };
  EXPECT_EQ(xs(mesh->velocities), newToOld);
  // Point 2 became vertices 2 and 7, so both carry a run of two. Nine runs of one and two of two
  // add up to the total of 13, and each offset is the sum of the counts before it.
  EXPECT_EQ(toVector(mesh->influence_counts),
            (std::vector<std::uint8_t>{1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1}));
  EXPECT_EQ(toVector(mesh->influence_offsets), (Ints{0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12}));
  EXPECT_EQ(mesh->influence_total, 13u);
  // Vertex 7's run starts at offset 8. The two weights are equal, so the bones may come in either
  // order; their sum, 0 + 1, holds for both.
  EXPECT_EQ(mesh->influences[8].bone + mesh->influences[9].bone, 1);  // point 2's run again
  const auto& frames = mesh->blend_shapes[0]->frames;
  EXPECT_EQ(frames[0]->weight, 0.5f);
  EXPECT_EQ(frames[1]->weight, 1.0f);
  EXPECT_EQ(xs(frames[0]->points), newToOld);
  EXPECT_EQ(xs(frames[0]->normals), cornerDeltas);
}

TEST(MeshRefine, SmoothNormalsOfATriangleListWithoutCounts) {
  auto mesh = zv::test::triangleMesh();
  // With counts empty, the indices are read as a plain triangle list, three per face, and the
  // normals step has to accept that form as well.
  mesh->counts.resizeDiscard(0);
  mesh->refine_settings.flags = kNoSplit | kSmoothNormals;
  mesh->refine();
  ASSERT_EQ(mesh->normals.size(), 3u);
  for (const mu::float3& n : mesh->normals) EXPECT_NEAR(n.z, 1.0f, 1e-6f);
}

TEST(MeshRefine, NoSplitPathKeepsFacesAndDropsPerCornerAttributes) {
  auto mesh = soupMesh();
  // Tangents are asked for although neither of their inputs survives. The soup's normals and uv0
  // hold 13 per-corner values, which cannot stand beside 8 shared points on this path, so both are
  // dropped.
  mesh->refine_settings.flags = kNoSplit | kTangents;
  DebugCapture capture;
  mesh->refine();
  EXPECT_EQ(capture.texts(),
            (std::vector<std::string>{kWarning + "invalid attribute (normals)\n",
                                      kWarning + "invalid attribute (m_uv[i])\n"}));
  EXPECT_EQ(toVector(mesh->counts), (Ints{4, 5, 4}));
  EXPECT_EQ(mesh->indices.size(), 13u);
  EXPECT_TRUE(mesh->normals.empty());
  // Without normals and uv0 there is nothing to make tangents from; they are skipped, and the two
  // warnings above are the whole report.
  EXPECT_TRUE(mesh->tangents.empty());
  EXPECT_TRUE(mesh->submeshes.empty());
  EXPECT_EQ(mesh->refine_settings.flags, 1u);
}

TEST(MeshRefine, PointsWithoutFacesOrAttributesRefineWithoutWarnings) {
  for (const std::uint32_t flags : {kNoSplit, 0u}) {
    auto mesh = ms::Mesh::create();
    setArray<mu::float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}});
    mesh->refine_settings.flags = flags;
    DebugCapture capture;
    mesh->refine();
    EXPECT_TRUE(capture.texts().empty());
    // The split path builds its vertices from face corners, so points without faces leave none.
    // The no-split path keeps the points as they are.
    EXPECT_EQ(mesh->points.size(), flags ? 2u : 0u);
  }
}

TEST(MeshRefine, NoSplitPathDropsDoubledNormalsAndTangentsEvenOfThePointCount) {
  // One triangle over six points, doubled: six corners, whose normals and tangents are per corner.
  auto mesh = zv::test::triangleMesh();
  setArray<mu::float3>(mesh->points,
                       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}});
  // Doubling turns these six per-point values into 3 + 3 per-corner ones, and six is also the
  // point count. Size alone would let them pass as per point and pair them with the wrong points,
  // so the step has to remember that they are per corner.
  setRepeated(mesh->normals, 6, mu::float3{0, 0, 1});
  setRepeated(mesh->tangents, 6, mu::float4{1, 0, 0, 1});
  mesh->refine_settings.flags = kNoSplit | (1u << 20);
  DebugCapture capture;
  mesh->refine();
  EXPECT_EQ(capture.texts(),
            (std::vector<std::string>{kWarning + "invalid attribute (normals)\n",
                                      kWarning + "invalid attribute (tangents)\n"}));
  EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 2, 1, 0}));
  EXPECT_TRUE(mesh->normals.empty());
  EXPECT_TRUE(mesh->tangents.empty());
}

TEST(MeshRefine, NoSplitPathWithSmoothNormalsAndPointUvsGetsTangents) {
  auto mesh = soupMesh();
  // Eight uvs, one per point, replace the soup's 13 per-corner ones, so uv0 survives the no-split
  // path and tangents can be made.
  setArray<mu::float2>(mesh->m_uv[0],
                       {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {3, 1}, {2, 2}, {0, 2}});
  mesh->refine_settings.flags = kNoSplit | kTangents | kSmoothNormals;
  DebugCapture capture;
  mesh->refine();
  // The soup's 13 normals cause no warning here, because the smooth ones replace them with one per
  // point.
  EXPECT_TRUE(capture.texts().empty());
  EXPECT_EQ(mesh->normals.size(), 8u);
  EXPECT_EQ(mesh->tangents.size(), 8u);
  expectSendable(*mesh);
}

TEST(MeshRefine, BrokenInputIsRepairedWithWarnings) {
  struct Case {
    const char* name;
    std::function<void(ms::Mesh&)> breakIt;
    std::vector<std::string> warnings;
    // 0 where the faces are dropped, since no corner is left to make a vertex from; 11 where a
    // single attribute is dropped and the faces stay.
    std::uint64_t pointsAfter;
  };
  const std::string faces = "; faces dropped\n";
  // Dropping the faces has consequences: with no corners left, the 13 normals and 13 uvs match
  // neither corners nor the 8 points, so each fault in the faces brings two attribute warnings
  // after its own. A bad attribute is dropped alone. Without the normals the soup still gives 11
  // vertices, because the per-corner uvs keep the same corners apart.
  const std::vector<Case> cases{
      {"index past the points",
       [](ms::Mesh& m) { m.indices[5] = 99; },
       {kWarning + "invalid index 99 (8 points)" + faces,
        kWarning + "invalid attribute (normals)\n", kWarning + "invalid attribute (m_uv[i])\n"},
       0},
      {"negative index",
       [](ms::Mesh& m) { m.indices[0] = -1; },
       {kWarning + "invalid index -1 (8 points)" + faces,
        kWarning + "invalid attribute (normals)\n", kWarning + "invalid attribute (m_uv[i])\n"},
       0},
      {"index at the point count",
       [](ms::Mesh& m) { m.indices[12] = 8; },
       {kWarning + "invalid index 8 (8 points)" + faces, kWarning + "invalid attribute (normals)\n",
        kWarning + "invalid attribute (m_uv[i])\n"},
       0},
      {"counts past the indices",
       [](ms::Mesh& m) {
         // 4 + 5 + 5 is 14, one more than the 13 indices: the last face would read past their end.
         setArray<std::int32_t>(m.counts, {4, 5, 5});
       },
       {kWarning + "invalid counts (not adding up to the 13 indices)" + faces,
        kWarning + "invalid attribute (normals)\n", kWarning + "invalid attribute (m_uv[i])\n"},
       0},
      {"counts short of the indices",
       [](ms::Mesh& m) {
         // 4 + 5 + 3 is 12, which leaves the last index without a face.
         setArray<std::int32_t>(m.counts, {4, 5, 3});
       },
       {kWarning + "invalid counts (not adding up to the 13 indices)" + faces,
        kWarning + "invalid attribute (normals)\n", kWarning + "invalid attribute (m_uv[i])\n"},
       0},
      // The positive counts add up: only the sign gives it away.
      {"negative count",
       [](ms::Mesh& m) {
         setArray<std::int32_t>(m.counts, {4, -1, 9});
       },
       {kWarning + "invalid counts (not adding up to the 13 indices)" + faces,
        kWarning + "invalid attribute (normals)\n", kWarning + "invalid attribute (m_uv[i])\n"},
       0},
      {"short normals",
       [](ms::Mesh& m) { m.normals.resize(12); },
       {kWarning + "invalid attribute (normals)\n"},
       11},
      {"short uv1",
       [](ms::Mesh& m) {
         // One uv matches neither the 8 points nor the 13 corners, so there is no reading under
         // which it could be kept.
         setArray<mu::float2>(m.m_uv[1], {{0, 0}});
       },
       {kWarning + "invalid attribute (m_uv[i])\n"},
       11},
      {"material ids short",
       [](ms::Mesh& m) {
         // Material ids go by face, and two ids cannot cover three faces. The faces themselves are
         // kept.
         setArray<std::int32_t>(m.material_ids, {1, 2});
       },
       {kWarning + "invalid attribute (material_ids)\n"},
       11},
      {"short velocities",
       [](ms::Mesh& m) { m.velocities.resize(3); },
       {kWarning + "invalid attribute (velocities)\n"},
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = soupMesh();
    c.breakIt(*mesh);
    DebugCapture capture;
    mesh->refine();
    EXPECT_EQ(capture.texts(), c.warnings);
    EXPECT_EQ(mesh->points.size(), c.pointsAfter);
    // Repair has to leave a mesh that can be sent, whatever was dropped on the way.
    expectSendable(*mesh);
  }
}

TEST(MeshRefine, NonFiniteNormalsAndTangentsAreReplaced) {
  // Point 3 is used by no face: its smooth normal and its tangent normalise a zero sum.
  auto mesh = zv::test::triangleMesh();
  setArray<mu::float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}});
  setArray<mu::float2>(mesh->m_uv[0], {{0, 0}, {1, 0}, {0, 1}, {0, 0}});
  mesh->refine_settings.flags = kNoSplit | kSmoothNormals | kTangents;
  mesh->refine();
  ASSERT_EQ(mesh->normals.size(), 4u);
  EXPECT_NEAR(mesh->normals[0].z, 1.0f, 1e-6f);
  // The replacement is a fixed +y, unlike the +z of the triangle's own points, so it can be told
  // from a computed normal.
  EXPECT_TRUE(same(mesh->normals[3], {0, 1, 0}));
  ASSERT_EQ(mesh->tangents.size(), 4u);
  // Compared exactly, since the replacement is a constant and not the result of arithmetic.
  const mu::float4 t = mesh->tangents[3];
  EXPECT_TRUE(t.x == 1 && t.y == 0 && t.z == 0 && t.w == 1);
}

TEST(MeshRefine, MoreThanInt32MaxElementsIsRefusedBeforeAnythingIsRead) {
  auto mesh = soupMesh();
  const mu::float3 one{0, 0, 0};
  // 0x80000000 is 2147483648, one past the largest 32-bit signed value. Borrowing claims that size
  // over a single element, so no memory of that size is needed, but any read past the first
  // element would be out of bounds.
  mesh->velocities.borrow(&one, 0x80000000ull);  // never read: only its size is looked at
  mesh->refine_settings.flags = kTangents;
  DebugCapture capture;
  mesh->refine();
  EXPECT_EQ(capture.texts(),
            (std::vector<std::string>{
                kWarning + "more than 2147483647 elements; the mesh is left unrefined\n"}));
  // The request is still there and the points are still 8: the refusal comes before any step has
  // changed the mesh.
  EXPECT_EQ(mesh->refine_settings.flags, kTangents);
  EXPECT_EQ(mesh->points.size(), 8u);
  // `one` is declared after the mesh and so is destroyed before it. Emptying the array here keeps
  // the borrowed size from outliving the value it points to.
  mesh->velocities.resizeDiscard(0);
}

TEST(MeshRefine, LockedMeshIsLeftUntouched) {
  auto mesh = soupMesh();
  mesh->entityFlags |= ms::Entity::kLocked;
  mesh->refine_settings.flags = kTangents;
  // Cleared so that any bit set by refine() would show up in the check below.
  mesh->mesh_flags = 0;
  mesh->refine();
  EXPECT_EQ(mesh->refine_settings.flags, kTangents);
  EXPECT_EQ(mesh->mesh_flags, 0u);
  EXPECT_EQ(mesh->counts.size(), 3u);
}

TEST(MeshRefine, DefaultSettingsSplitAQuad) {
  for (const bool flip : {false, true}) {
    auto mesh = ms::Mesh::create();
    setArray<mu::float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    setArray<std::int32_t>(mesh->counts, {4});
    setArray<std::int32_t>(mesh->indices, {0, 1, 2, 3});
    mesh->refine_settings.flags = flip ? kFlipFaces : 0;
    mesh->refine();
    // The quad is fanned from its first corner. Flipping keeps that corner and swaps the other two
    // in both triangles, so the diagonal 0-2 stays where it is.
    EXPECT_EQ(toVector(mesh->indices), flip ? (Ints{0, 2, 1, 0, 3, 2}) : (Ints{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(submeshesOf(*mesh), (std::vector<Submesh>{{6, 0, 2, 0}}));
    EXPECT_TRUE(mesh->counts.empty());
    EXPECT_EQ(mesh->refine_settings.flags, 1u);
    EXPECT_NE(mesh->mesh_flags & ms::Mesh::kHasRefineSettings, 0u);
  }
}

TEST(MeshRefine, UnsupportedBoneInfluenceDropsTheBones) {
  auto mesh = zv::test::triangleMesh();
  mesh->root_bone_path = "/root";
  for (int b = 0; b < 2; ++b) mesh->bones.push_back(ms::BoneData::create());
  // 3 is neither the fixed layout of 4 nor the variable one of 255. The bones are dropped along
  // with the root bone path, which would otherwise name the root of a skeleton that is gone.
  mesh->refine_settings.max_bone_influence = 3;
  mesh->refine_settings.flags = kNoSplit;
  DebugCapture capture;
  mesh->refine();
  EXPECT_EQ(capture.texts(), (std::vector<std::string>{kWarning + "max_bone_influence is 3\n"}));
  EXPECT_TRUE(mesh->bones.empty());
  EXPECT_TRUE(mesh->root_bone_path.empty());
}

// One point weighted 0.5, 0.3, 0.2, 0.1 and 0.4 by five bones, a second point by none; the bones
// hold no weight for a third point at all.
std::shared_ptr<ms::Mesh> weightedMesh() {
  auto mesh = ms::Mesh::create();
  setArray<mu::float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // The weights add up to 1.5 and are not in order, so the tests can see both the sorting by
  // weight and the division by the sum.
  for (const float w : {0.5f, 0.3f, 0.2f, 0.1f, 0.4f}) {
    auto bone = ms::BoneData::create();
    // Two weights for three points: a point past the end of a bone's array has to count as weight
    // 0, not be read.
    setArray<float>(bone->weights, {w, 0});
    mesh->bones.push_back(bone);
  }
  return mesh;
}

TEST(MeshRefine, FourInfluencesKeepTheHeaviestNormalised) {
  auto mesh = weightedMesh();
  mesh->buildInfluences4();
  ASSERT_EQ(mesh->skin_weights4.size(), 3u);
  const ms::SkinWeights4& s = mesh->skin_weights4[0];
  // Bones in order of falling weight: 0.5, 0.4, 0.3, 0.2. Bone 3, with 0.1, finds no slot.
  EXPECT_EQ(std::vector<std::int32_t>(s.bone, s.bone + 4), (Ints{0, 4, 1, 2}));
  // The divisor is the sum of the four kept weights, 1.4, and not the full 1.5; otherwise the kept
  // weights would add up to less than 1.
  EXPECT_FLOAT_EQ(s.weight[0], 0.5f / 1.4f);
  EXPECT_FLOAT_EQ(s.weight[1], 0.4f / 1.4f);
  EXPECT_FLOAT_EQ(s.weight[3], 0.2f / 1.4f);
  for (int p = 1; p < 3; ++p) {
    // Points without influence keep plain zeros. Dividing by their zero sum would give NaN.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mesh->skin_weights4[p].weight[k], 0.0f);
  }
}

TEST(MeshRefine, VariableInfluencesAreRunsSortedByWeight) {
  auto mesh = weightedMesh();
  mesh->buildInfluencesVariable();
  EXPECT_EQ(toVector(mesh->influence_counts), (std::vector<std::uint8_t>{5, 0, 0}));
  // A point without influences still has an offset, the place where its empty run would start;
  // point 2 therefore repeats the 5 of point 1.
  EXPECT_EQ(toVector(mesh->influence_offsets), (Ints{0, 5, 5}));
  ASSERT_EQ(mesh->influences.size(), 5u);
  const Ints bones{0, 4, 1, 2, 3};
  const float weights[] = {0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(mesh->influences[k].bone, bones[k]);
    // All five influences are kept here, so the divisor is the full sum of 1.5.
    EXPECT_FLOAT_EQ(mesh->influences[k].weight, weights[k] / 1.5f);
  }
}

TEST(MeshRefine, MirrorCopiesOffPlanePointsAndReversesTheCopy) {
  auto mesh = zv::test::triangleMesh();
  setArray<mu::float3>(mesh->points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  mesh->refine_settings.flags = kNoSplit | kMirrorX;
  mesh->refine();
  EXPECT_EQ(toVector(mesh->counts), (Ints{3, 3}));
  // Point 0 lies on the plane x = 0 and is shared by both halves; points 1 and 2 get copies 3 and
  // 4. The copied face runs backwards, 2 1 0 becoming 4 3 0, because a reflection turns the
  // winding round and the face would otherwise point inwards.
  EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 4, 3, 0}));
  ASSERT_EQ(mesh->points.size(), 5u);
  EXPECT_TRUE(same(mesh->points[3], {-1, 0, 0}));
  EXPECT_TRUE(same(mesh->points[4], {-1, 1, 0}));
}

TEST(MeshRefine, MirrorInABasisReflectsAcrossTheBasisPlane) {
  // The basis moves x = 1 to x = 0, so the copies are reflected across x = 1.
  auto mesh = zv::test::triangleMesh();
  setArray<mu::float3>(mesh->points, {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}});
  mesh->refine_settings.flags = kNoSplit | kMirrorX | ms::MeshRefineSettings::kMirrorBasisBit;
  // Element 12 is the x translation, as vectors are multiplied from the left. Point 0 at x = 2
  // goes to 1 in the basis, is reflected to -1 and comes back as 0.
  mesh->refine_settings.mirror_basis[12] = -1;
  mesh->refine();
  ASSERT_EQ(mesh->points.size(), 6u);
  EXPECT_TRUE(same(mesh->points[0], {2, 0, 0}));
  EXPECT_TRUE(same(mesh->points[3], {0, 0, 0}));
  EXPECT_TRUE(same(mesh->points[4], {-1, 0, 0}));
  EXPECT_TRUE(same(mesh->points[5], {0, 1, 0}));
}

TEST(MeshRefine, TwoMirrorsGiveFourCopies) {
  auto mesh = zv::test::triangleMesh();
  setArray<mu::float3>(mesh->points, {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}});
  mesh->refine_settings.flags = kNoSplit | kMirrorX | kMirrorY;
  mesh->refine();
  EXPECT_EQ(mesh->points.size(), 12u);
  EXPECT_EQ(toVector(mesh->counts), (Ints{3, 3, 3, 3}));
  // The second mirror works on the result of the first: 3 points become 6, then 12. Point 9 is the
  // copy of point 3, which is itself the copy of point 0, so both x and y are negated.
  EXPECT_TRUE(same(mesh->points[9], {-1, -1, 0}));
}

TEST(MeshRefine, BakeTransformIgnoresNearIdentity) {
  for (const float shift : {0.00005f, 0.001f}) {
    auto mesh = zv::test::triangleMesh();
    mesh->refine_settings.flags = kNoSplit | ms::MeshRefineSettings::kBakeTransformBit;
    mesh->refine_settings.bake_transform[12] = shift;
    mesh->refine();
    // A transform within 0.0001 of identity is skipped altogether, so the coordinate stays exactly
    // 1 and does not pick up the tiny shift.
    EXPECT_EQ(mesh->points[1].x, shift > 0.0001f ? 1.0f + shift : 1.0f);
  }
}

TEST(MeshRefine, DoubleSidedAppendsReversedTrianglesWithNegatedNormals) {
  auto mesh = ms::Mesh::create();
  // Six points, five corners: the normals are per corner.
  setArray<mu::float3>(mesh->points,
                       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  setArray<std::int32_t>(mesh->counts, {3, 2});
  setArray<std::int32_t>(mesh->indices, {0, 1, 2, 3, 4});
  setArray<std::int32_t>(mesh->material_ids, {7, 8});
  setArray<mu::float3>(mesh->normals, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}});
  setArray<mu::float2>(mesh->m_uv[2], {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}});
  mesh->makeDoubleSided();
  expectNearAll(mesh->m_uv[2], {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {2, 2}, {1, 2}, {0, 2}});
  // Only the triangle gets a back face. The two-corner face has no side to double, so the counts
  // grow by a single 3.
  EXPECT_EQ(toVector(mesh->counts), (Ints{3, 2, 3}));
  // The back face reuses points 2, 1, 0; no points are added. Per-corner arrays grow by the same
  // three corners in the same reversed order: normals are negated on the way, uvs copied
  // unchanged.
  EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 3, 4, 2, 1, 0}));
  EXPECT_EQ(toVector(mesh->material_ids), (Ints{7, 8, 7}));
  ASSERT_EQ(mesh->normals.size(), 8u);
  EXPECT_TRUE(same(mesh->normals[5], {0, 0, -1}));
  EXPECT_TRUE(same(mesh->normals[6], {0, -1, 0}));
  EXPECT_TRUE(same(mesh->normals[7], {-1, 0, 0}));
}

TEST(MeshRefine, AngleOf180GivesSmoothNormals) {
  auto smooth = soupMesh();
  auto angle = soupMesh();
  smooth->refine_settings.flags = kNoSplit | kSmoothNormals;
  angle->refine_settings.flags = kNoSplit | kAngleNormals;
  // At 180 degrees no edge is sharp enough to part two faces, so the angle step has to give one
  // normal per point, as the smooth step does. Per-corner normals would be dropped on this path,
  // and the sizes would then differ.
  angle->refine_settings.smooth_angle = 180;
  DebugCapture capture;  // the per-corner uvs are dropped with a warning
  smooth->refine();
  angle->refine();
  EXPECT_TRUE(zv::test::sameBytes(smooth->normals, angle->normals));
  EXPECT_EQ(smooth->normals.size(), 8u);
}

TEST(MeshRefine, UvFlipsTouchUv0Only) {
  auto mesh = zv::test::triangleMesh();
  setArray<mu::float2>(mesh->m_uv[0], {{0.25f, 0.75f}, {0, 0}, {0, 0}});
  setArray<mu::float2>(mesh->m_uv[1], {{0.25f, 0.75f}, {0, 0}, {0, 0}});
  // Bits 7 and 8 flip one uv axis each, by c to 1 - c: u goes from 0.25 to 0.75 and v from 0.75 to
  // 0.25.
  mesh->refine_settings.flags = kNoSplit | (1u << 7) | (1u << 8);
  mesh->refine();
  EXPECT_EQ(mesh->m_uv[0][0].x, 0.75f);
  EXPECT_EQ(mesh->m_uv[0][0].y, 0.25f);
  EXPECT_EQ(mesh->m_uv[1][0].x, 0.25f);
}

TEST(MeshRefine, GeneratedNormalsFlipWithBit6XorBit11) {
  // The triangle (0,0,0) (1,0,0) (0,1,0) faces +z; smooth normals on the no-split path, with
  // and without counts, angle normals on the split path.
  struct Case {
    std::uint32_t flipBits;
    float z;
  };
  // The four combinations of the two bits: one bit alone gives -z, both or neither +z.
  const Case cases[] = {
      {0, 1}, {kFlipFaces, -1}, {kFlipNormals, -1}, {kFlipFaces | kFlipNormals, 1}};
  struct Generator {
    std::uint32_t flags;
    bool counts;
  };
  // Each way of making normals has to follow the same rule, since they read the faces differently:
  // from counts, from a bare triangle list, or after the faces have been split.
  for (const Generator generator :
       {Generator{kNoSplit | kSmoothNormals, true}, Generator{kNoSplit | kSmoothNormals, false},
        Generator{kAngleNormals, true}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << generator.flags << " " << generator.counts << " "
                                      << c.flipBits);
      auto mesh = zv::test::triangleMesh();
      if (!generator.counts) mesh->counts.resizeDiscard(0);
      mesh->refine_settings.flags = generator.flags | c.flipBits;
      mesh->refine_settings.smooth_angle = 30;
      mesh->refine();
      expectNearAll(mesh->normals, std::vector<mu::float3>(3, mu::float3{0, 0, c.z}));
    }
  }
}

// A triangle off the plane x = 0, each point with a normal, a tangent, a velocity, a colour and a
// blend-shape delta.
std::shared_ptr<ms::Mesh> offPlaneTriangle(float x0 = 1) {
  auto mesh = zv::test::triangleMesh();
  // Just the first point's x varies. With the default no point lies on x = 0, so a mirror copies
  // all three; a value close to 0 tests the plane's tolerance.
  setArray<mu::float3>(mesh->points, {{x0, 0, 0}, {2, 0, 0}, {1, 1, 0}});
  // Unit length with a non-zero x, so a reflection across x = 0 changes the normal and the change
  // can be seen.
  setRepeated(mesh->normals, 3, mu::float3{0.6f, 0, 0.8f});
  setRepeated(mesh->tangents, 3, mu::float4{1, 0, 0, -1});
  setRepeated(mesh->velocities, 3, mu::float3{1, 2, 3});
  setArray<mu::float4>(mesh->colors, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}});
  auto shape = ms::BlendShapeData::create();
  auto frame = ms::BlendShapeFrameData::create();
  setRepeated(frame->points, 3, mu::float3{1, 1, 1});
  shape->frames.push_back(frame);
  mesh->blend_shapes.push_back(shape);
  return mesh;
}

TEST(MeshRefine, MirrorReflectsPointVectorsAndCopiesTheRest) {
  auto mesh = offPlaneTriangle();
  setArray<std::int32_t>(mesh->material_ids, {6});
  auto bone = ms::BoneData::create();
  setArray<float>(bone->weights, {0.25f, 0.5f, 1});
  mesh->bones.push_back(bone);
  mesh->refine_settings.max_bone_influence = 4;
  mesh->refine_settings.flags = kNoSplit | kMirrorX;
  mesh->refine();
  EXPECT_EQ(toVector(mesh->material_ids), (Ints{6, 6}));
  // Bone weights are per point and have to grow with the points. The skin weights of the six
  // points are built from them, so copies without weights would be left unskinned.
  EXPECT_EQ(toVector(bone->weights), (std::vector<float>{0.25f, 0.5f, 1, 0.25f, 0.5f, 1}));
  EXPECT_EQ(mesh->skin_weights4.size(), 6u);
  const mu::float3 n{0.6f, 0, 0.8f}, nr{-0.6f, 0, 0.8f};
  // The copy keeps its uvs, so its tangents turn the other way round its normals: w negated.
  const mu::float4 t{1, 0, 0, -1}, tr{-1, 0, 0, 1};
  const mu::float3 v{1, 2, 3}, vr{-1, 2, 3};
  expectNearAll(mesh->points,
                {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-2, 0, 0}, {-1, 1, 0}});
  expectNearAll(mesh->normals, {n, n, n, nr, nr, nr});
  expectNearAll(mesh->tangents, {t, t, t, tr, tr, tr});
  expectNearAll(mesh->velocities, {v, v, v, vr, vr, vr});
  expectNearAll(
      mesh->colors,
      {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}});
  const mu::float3 d{1, 1, 1}, dr{-1, 1, 1};
  // Deltas are directions, so their x is reflected like a velocity's; colours and weights are
  // copied as they are.
  expectNearAll(mesh->blend_shapes[0]->frames[0]->points, {d, d, d, dr, dr, dr});
}

TEST(MeshRefine, MirrorAppendsPerCornerValuesReversedAndReflectsVectorsOnly) {
  // Three corners over four points (point 3 unused): the arrays of three are per corner.
  auto mesh = zv::test::triangleMesh();
  setArray<mu::float3>(mesh->points, {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 5, 0}});
  setArray<mu::float3>(mesh->normals, {{1, 0, 0}, {0, 1, 0}, {0.6f, 0, 0.8f}});
  setArray<mu::float4>(mesh->tangents, {{1, 0, 0, 1}, {0, 1, 0, 1}, {0.8f, 0, 0.6f, -1}});
  setArray<mu::float2>(mesh->m_uv[1], {{0, 0}, {1, 0}, {2, 0}});
  mesh->mirror({1, 0, 0}, 0);
  // Point 3 lies on the plane and gets no copy, so the copies of points 0 to 2 are numbered 4 to
  // 6, after the four originals.
  EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 6, 5, 4}));
  // The new corners run backwards along with the new face: corner 3 takes the reflected value of
  // corner 2, and corner 5 that of corner 0. Appending them in forward order would give each
  // corner its neighbour's normal.
  expectNearAll(mesh->normals,
                {{1, 0, 0}, {0, 1, 0}, {0.6f, 0, 0.8f}, {-0.6f, 0, 0.8f}, {0, 1, 0}, {-1, 0, 0}});
  expectNearAll(mesh->tangents, {{1, 0, 0, 1},
                                 {0, 1, 0, 1},
                                 {0.8f, 0, 0.6f, -1},
                                 {-0.8f, 0, 0.6f, 1},
                                 {0, 1, 0, -1},
                                 {-1, 0, 0, -1}});
  expectNearAll(mesh->m_uv[1], {{0, 0}, {1, 0}, {2, 0}, {2, 0}, {1, 0}, {0, 0}});
}

TEST(MeshRefine, MirrorPlaneHoldsPointsCloserThanATenThousandth) {
  struct Case {
    float x0;
    std::uint64_t points;
  };
  // The distance counts on both sides of the plane. Inside 0.0001 the point is shared and 5 points
  // result; at 0.0002 it already gets a copy, making 6.
  for (const Case& c : {Case{0.00005f, 5}, Case{-0.00009f, 5}, Case{0.0002f, 6}, Case{0.005f, 6}}) {
    SCOPED_TRACE(c.x0);
    auto mesh = offPlaneTriangle(c.x0);
    mesh->refine_settings.flags = kNoSplit | kMirrorX;
    mesh->refine();
    EXPECT_EQ(mesh->points.size(), c.points);
  }
}

TEST(MeshRefine, MirrorInABasisClassifiesAndReflectsInTheBasis) {
  // The basis turns x into y (rows (0 1 0), (-1 0 0), (0 0 1)): its plane x = 0 is the object's
  // y = 0. Points 0 and 1 lie on it; point 2 (1, 1, 0) gets the copy (1, -1, 0), its normal
  // (0, 1, 0) becomes (0, -1, 0) and its velocity (1, 1, 0) becomes (1, -1, 0).
  auto mesh = zv::test::triangleMesh();
  setArray<mu::float3>(mesh->points, {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}});
  setRepeated(mesh->normals, 3, mu::float3{0, 1, 0});
  setRepeated(mesh->velocities, 3, mu::float3{1, 1, 0});
  mesh->refine_settings.flags = kNoSplit | kMirrorX | ms::MeshRefineSettings::kMirrorBasisBit;
  mu::float4x4& basis = mesh->refine_settings.mirror_basis;
  basis[0] = 0, basis[1] = 1, basis[4] = -1, basis[5] = 0;
  mesh->refine();
  // Point 2 is (-1, 1, 0) in the basis, reflected to (1, 1, 0), and goes back to object space as
  // (1, -1, 0).
  expectNearAll(mesh->points, {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, -1, 0}});
  EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 3, 1, 0}));
  expectNearAll(mesh->normals, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, -1, 0}});
  expectNearAll(mesh->velocities, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
}

TEST(MeshRefine, BakeTransformTurnsAndNormalisesNormals) {
  // A quarter turn about z with scale 2: (1, 0, 0) goes to (0, 2, 0), (0, 1, 0) to (-2, 0, 0).
  auto mesh = zv::test::triangleMesh();
  setRepeated(mesh->normals, 3, mu::float3{1, 0, 0});
  setRepeated(mesh->velocities, 3, mu::float3{1, 0, 0});
  mesh->refine_settings.flags = kNoSplit | ms::MeshRefineSettings::kBakeTransformBit;
  mu::float4x4& m = mesh->refine_settings.bake_transform;
  m[0] = 0, m[1] = 2, m[4] = -2, m[5] = 0, m[10] = 2;
  mesh->refine();
  expectNearAll(mesh->points, {{0, 0, 0}, {0, 2, 0}, {-2, 0, 0}});
  // Normals lose the scale of 2 and stay at unit length; velocities keep it, since their length is
  // a speed in the mesh's new size.
  expectNearAll(mesh->normals, std::vector<mu::float3>(3, mu::float3{0, 1, 0}));
  expectNearAll(mesh->velocities, std::vector<mu::float3>(3, mu::float3{0, 2, 0}));
}

TEST(MeshRefine, DoubleSidedTurnsPerPointNormalsIntoCornersFacingBack) {
  auto mesh = zv::test::triangleMesh();
  setArray<mu::float3>(mesh->normals, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  setArray<mu::float4>(mesh->tangents, {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 1}});
  setArray<mu::float2>(mesh->m_uv[0], {{0, 0}, {1, 0}, {0, 1}});
  mesh->makeDoubleSided();
  EXPECT_EQ(toVector(mesh->indices), (Ints{0, 1, 2, 2, 1, 0}));
  // The back face needs normals opposite to the front's at the same points, which one value per
  // point cannot hold. The three values therefore become six, the last three negated in reversed
  // corner order.
  expectNearAll(mesh->normals,
                {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}});
  // The tangent directions are negated, but w is kept, unlike in a mirror: with normal and tangent
  // both negated, their cross product is the same, so the bitangent's sign still holds.
  expectNearAll(
      mesh->tangents,
      {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 1}, {0, 0, -1, 1}, {0, -1, 0, -1}, {-1, 0, 0, 1}});
  // The uvs are the same on both sides, so they stay per point and need no second set.
  EXPECT_EQ(mesh->m_uv[0].size(), 3u);
}

}  // namespace
