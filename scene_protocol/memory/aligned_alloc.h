// 64-byte aligned storage for the scene model's arrays.
//
// `alignedMalloc` rounds the byte count up to a multiple of the alignment, because the platform's
// aligned allocation only takes such sizes: 3 float3 elements (36 bytes) at alignment 64 ask for
// 64 bytes. A request of 0 bytes gives null, which `alignedFree` accepts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mu {

inline constexpr std::size_t kArrayAlignment = 64;  // one cache line, the widest SIMD register

// The byte count actually requested for `bytes` at `alignment` (a power of two): `bytes` rounded
// up to a multiple of it. Throws std::bad_alloc when the rounding would overflow.
std::size_t alignedAllocationSize(std::size_t bytes, std::size_t alignment);

// Storage of at least `bytes` bytes at `alignment`; null for 0 bytes. Throws std::bad_alloc when
// the platform has no memory for it, so callers never write through null.
void* alignedMalloc(std::size_t bytes, std::size_t alignment);

// Returns storage from `alignedMalloc`; null does nothing.
void alignedFree(void* p);

// The byte count of `count` elements of `elementSize` bytes; throws std::bad_alloc on overflow.
std::size_t arrayBytes(std::uint64_t count, std::size_t elementSize);

}  // namespace mu
