// The refiner on the small meshes whose results can be written by hand: vertex splitting by
// attribute values, split units, fan triangulation and submeshes by material.
#include "geometry/mesh_refiner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using mu::float3;
using mu::MeshRefiner;
using Ints = std::vector<std::int32_t>;

// Copied into a vector so that EXPECT_EQ compares whole sequences and prints both on a mismatch.
Ints toVector(const mu::OwnedArray<std::int32_t>& a) { return {a.begin(), a.end()}; }

// The inputs live here so the refiner's views stay valid.
struct Input {
  std::vector<float3> points;
  Ints counts;
  Ints indices;
  // One normal per entry of indices, not per point. Left empty, no attribute is registered and
  // corners differ by their point alone.
  std::vector<float3> cornerNormals;
  // Filled by refine when cornerNormals is set: the normal of each new vertex and, in
  // normalSources, the corner that vertex was made from.
  mu::OwnedArray<float3> normalValues;
  mu::OwnedArray<std::int32_t> normalSources;

  Input() = default;
  Input(std::vector<float3> p, Ints c, Ints i)
      : points(std::move(p)), counts(std::move(c)), indices(std::move(i)) {}

  // A splitUnit of 0 sets no limit: the quad of the first test then stays in a single split, with
  // no empty one before it.
  void setUp(MeshRefiner& r, std::int32_t splitUnit = 0) {
    r.splitUnit = splitUnit;
    r.points = points;
    r.counts = counts;
    r.indices = indices;
    if (!cornerNormals.empty()) {
      r.addExpandedAttribute<float3>(cornerNormals, normalValues, normalSources);
    }
  }
  // Runs the stages in the order they build on each other: refine numbers the vertices,
  // triangulate fans the refined faces, and buildSubmeshes groups the result by topology and
  // material.
  void run(MeshRefiner& r, const Ints& materialIds = {}, bool packed = false, bool flip = false,
           std::int32_t splitUnit = 0) {
    setUp(r, splitUnit);
    r.refine();
    r.triangulate(flip);
    r.buildSubmeshes(materialIds, packed);
  }
};

std::vector<float3> unitSquare(float x0 = 0) {
  return {{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0}};
}

