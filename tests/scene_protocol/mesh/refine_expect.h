// Small readers and comparisons of the refinement tests: arrays as vectors, submesh records as
// plain tuples, vectors compared within a tolerance.
#pragma once

#include "mesh/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zv::test {

template <class T>
std::vector<T> toVector(const mu::AlignedArray<T>& a) {
  return {a.cbegin(), a.cend()};
}

// `array` holds n copies of `value`.
template <class T>
void setRepeated(mu::AlignedArray<T>& array, std::size_t n, const T& value) {
  array.resizeDiscard(n);
  std::fill_n(array.data(), n, value);
}

struct Submesh {
  std::int32_t count, first, topology, material;
  bool operator==(const Submesh&) const = default;
};

inline std::vector<Submesh> submeshesOf(const ms::Mesh& m) {
  std::vector<Submesh> out;
  for (const ms::SubmeshRecord& s : m.submeshes)
    out.push_back({s.index_count, s.first_index, s.topology, s.material_id});
  return out;
}

inline bool same(const mu::float3& a, const mu::float3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline void expectNear(const mu::float2& a, const mu::float2& e, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, e.x, tolerance);
  EXPECT_NEAR(a.y, e.y, tolerance);
}

inline void expectNear(const mu::float3& a, const mu::float3& e, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, e.x, tolerance);
  EXPECT_NEAR(a.y, e.y, tolerance);
  EXPECT_NEAR(a.z, e.z, tolerance);
}

inline void expectNear(const mu::float4& a, const mu::float4& e, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, e.x, tolerance);
  EXPECT_NEAR(a.y, e.y, tolerance);
  EXPECT_NEAR(a.z, e.z, tolerance);
  EXPECT_NEAR(a.w, e.w, tolerance);
}

// Every element of `a` near the one of `expected` at the same place; the sizes equal.
template <class T>
void expectNearAll(const mu::AlignedArray<T>& a, const std::vector<T>& expected,
                   float tolerance = 1e-5f) {
  ASSERT_EQ(a.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    expectNear(a[i], expected[i], tolerance);
  }
}

}  // namespace zv::test
