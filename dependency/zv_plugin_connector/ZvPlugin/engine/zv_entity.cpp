#include "engine/zv_entity.h"

#include <cassert>
#include <type_traits>

#include "util/string_utils.h"

namespace Zv {
namespace {

constexpr uint64_t fnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t fnvPrime = 1099511628211ull;

size_t elementSize(ZvPropertyType type) {
  switch (type) {
    case ZvPropertyType::Int32:
    case ZvPropertyType::Float:
      return 4;
    case ZvPropertyType::Double:
      return 8;
    case ZvPropertyType::Text:
      return 2;
  }
  return 0;
}

// Types 1 to 3: nothing for no element, a plain number for one, an array for several.
template <typename T>
std::optional<nlohmann::json> numbers(const ZvProperty& property) {
  // Floats are widened to double, which is exact; the JSON text then shows the shortest digits
  // that read back to that double (0.1f prints as 0.10000000149011612).
  using Number = std::conditional_t<std::is_same_v<T, float>, double, T>;
  const uint64_t count = property.count();
  if (count == 0) return std::nullopt;
  if (count == 1) return nlohmann::json(Number(property.valueAt<T>(0)));
  nlohmann::json array = nlohmann::json::array();
  for (uint64_t i = 0; i < count; ++i) array.push_back(Number(property.valueAt<T>(i)));
  return array;
}

}  // namespace

uint64_t ZvProperty::count() const {
  const size_t size = elementSize(type);
  return size == 0 ? 0 : data.size() / size;
}

std::u16string ZvProperty::text() const {
  // Copied unit by unit: the byte vector gives no alignment for char16_t.
  std::u16string units(data.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data.data(), units.size() * 2);
  return units.substr(0, units.find(u'\0'));
}

std::optional<nlohmann::json> ZvProperty::jsonValue() const {
  switch (type) {
    case ZvPropertyType::Int32:
      return numbers<int32_t>(*this);
    case ZvPropertyType::Float:
      return numbers<float>(*this);
    case ZvPropertyType::Double:
      return numbers<double>(*this);
    case ZvPropertyType::Text:
      return nlohmann::json(toUtf8(text()));
  }
  return std::nullopt;
}

uint64_t ZvEntity::keyOf(std::u16string_view name) {
  uint64_t hash = fnvOffsetBasis;
  for (const char16_t unit : name) {
    // Little-endian byte order whatever the machine's, so keys match the renderer's.
    for (const uint8_t byte : {uint8_t(unit & 0xFF), uint8_t(unit >> 8)}) {
      hash ^= byte;
      hash *= fnvPrime;
    }
  }
  return hash;
}

void ZvEntity::setInt(std::u16string_view name, int32_t value) {
  store(name, ZvPropertyType::Int32, &value, sizeof value);
}

void ZvEntity::setFloat(std::u16string_view name, float value) {
  store(name, ZvPropertyType::Float, &value, sizeof value);
}

void ZvEntity::setFloatArray(std::u16string_view name, const float* values, uint64_t count) {
  assert(values || count == 0);
  store(name, ZvPropertyType::Float, values, count * sizeof(float));
}

void ZvEntity::setDoubleArray(std::u16string_view name, const double* values, uint64_t count) {
  assert(values || count == 0);
  store(name, ZvPropertyType::Double, values, count * sizeof(double));
}

void ZvEntity::setString(std::u16string_view name, const char16_t* units, uint64_t count) {
  assert(units || count == 0);
  store(name, ZvPropertyType::Text, units, count * sizeof(char16_t));
}

void ZvEntity::writeMembers(nlohmann::json& object) const {
  assert(object.is_null() || object.is_object());
  for (const auto& [key, property] : properties_) {
    if (auto value = property.jsonValue()) object[toUtf8(property.name)] = std::move(*value);
  }
}

void ZvEntity::store(std::u16string_view name, ZvPropertyType type, const void* bytes, size_t size) {
  auto [it, inserted] = properties_.try_emplace(keyOf(name));
  ZvProperty& property = it->second;
  // On a key already present the first name stays: names meet only through their keys.
  if (inserted) property.name = name;
  property.type = type;
  property.data.resize(size);
  if (size != 0) std::memcpy(property.data.data(), bytes, size);
}

}  // namespace Zv