TEST(MeshRefiner, OneQuadGivesFourVerticesAndTwoFanTriangles) {
  for (const bool flip : {false, true}) {
    Input in{unitSquare(), {4}, {0, 1, 2, 3}};
    MeshRefiner r;
    in.run(r, {}, false, flip);
    ASSERT_EQ(r.newPoints.size(), 4u);
    EXPECT_EQ(r.newPoints[2].x, 1.0f);
    EXPECT_EQ(r.newPoints[2].y, 1.0f);
    EXPECT_EQ(toVector(r.newIndices), (Ints{0, 1, 2, 3}));
    // The fan starts at the face's first corner, giving 0 1 2 and 0 2 3. Flipping swaps the last
    // two corners of each triangle, so the shared first corner stays in front.
    EXPECT_EQ(toVector(r.triangleIndices),
              flip ? (Ints{0, 2, 1, 0, 3, 2}) : (Ints{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(r.splits.size(), 1u);
    const MeshRefiner::Split& s = r.splits[0];
    EXPECT_EQ(s.vertexCount, 4);
    EXPECT_EQ(s.indexCount, 4);
    EXPECT_EQ(s.faceCount, 1);
    EXPECT_EQ(s.triangleIndexCount, 6);
    EXPECT_EQ(s.submeshCount, 1);
  }
}

// A cube of 8 points and 6 quads whose corner normals are the face normals.
Input cube(bool withNormals) {
  Input in;
  // The bits of i are the coordinates, x lowest: point 5 is binary 101, so (1, 0, 1).
  for (int i = 0; i < 8; ++i)
    in.points.push_back({float(i & 1), float((i >> 1) & 1), float(i >> 2)});
  in.counts = {4, 4, 4, 4, 4, 4};
  // Four indices per face, in the order of faceNormals and wound counterclockwise seen from
  // outside. The first face, 0 2 3 1, has z = 0 and the normal (0, 0, -1).
  in.indices = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
  const float3 faceNormals[6] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                 {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
  for (int f = 0; withNormals && f < 6; ++f)
    in.cornerNormals.insert(in.cornerNormals.end(), 4, faceNormals[f]);
  return in;
}

TEST(MeshRefiner, CubeGetsOneVertexPerDistinctCornerValue) {
  for (const bool withNormals : {false, true}) {
    Input in = cube(withNormals);
    MeshRefiner r;
    in.run(r);
    // Three faces with different normals meet at each point, so 8 points become 24 vertices.
    // Without normals the corners at a point are all alike and share one.
    EXPECT_EQ(r.newPoints.size(), withNormals ? 24u : 8u);
    EXPECT_EQ(r.triangleIndices.size(), 36u);
    if (withNormals) {
      EXPECT_EQ(in.normalValues.size(), 24u);
      EXPECT_EQ(toVector(in.normalSources)[5], 5);  // corner 5 starts a vertex of its own
    }
  }
}

TEST(MeshRefiner, OnlyThePointsMostRecentVertexIsReused) {
  // Point 0 is used by three triangles whose corner values there are A, B, A.
  Input in{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 3, 3}, {0, 1, 2, 0, 2, 1, 0, 1, 2}};
  const float3 a{0, 0, 1}, b{0, 0, -1};
  // Corners 0, 3 and 6 are the ones at point 0, with a, b and a. The other points see only a, so
  // they are never split.
  in.cornerNormals = {a, a, a, b, a, a, a, a, a};
  MeshRefiner r;
  in.run(r);
  // Corner 3 differs from vertex 0 and makes vertex 3. Corner 6 is compared with vertex 3 only, so
  // it makes vertex 4 although vertex 0 has the same normal.
  EXPECT_EQ(toVector(r.newIndices), (Ints{0, 1, 2, 3, 2, 1, 4, 1, 2}));
  EXPECT_EQ(toVector(r.newToOldPoints), (Ints{0, 1, 2, 0, 0}));
  EXPECT_EQ(toVector(in.normalSources), (Ints{0, 1, 2, 3, 6}));
}

TEST(MeshRefiner, UnusedPointsAndEmptyFacesAreDropped) {
  // Point 0 is in no face and the first face has no corners. The remaining points 1, 2, 3 become
  // vertices 0, 1, 2.
  Input in{{{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 3}, {1, 2, 3}};
  MeshRefiner r;
  in.run(r);
  EXPECT_EQ(toVector(r.newToOldPoints), (Ints{1, 2, 3}));
  EXPECT_EQ(toVector(r.newCounts), (Ints{3}));
}

TEST(MeshRefiner, SplitUnitStartsNewSplitsWithLocalIndices) {
  struct Case {
    std::int32_t splitUnit;
    Input input;
    std::vector<std::int32_t> splitVertexCounts;
    // Indices of all splits in one run, each counted from the first vertex of its own split, which
    // is why 0 comes back at the start of the second face.
    Ints submeshIndices;
  };
  std::vector<float3> twoQuads = unitSquare(0);
  for (const float3& p : unitSquare(5)) twoQuads.push_back(p);
  std::vector<Case> cases;
  // The first quad fills the unit of 4 and the second would make 8 vertices, so it opens a new
  // split.
  cases.push_back({4,
                   Input{twoQuads, {4, 4}, {0, 1, 2, 3, 4, 5, 6, 7}},
                   {4, 4},
                   {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3}});
  // A face larger than the unit: the split closed before it is empty.
  cases.push_back({3, Input{unitSquare(), {4}, {0, 1, 2, 3}}, {0, 4}, {0, 1, 2, 0, 2, 3}});
  // A triangle, then a line that no longer fits: the line's indices are local to its split.
  cases.push_back({3,
                   Input{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}}, {3, 2},
                         {0, 1, 2, 3, 4}},
                   {3, 2},
                   {0, 1, 2, 0, 1}});
  // Two quads sharing an edge: the second split copies the shared points.
  cases.push_back({4,
                   Input{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                         {4, 4},
                         {0, 1, 2, 3, 1, 4, 5, 2}},
                   {4, 4},
                   {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.splitUnit);
    MeshRefiner r;
    c.input.run(r, {}, false, false, c.splitUnit);
    std::vector<std::int32_t> vertexCounts;
    for (const MeshRefiner::Split& s : r.splits) vertexCounts.push_back(s.vertexCount);
    EXPECT_EQ(vertexCounts, c.splitVertexCounts);
    EXPECT_EQ(toVector(r.submeshIndices), c.submeshIndices);
    // The last submesh must point to the last split and that split back to it. This holds in all
    // cases because the last split has a single submesh.
    EXPECT_EQ(r.submeshes.back().splitIndex, static_cast<std::int32_t>(r.splits.size()) - 1);
    EXPECT_EQ(r.splits.back().submeshOffset, static_cast<std::int32_t>(r.submeshes.size()) - 1);
  }
}

// The submesh fields these tests compare, with a defaulted equality so that whole lists can be
// checked at once.
struct Group {
  MeshRefiner::Topology topology;
  std::int32_t materialId, indexCount, indexOffset;
  bool operator==(const Group&) const = default;
};

std::vector<Group> groupsOf(const MeshRefiner& r) {
  std::vector<Group> groups;
  for (const MeshRefiner::Submesh& s : r.submeshes) {
    groups.push_back({s.topology, s.materialId, s.indexCount, s.indexOffset});
  }
  return groups;
}

TEST(MeshRefiner, SubmeshesGroupTrianglesByMaterialKey) {
  using T = MeshRefiner::Topology;
  // A packed id has the grouping key in its upper 16 bits and the material in the lower 16: here
  // key 3, material 7.
  const std::int32_t packed37 = (3 << 16) | 7;
  const std::int32_t packed39 = (3 << 16) | 0x109;  // same key, material 265
  struct Case {
    Ints materialIds;
    bool packed;
    std::vector<Group> expected;
    Ints submeshIndices;
  };
  // Groups come in the order their key first appears, not sorted: 5 precedes 2. Negative ids count
  // as 0, so -4 and 0 share a group. Packed, the plain id 2 has key 0, and faces 0 and 2 are
  // gathered ahead of face 1. Unpacked, the whole number is the key, which leaves three groups.
  const std::vector<Case> cases{
      {{5, 5, 2},
       false,
       {{T::Triangles, 5, 6, 0}, {T::Triangles, 2, 3, 6}},
       {0, 1, 2, 0, 2, 1, 0, 1, 2}},
      {{-4, 0, 1},
       false,
       {{T::Triangles, 0, 6, 0}, {T::Triangles, 1, 3, 6}},
       {0, 1, 2, 0, 2, 1, 0, 1, 2}},
      // One key (3); the last face sets the material.
      {{packed37, 2, packed39},
       true,
       {{T::Triangles, 265, 6, 0}, {T::Triangles, 2, 3, 6}},
       {0, 1, 2, 0, 1, 2, 0, 2, 1}},
      {{packed37, 2, packed39},
       false,
       {{T::Triangles, packed37, 3, 0}, {T::Triangles, 2, 3, 3}, {T::Triangles, packed39, 3, 6}},
       {0, 1, 2, 0, 2, 1, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.materialIds[0]);
    Input in{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 3, 3}, {0, 1, 2, 0, 2, 1, 0, 1, 2}};
    MeshRefiner r;
    in.run(r, c.materialIds, c.packed);
    EXPECT_EQ(groupsOf(r), c.expected);
    EXPECT_EQ(toVector(r.submeshIndices), c.submeshIndices);
    EXPECT_EQ(r.splits[0].submeshCount, static_cast<std::int32_t>(c.expected.size()));
  }
}

TEST(MeshRefiner, TrianglesLinesAndPointsEachGetASubmeshInThatOrder) {
  using T = MeshRefiner::Topology;
  for (const bool withIds : {false, true}) {
    Input in{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {1, 3, 2}, {3, 0, 1, 2, 2, 3}};
    MeshRefiner r;
    in.run(r, withIds ? Ints{4, 4, 4} : Ints{});
    // Only triangles take the given material; the line and the point stay at 0 even when their
    // faces have id 4.
    const std::int32_t triangleMaterial = withIds ? 4 : 0;
    EXPECT_EQ(groupsOf(r), (std::vector<Group>{{T::Triangles, triangleMaterial, 3, 0},
                                               {T::Lines, 0, 2, 3},
                                               {T::Points, 0, 1, 5}}));
    EXPECT_EQ(toVector(r.submeshIndices), (Ints{1, 2, 3, 3, 0, 0}));
    EXPECT_EQ(r.submeshes[2].submeshIndex, 2);
  }
}

}  // namespace
