/*
 * Sizes and obtains aligned storage, turning arithmetic overflow and failed allocation into
 * std::bad_alloc.
 */
#include "memory/aligned_alloc.h"

#include <cassert>
#include <cstdlib>
#include <limits>
#include <new>

namespace mu {

std::size_t alignedAllocationSize(std::size_t bytes, std::size_t alignment) {
  assert(alignment != 0 && (alignment & (alignment - 1)) == 0);
  if (bytes > std::numeric_limits<std::size_t>::max() - (alignment - 1)) throw std::bad_alloc();
  // Adding alignment - 1 and masking the low bits works only for powers of two: 65 at 64 gives
  // 128, while 64 stays 64.
  return (bytes + alignment - 1) & ~(alignment - 1);
}

void* alignedMalloc(std::size_t bytes, std::size_t alignment) {
  // Handled first because a null result further down counts as failure.
  if (bytes == 0) return nullptr;
  void* p = std::aligned_alloc(alignment, alignedAllocationSize(bytes, alignment));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void alignedFree(void* p) { std::free(p); }

std::size_t arrayBytes(std::uint64_t count, std::size_t elementSize) {
  // Tests by division, before the product can wrap; size 0 skips it.
  if (elementSize != 0 && count > std::numeric_limits<std::size_t>::max() / elementSize) {
    throw std::bad_alloc();
  }
  return static_cast<std::size_t>(count) * elementSize;
}

}  // namespace mu
