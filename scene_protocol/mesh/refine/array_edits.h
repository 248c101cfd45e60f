// The array edits the refinement steps share: appending the values of copied points or of
// reversed faces, gathering values through a map, negating directions.
#pragma once

#include "memory/aligned_array.h"
#include "memory/owned_array.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace ms::refine {

template <class T>
std::span<const T> view(const mu::AlignedArray<T>& a) {
  return {a.cdata(), a.size()};
}

// Appends the values of the copied points; returns where the copies start.
template <class T>
std::uint64_t appendCopies(mu::AlignedArray<T>& values, const std::vector<std::int32_t>& copyOf) {
  const std::uint64_t start = values.size();
  values.resize(start + copyOf.size());
  T* v = values.data();
  for (std::size_t k = 0; k < copyOf.size(); ++k) v[start + k] = v[copyOf[k]];
  return start;
}

// Appends a copy of every value.
template <class T>
void appendWhole(mu::AlignedArray<T>& values) {
  const std::uint64_t n = values.size();
  values.resize(2 * n);
  std::copy_n(values.data(), n, values.data() + n);
}

// Appends, for each face of at least `minCorners` corners, its per-corner values in reverse
// corner order; returns where the appended values start.
template <class T>
std::uint64_t appendReversedFaces(mu::AlignedArray<T>& values, std::span<const std::int32_t> faces,
                                  std::int32_t minCorners) {
  const std::uint64_t start = values.size();
  std::uint64_t added = 0;
  for (const std::int32_t c : faces) added += c >= minCorners ? c : 0;
  values.resize(start + added);
  T* v = values.data();
  std::uint64_t o = 0, w = start;
  for (const std::int32_t c : faces) {
    for (std::int32_t j = 0; c >= minCorners && j < c; ++j) v[w++] = v[o + c - 1 - j];
    o += c;
  }
  return start;
}

// values[i] becomes the old values[map[i]], in fresh storage (the map may repeat and reorder).
template <class T>
void gather(mu::AlignedArray<T>& values, const mu::OwnedArray<std::int32_t>& map) {
  mu::AlignedArray<T> gathered;
  gathered.resizeDiscard(map.size());
  T* out = gathered.data();
  const T* in = values.cdata();
  for (std::uint64_t i = 0; i < map.size(); ++i) out[i] = in[map[i]];
  values = std::move(gathered);
}

// Negates x, y and z of the values from `start` on (w of tangents stays).
template <class T>
void negateFrom(mu::AlignedArray<T>& values, std::uint64_t start) {
  T* v = values.data();
  for (std::uint64_t i = start; i < values.size(); ++i) {
    v[i].x = -v[i].x;
    v[i].y = -v[i].y;
    v[i].z = -v[i].z;
  }
}

}  // namespace ms::refine
