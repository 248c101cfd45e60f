// Normals and tangents of indexed triangle meshes at every body: the cases with known answers,
// then a jittered grid in shuffled triangle order against the portable body.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "forced_level.h"
#include "simd/kernels.h"

namespace {

using namespace mu;
using zv::test::ForcedLevel;

struct Mesh {
  std::vector<float3> points;
  std::vector<float2> uv;
  std::vector<float3> normals;
  std::vector<int32_t> indices;
  int32_t triangles() const { return static_cast<int32_t>(indices.size() / 3); }
  int32_t pointCount() const { return static_cast<int32_t>(points.size()); }
};

Mesh unitTriangle() {
  return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}}, {3, float3{0, 0, 1}}, {0, 1, 2}};
}

std::vector<float3> normalsOf(const Mesh& mesh) {
  std::vector<float3> out(mesh.points.size());
  EXPECT_TRUE(simd::triangleNormals(out.data(), mesh.points.data(), mesh.indices.data(), mesh.triangles(),
                                    mesh.pointCount()));
  return out;
}

std::vector<float4> tangentsOf(const Mesh& mesh) {
  std::vector<float4> out(mesh.points.size());
  EXPECT_TRUE(simd::triangleTangents(out.data(), mesh.points.data(), mesh.uv.data(), mesh.normals.data(),
                                     mesh.indices.data(), mesh.triangles(), mesh.pointCount()));
  return out;
}

void expectNear(float3 v, float3 expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

bool allNaN(float3 v) { return std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z); }

using MeshKernels = ForcedLevel;

TEST_P(MeshKernels, CounterClockwiseTriangleFacesPlusZ) {
  for (float3 n : normalsOf(unitTriangle())) expectNear(n, {0, 0, 1});
}

TEST_P(MeshKernels, PointsWithoutTrianglesGetNaNNormals) {
  Mesh mesh = unitTriangle();
  mesh.points.push_back({5, 5, 5});
  EXPECT_TRUE(allNaN(normalsOf(mesh)[3]));
  mesh.indices.clear();
  for (float3 n : normalsOf(mesh)) EXPECT_TRUE(allNaN(n));
}

// Triangle (P0, P1, P2) has the face normal (0, 0, 1), (P1, P0, P3) twice the area and (0, -2, 0):
// the shared points get (0, -2, 1) normalised.
TEST_P(MeshKernels, LargerTrianglesWeighMore) {
  const Mesh mesh = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -2}}, {}, {}, {0, 1, 2, 1, 0, 3}};
  const std::vector<float3> normals = normalsOf(mesh);
  const float s = 1.0f / std::sqrt(5.0f);
  expectNear(normals[0], {0, -2 * s, s});
  expectNear(normals[1], {0, -2 * s, s});
  expectNear(normals[2], {0, 0, 1});
  expectNear(normals[3], {0, -1, 0});
}

TEST_P(MeshKernels, WithoutTrianglesTheTangentComesFromTheNormal) {
  Mesh mesh = unitTriangle();
  mesh.indices.clear();
  for (float4 t : tangentsOf(mesh)) {
    expectNear({t.x, t.y, t.z}, {1, 0, 0});
    EXPECT_EQ(t.w, 1.0f);
  }
}

TEST_P(MeshKernels, WithoutTrianglesTheHandednessComesFromTheSecondSmallestAxis) {
  // Normals (0.8, 0.6, z) and (0.6, 0.8, z), z small: the tangent is z made orthogonal to the
  // normal, the bitangent the second smallest axis (y, then x) added to z, made orthogonal to both:
  // about (-0.6, 0.8, 0) and (0.8, -0.6, 0). cross(normal, tangent) is about (0.6, -0.8, 0) and
  // (0.8, -0.6, 0): handedness -1, then +1, whatever z.
  for (const float z : {0.001f, 0.01f, 0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}) {
    for (const bool xFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << z << (xFirst ? " x > y" : " y > x"));
      Mesh mesh = unitTriangle();
      mesh.indices.clear();
      const float len = std::sqrt(1 + z * z);
      const float3 n = xFirst ? float3{0.8f / len, 0.6f / len, z / len} : float3{0.6f / len, 0.8f / len, z / len};
      mesh.normals.assign(3, n);
      for (float4 t : tangentsOf(mesh)) EXPECT_EQ(t.w, xFirst ? -1.0f : 1.0f);
    }
  }
}

