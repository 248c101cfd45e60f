// The portable body: one element per step. Level 0 runs it, and it is the reference the vector
// bodies are tested against. Built without auto-vectorisation and without contraction into
// fused multiply-adds, so it computes exactly the arithmetic written in kernel_bodies.inl.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "simd/bodies.h"

namespace mu::simd::scalar {
namespace {

#include "simd/lane1.inl"
using Lanes = Lane1;
#include "simd/kernel_bodies.inl"

}  // namespace

const Bodies table = makeBodies<Lanes>();

}  // namespace mu::simd::scalar
