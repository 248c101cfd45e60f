// The scene-protocol engine's material ids: one int32 per material name, handed out in the order
// the names are first asked for. "No Material", asked for first by the engine, is 0.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Zv {

class MaterialIds {
 public:
  // The name's id: a name not seen before gets the number of names held so far. An id never
  // changes while the object lives. Any thread.
  std::int32_t id(std::u16string_view name);
  // The name holding `id`, or an empty string for an id never handed out. Any thread.
  std::u16string name(std::int32_t id) const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::u16string, std::int32_t> ids_;
};

}  // namespace Zv