TEST_P(MeshKernels, TangentFollowsUAndMirroredUVFlipsTheHandedness) {
  Mesh mesh = unitTriangle();
  for (float4 t : tangentsOf(mesh)) {
    expectNear({t.x, t.y, t.z}, {1, 0, 0});
    EXPECT_EQ(t.w, 1.0f);
  }
  mesh.uv[1] = {-1, 0};
  for (float4 t : tangentsOf(mesh)) {
    expectNear({t.x, t.y, t.z}, {-1, 0, 0});
    EXPECT_EQ(t.w, -1.0f);
  }
}

// The second triangle (1, 3, 2) has UVs (1, 0), (1, 0), (0, 1): det 0, no weight.
TEST_P(MeshKernels, TriangleWithCollinearUVsContributesNothing) {
  Mesh mesh = unitTriangle();
  const std::vector<float4> alone = tangentsOf(mesh);
  mesh.points.push_back({1, 1, 0});
  mesh.uv.push_back({1, 0});
  mesh.normals.push_back({0, 0, 1});
  mesh.indices.insert(mesh.indices.end(), {1, 3, 2});
  const std::vector<float4> both = tangentsOf(mesh);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    expectNear({both[i].x, both[i].y, both[i].z}, {alone[i].x, alone[i].y, alone[i].z}, 0.0f);
  }
}

TEST_P(MeshKernels, CoincidentCornersGiveNaNTangents) {
  Mesh mesh = unitTriangle();
  mesh.points[2] = mesh.points[1];
  const std::vector<float4> tangents = tangentsOf(mesh);
  for (size_t i : {1, 2}) {
    EXPECT_TRUE(std::isnan(tangents[i].x) && std::isnan(tangents[i].z)) << i;
    EXPECT_EQ(tangents[i].w, -1.0f) << i;
  }
}

// Collinear corners: the edges leaving a corner, each normalised with the estimates, can have a
// dot product that rounds to just above 1 (lengths 0.37 and 14.69 do on the processor this was
// written on). The angle is clamped to 0 there, so the points keep finite tangents.
TEST_P(MeshKernels, CollinearCornersKeepFiniteTangents) {
  Mesh mesh = unitTriangle();
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 120; ++j) {
      mesh.points = {{0, 0, 0}, {0.37f * float(i), 0, 0}, {1.13f * float(j), 0, 0}};
      for (float4 t : tangentsOf(mesh))
        ASSERT_FALSE(std::isnan(t.x) || std::isnan(t.y) || std::isnan(t.z)) << i << ", " << j;
    }
}

// A grid of quads with jittered heights and UVs, its triangles shuffled and its point count not
// a multiple of 16; the last point is unused.
Mesh jitteredGrid(int32_t side) {
  std::mt19937 random(static_cast<uint32_t>(side));
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  Mesh mesh;
  for (int32_t y = 0; y <= side; ++y)
    for (int32_t x = 0; x <= side; ++x) {
      mesh.points.push_back({float(x) + jitter(random), float(y) + jitter(random), jitter(random)});
      mesh.uv.push_back({float(x) / side + jitter(random) * 0.1f, float(y) / side + jitter(random) * 0.1f});
    }
  std::vector<std::array<int32_t, 3>> triangles;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const int32_t p = y * (side + 1) + x;
      triangles.push_back({p, p + 1, p + side + 2});
      triangles.push_back({p, p + side + 2, p + side + 1});
    }
  std::shuffle(triangles.begin(), triangles.end(), random);
  for (const auto& t : triangles) mesh.indices.insert(mesh.indices.end(), t.begin(), t.end());
  mesh.points.push_back({0, 0, 0});
  mesh.uv.push_back({0, 0});
  mesh.normals = normalsOf(mesh);
  mesh.normals.back() = {0, 0, 1};
  return mesh;
}

