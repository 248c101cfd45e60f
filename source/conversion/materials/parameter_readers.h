// One-line readers of a host node's parameters by id, for materials, shaders and shader-graph
// nodes alike: a colour (a vector), a float, an integer, and a switch (an integer that is not 0).
#pragma once

#include <cstdint>

#include "host_vector.h"

namespace Zv::conversion {

template <typename Node>
cinema::Vec3 colorOf(const Node& node, int32_t id) {
  return node.parameter(id).GetVector();
}

template <typename Node>
double floatOf(const Node& node, int32_t id) {
  return node.parameter(id).GetFloat();
}

template <typename Node>
int32_t intOf(const Node& node, int32_t id) {
  return node.parameter(id).GetInt32();
}

template <typename Node>
bool isOn(const Node& node, int32_t id) {
  return intOf(node, id) != 0;
}

}  // namespace Zv::conversion
