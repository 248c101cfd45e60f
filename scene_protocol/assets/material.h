// `ms::Material` (asset type 4): one material for the renderer's scene server.
//
//   asset header | int32 index | label: string | uint32 property count, each property record
//   (material_property.h) | uint32 toggle count, each toggle: name string, 1 value byte, 3 zeros
//
//   a material with no properties and no toggles, after the header:
//   00 00 00 00 (index) 00 00 00 00 (label "") 00 00 00 00 00 00 00 00 (two zero counts)
//
// checksum (and hash, the same value), wrapping: index as uint32 + bufferHash(label) + for each
// property bufferHash(payload) + for each toggle its value byte. Names and types do not enter it.
#pragma once

#include "assets/asset.h"
#include "assets/material_property.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ms {

struct MaterialToggle {
  std::string name;
  std::uint8_t value = 0;
  bool operator==(const MaterialToggle&) const = default;
};

class Material : public Asset {
 public:
  Material() = default;

  // A material from the pool with every field at its default. Any thread.
  static std::shared_ptr<Material> create();

  AssetType getAssetType() const override { return AssetType::Material; }
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void clear() override;
  std::uint64_t hash() const override { return checksum(); }
  std::uint64_t checksum() const override;
  std::shared_ptr<Asset> clone() const override;
  bool equals(const Asset& other) const override;

  // Replaces the property of the same name in place (its position kept), else appends. Names are
  // compared up to the new name's first zero byte.
  void setProperty(MaterialProperty&& property);

  std::int32_t index = 0;
  std::string label;
  std::vector<MaterialProperty> properties;
  std::vector<MaterialToggle> toggles;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace ms
