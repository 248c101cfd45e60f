/*
 * Gets a new GUID from COM and copies it field by field; any result but S_OK yields an empty
 * optional.
 */
#include <objbase.h>

#include "guid.h"

namespace zv::os {

std::optional<Guid> createGuid() {
  GUID made;
  if (CoCreateGuid(&made) != S_OK) return std::nullopt;
  Guid guid;
  guid.data1 = made.Data1;
  guid.data2 = made.Data2;
  guid.data3 = made.Data3;
  for (size_t i = 0; i < guid.data4.size(); ++i) guid.data4[i] = made.Data4[i];
  return guid;
}

}  // namespace zv::os
