#include "conversion/object_ids.h"

#include "string_utils.h"

namespace Zv {

std::u16string objectId(uint64_t guid) { return toHex16(guid); }

uint64_t originAwareKey(const cinema::HostObject& object) {
  if (object.origin()) return reinterpret_cast<uintptr_t>(&object);
  return object.guid();
}

std::u16string originAwareId(const cinema::HostObject& object) { return toHex16(originAwareKey(object)); }

}  // namespace Zv
