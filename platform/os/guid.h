// Globally unique identifiers, laid out as the Windows GUID structure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zv::os {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
};

// A new random (version 4) GUID; empty when the system cannot make one.
std::optional<Guid> createGuid();

}  // namespace zv::os
