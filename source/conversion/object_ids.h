// The names under which objects reach the renderer: 16 upper-case hexadecimal digits of a
// 64-bit value.
#pragma once

#include <cstdint>
#include <string>

#include "host_object.h"

namespace Zv {

// The object's GUID as 16 hexadecimal digits.
std::u16string objectId(uint64_t guid);

// The 64-bit value behind originAwareId: the object's address when a generator copied it from
// another object (its GUID then repeats the original's), else its GUID.
uint64_t originAwareKey(const cinema::HostObject& object);
std::u16string originAwareId(const cinema::HostObject& object);

// A key that survives a generator rebuilding its cache: for an object inside a cache, derived from
// the generator's own key and the object's place in the cache (which of the generator's two
// caches, then its position among its siblings on every level down from the cache's root); for
// any other object its GUID. Two objects of one cache never share a key.
uint64_t cacheStableKey(const cinema::HostObject& object);

}  // namespace Zv