void expectSameBits(const float* expected, const float* actual, size_t count) {
  for (size_t i = 0; i < count; ++i)
    ASSERT_EQ(std::bit_cast<uint32_t>(expected[i]), std::bit_cast<uint32_t>(actual[i])) << "float " << i;
}

void expectClose(const float* expected, const float* actual, size_t count, float tolerance) {
  for (size_t i = 0; i < count; ++i) {
    if (std::isnan(expected[i])) {
      ASSERT_TRUE(std::isnan(actual[i])) << "float " << i;
    } else {
      ASSERT_NEAR(expected[i], actual[i], tolerance) << "float " << i;
    }
  }
}

TEST_P(MeshKernels, GridMatchesThePortableBodyForEveryBlockSplit) {
  for (int32_t side : {1, 2, 3, 4, 5, 9}) {
    SCOPED_TRACE(testing::Message() << side << " x " << side << " quads");
    Mesh mesh = reference([&] { return jitteredGrid(side); });
    for (int32_t triangles : {0, 1, 3, 5, 7, 17, mesh.triangles()}) {
      if (triangles > mesh.triangles()) continue;
      SCOPED_TRACE(testing::Message() << triangles << " triangles");
      Mesh prefix = mesh;
      prefix.indices.resize(3 * static_cast<size_t>(triangles));
      const auto normals = reference([&] { return normalsOf(prefix); });
      const auto tangents = reference([&] { return tangentsOf(prefix); });
      const auto actualNormals = normalsOf(prefix);
      const auto actualTangents = tangentsOf(prefix);
      const size_t points = prefix.points.size();
      if (exact()) {
        expectSameBits(&normals[0].x, &actualNormals[0].x, 3 * points);
        expectSameBits(&tangents[0].x, &actualTangents[0].x, 4 * points);
      } else {
        expectClose(&normals[0].x, &actualNormals[0].x, 3 * points, 1e-5f);
        expectClose(&tangents[0].x, &actualTangents[0].x, 4 * points, 1e-4f);
      }
    }
  }
}

// The mesh kernels write the point count's elements and nothing after them, at any alignment.
TEST_P(MeshKernels, WriteOnlyThePointsElements) {
  const Mesh mesh = reference([] { return jitteredGrid(3); });
  const size_t points = mesh.points.size();
  std::vector<float> out(1 + 4 * points + 16, -7.0f);
  ASSERT_TRUE(simd::triangleTangents(reinterpret_cast<float4*>(out.data() + 1), mesh.points.data(), mesh.uv.data(),
                                     mesh.normals.data(), mesh.indices.data(), mesh.triangles(), mesh.pointCount()));
  EXPECT_EQ(out[0], -7.0f);
  for (size_t i = 1 + 4 * points; i < out.size(); ++i) ASSERT_EQ(out[i], -7.0f) << i;
  ASSERT_TRUE(simd::triangleNormals(reinterpret_cast<float3*>(out.data() + 1), mesh.points.data(),
                                    mesh.indices.data(), mesh.triangles(), mesh.pointCount()));
  for (size_t i = 1 + 4 * points; i < out.size(); ++i) ASSERT_EQ(out[i], -7.0f) << i;
}

TEST_P(MeshKernels, NegativeCountsAreRefused) {
  float3 untouched{1, 2, 3};
  EXPECT_FALSE(simd::triangleNormals(&untouched, nullptr, nullptr, -1, 1));
  EXPECT_FALSE(simd::triangleTangents(nullptr, nullptr, nullptr, nullptr, nullptr, 0, -1));
  EXPECT_EQ(untouched.x, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Bodies, MeshKernels, testing::ValuesIn(zv::test::bodyLevels), zv::test::levelParamName);

}  // namespace
