/*
 * Builds, stores and transfers named values whose payload is raw bytes tagged with a type code.
 * The typed setters all pass through one helper, so the code and the payload size change together.
 * Reading takes any type code as it comes, so a consumer must check both type and payload size
 * before interpreting the bytes.
 */
#include "assets/material_property.h"

#include "wire/serialization.h"

#include <cstring>

namespace ms {

namespace {

void setPayload(MaterialProperty& property, MaterialProperty::Type type, const void* bytes,
                std::uint64_t count) {
  property.type = static_cast<std::int32_t>(type);
  // The old contents are dropped before the copy, so `bytes` must not point into this property's
  // own payload.
  property.payload.resizeDiscard(count);
  // A zero count skips memcpy, which allows a null `bytes` for an empty value.
  if (count != 0) std::memcpy(property.payload.data(), bytes, count);
}

}  // namespace

void MaterialProperty::setInt(std::int32_t value) { setPayload(*this, Type::Int, &value, 4); }

void MaterialProperty::setFloat(float value) { setPayload(*this, Type::Float, &value, 4); }

void MaterialProperty::setVector(float x, float y, float z) {
  // The fourth component fills the payload to 16 bytes: setVector(1, 2, 3) stores 1, 2, 3, 0.
  const float xyzw[4] = {x, y, z, 0.0f};
  setPayload(*this, Type::Vector, xyzw, sizeof xyzw);
}

void MaterialProperty::setString(const char* bytes, std::uint64_t count) {
  setPayload(*this, Type::String, bytes, count);
}

void MaterialProperty::serialize(std::ostream& out) const {
  writeString(out, name);
  write(out, type);
  writeByteArray(out, payload);
}

void MaterialProperty::deserialize(std::istream& in) {
  readString(in, name);
  read(in, type);
  readByteArray(in, payload);
}

bool MaterialProperty::equals(const MaterialProperty& other) const {
  return name == other.name && type == other.type && sameBytes(payload, other.payload);
}

void writeMaterialProperties(std::ostream& out, const std::vector<MaterialProperty>& properties) {
  write(out, mu::wireCount(properties.size()));
  for (const MaterialProperty& property : properties) property.serialize(out);
}

void readMaterialProperties(std::istream& in, std::vector<MaterialProperty>& properties) {
  // Records are read into the list's elements in place, and `deserialize` overwrites all three
  // fields, so nothing from earlier contents remains.
  readEach(
      in, properties,
      [](std::istream& stream, MaterialProperty& property) { property.deserialize(stream); },
      MaterialProperty::kMinWireBytes);
}

}  // namespace ms
