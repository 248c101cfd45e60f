/*
 * Copies the string's bytes out, cut to fit: 10 bytes into capacity 4 copy 3, then the NUL.
 */
#include "host_string.h"

#include <algorithm>
#include <cstring>

namespace cinema {

int32_t String::GetCString(char* buffer, int32_t capacity) const {
  if (!buffer || capacity <= 0) return 0;
  const int32_t copied = std::min(GetCStringLen(), capacity - 1);
  std::memcpy(buffer, utf8_.data(), static_cast<size_t>(copied));
  buffer[copied] = '\0';
  return copied;
}

}  // namespace cinema
