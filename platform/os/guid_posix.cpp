#include "guid.h"

#include <uuid/uuid.h>

namespace zv::os {

std::optional<Guid> createGuid() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  // The 16 bytes in RFC 4122 order: data1, data2 and data3 big-endian, then data4 as it stands.
  Guid guid;
  guid.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  guid.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (size_t i = 0; i < guid.data4.size(); ++i) guid.data4[i] = bytes[8 + i];
  return guid;
}

}  // namespace zv::os
