// Small helpers shared by the entity kinds' readers, writers and comparisons (not part of the
// public model).
#pragma once

#include "memory/aligned_array.h"
#include "simd/vector_ops.h"
#include "wire/serialization.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <vector>

namespace ms::detail {

// Reads a count of records of at least `minRecordBytes` each and makes `list` hold that many,
// calling `readOne(in, record)` for each in turn. Existing records are reused; new ones are
// appended as their bytes arrive, so a count the stream cannot back never allocates ahead.
template <class T, class ReadOne>
void readRecords(std::istream& in, std::vector<T>& list, std::uint64_t minRecordBytes,
                 ReadOne&& readOne) {
  const std::uint32_t count = mu::readCount(in, minRecordBytes);
  if (list.size() > count) list.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i == list.size()) list.emplace_back();
    readOne(in, list[i]);
  }
}

// `flags` with `bit` set or cleared.
inline std::uint32_t withBit(std::uint32_t flags, std::uint32_t bit, bool on) {
  return on ? (flags | bit) : (flags & ~bit);
}

// Same size, and shared storage or the same bytes.
inline bool sameInts(const mu::AlignedArray<std::int32_t>& a,
                     const mu::AlignedArray<std::int32_t>& b) {
  if (a.size() != b.size()) return false;
  if (a.cdata() == b.cdata() || a.empty()) return true;
  return std::memcmp(a.cdata(), b.cdata(), a.size() * sizeof(std::int32_t)) == 0;
}

// Same size and every component within `eps`. The kernels count in uint32: a longer array is
// reported unequal, which only makes change tracking send it.
template <class T, class Kernel>
bool nearEqualWith(const mu::AlignedArray<T>& a, const mu::AlignedArray<T>& b, float eps,
                   Kernel kernel) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  if (a.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  return kernel(a.cdata(), b.cdata(), static_cast<std::uint32_t>(a.size()), eps);
}
inline bool nearEqual(const mu::AlignedArray<mu::float2>& a,
                      const mu::AlignedArray<mu::float2>& b, float eps) {
  return nearEqualWith(a, b, eps, mu::nearEqualFloat2);
}
inline bool nearEqual(const mu::AlignedArray<mu::float3>& a,
                      const mu::AlignedArray<mu::float3>& b, float eps) {
  return nearEqualWith(a, b, eps, mu::nearEqualFloat3);
}
inline bool nearEqual(const mu::AlignedArray<mu::float4>& a,
                      const mu::AlignedArray<mu::float4>& b, float eps) {
  return nearEqualWith(a, b, eps, mu::nearEqualFloat4);
}

// True when some component is a number other than +inf (the "value is set" test).
inline bool anySet(const float* values, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isnan(values[i]) && values[i] != std::numeric_limits<float>::infinity()) return true;
  }
  return false;
}

// Equal within eps; identical values (the +inf of an unset value too) are always equal.
inline bool nearlyEqual(float a, float b, float eps) { return a == b || std::fabs(a - b) < eps; }
inline bool nearAll(const float* a, const float* b, int n, float eps) {
  for (int i = 0; i < n; ++i) {
    if (!nearlyEqual(a[i], b[i], eps)) return false;
  }
  return true;
}

inline std::uint64_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

template <class T>
std::uint64_t hashOf(const T& value) {
  return mu::bufferHash(&value, sizeof value);
}

template <class T>
std::uint64_t hashOf(const mu::AlignedArray<T>& array) {
  return mu::bufferHash(array.cdata(), array.size() * sizeof(T));
}

// The array's last 8 bytes as a little-endian uint64, 0 when it holds fewer than 8 bytes.
template <class T>
std::uint64_t last8(const mu::AlignedArray<T>& array) {
  const std::uint64_t bytes = array.size() * sizeof(T);
  if (bytes < 8) return 0;
  std::uint64_t value;
  std::memcpy(&value, reinterpret_cast<const char*>(array.cdata()) + bytes - 8, sizeof value);
  return value;
}

// Empties an array: owned storage is kept for reuse, a view is let go (so nothing still points
// at a buffer that may be gone when the object is reused).
template <class T>
void emptyArray(mu::AlignedArray<T>& array) {
  if (array.isView()) {
    array.borrow(nullptr, 0);
  } else {
    array.resetSize();
  }
}

}  // namespace ms::detail
