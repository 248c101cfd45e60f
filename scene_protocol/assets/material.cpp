/*
 * Stores a material's index, label, typed properties and named toggles, and moves them to and from
 * the wire in that order after the base header. Properties are serialized by their own record
 * code, toggles by the two local helpers. Property payloads may be views of other storage, so
 * cloning needs an extra step to detach them.
 */
#include "assets/material.h"

#include "memory/object_pool.h"
#include "simd/vector_ops.h"
#include "wire/serialization.h"

#include <string_view>

namespace ms {

namespace {

// Smallest toggle on the wire: empty name, value byte and its padding.
constexpr std::uint64_t kMinToggleBytes = 8;

void writeToggle(std::ostream& out, const MaterialToggle& toggle) {
  // The value takes a full 4-byte word, which keeps the next record aligned to 4.
  const unsigned char bytes[4] = {toggle.value, 0, 0, 0};
  writeString(out, toggle.name);
  mu::writeExact(out, bytes, sizeof bytes);
}

void readToggle(std::istream& in, MaterialToggle& toggle) {
  unsigned char bytes[4];
  readString(in, toggle.name);
  mu::readExact(in, bytes, sizeof bytes);
  // Only the first byte is kept; the three padding bytes are consumed without being checked.
  toggle.value = bytes[0];
}

}  // namespace

std::shared_ptr<Material> Material::create() { return acquire<Material>(); }

void Material::serialize(std::ostream& out) const {
  Asset::serialize(out);
  write(out, index);
  writeString(out, label);
  writeMaterialProperties(out, properties);
  write(out, mu::wireCount(toggles.size()));
  for (const MaterialToggle& toggle : toggles) writeToggle(out, toggle);
}

void Material::deserialize(std::istream& in) {
  Asset::deserialize(in);
  read(in, index);
  readString(in, label);
  readMaterialProperties(in, properties);
  readEach(in, toggles, readToggle, kMinToggleBytes);
}

void Material::clear() {
  Asset::clear();
  index = 0;
  label.clear();
  properties.clear();
  toggles.clear();
}

std::uint64_t Material::checksum() const {
  std::uint64_t sum = static_cast<std::uint32_t>(index);
  // A label under 4 bytes has no whole word to hash and adds nothing. With index 2, label "abc",
  // no properties and two toggles of value 1, the checksum is 4.
  if (label.size() >= 4) sum += mu::bufferHash(label.data(), label.size());
  for (const MaterialProperty& property : properties) sum += bytesHash(property.payload);
  for (const MaterialToggle& toggle : toggles) sum += toggle.value;
  return sum;
}

std::shared_ptr<Asset> Material::clone() const {
  auto copy = create();
  copy->name = name;
  copy->id = id;
  copy->index = index;
  copy->label = label;
  copy->properties = properties;
  // The list copy above shares payload bytes with this material. Without this loop the clone would
  // be valid only as long as the source's payloads.
  for (MaterialProperty& property : copy->properties) property.makeOwned();
  copy->toggles = toggles;
  return copy;
}

bool Material::equals(const Asset& other) const {
  if (!Asset::equals(other)) return false;
  const auto& that = static_cast<const Material&>(other);
  return index == that.index && label == that.label && properties == that.properties &&
         toggles == that.toggles;
}

void Material::setProperty(MaterialProperty&& property) {
  // The new name counts up to its first zero byte.
  std::string_view key = property.name;
  key = key.substr(0, key.find('\0'));
  // Position is kept on replacement because the property list is compared and written in order.
  // `key` points into `property.name`, so it must not be used after the move.
  for (MaterialProperty& existing : properties) {
    if (existing.name == key) {
      existing = std::move(property);
      return;
    }
  }
  properties.push_back(std::move(property));
}

}  // namespace ms
