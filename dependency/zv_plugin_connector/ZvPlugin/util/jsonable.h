// A record that can write itself as a JSON value (the animation records of the camera-animation
// message).
#pragma once

#include <nlohmann/json.hpp>

namespace Zv {

class IJsonable {
 public:
  virtual ~IJsonable() = default;
  virtual nlohmann::json toJson() const = 0;

 protected:
  // Records deriving from this are copied and moved by value (key frames live in a vector);
  // protected so that no one slices through the interface.
  IJsonable() = default;
  IJsonable(const IJsonable&) = default;
  IJsonable& operator=(const IJsonable&) = default;
};

}  // namespace Zv
