// Bytes of written scenes and messages, for the golden tests to compare as hexadecimal text.
#pragma once

#include "../wire/hex_text.h"
#include "scene/message.h"
#include "scene/scene.h"

#include <sstream>
#include <string>

namespace zv::test {

inline std::string bytesOf(const ms::Message& message) {
  std::ostringstream out;
  message.serialize(out);
  return out.str();
}

inline std::string bytesOf(ms::Scene& scene) {
  std::ostringstream out;
  scene.serialize(out);
  return out.str();
}

}  // namespace zv::test
