// A material of the document: a node with a type id, a name and parameters. The conversion keys
// materials by identity and keeps its own data in them (setUniqueData).
#pragma once

#include "host_node.h"

namespace cinema {

inline constexpr int32_t materialStandard = 5703;

class HostMaterial : public HostNode {
 public:
  explicit HostMaterial(String name, int32_t type = materialStandard, uint64_t guid = 0)
      : HostNode(type, std::move(name), guid) {}

  // The host's comparison of two materials. The stand-in holds a material equal only to itself.
  bool compare(const HostMaterial& other) const { return this == &other; }
};

}  // namespace cinema
