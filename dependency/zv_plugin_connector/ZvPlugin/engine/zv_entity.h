// Property bags: the loose data of a scene (scene settings, light entities, camera animations,
// the connector's material records) kept as typed values under wide-string names.
//
// A bag maps the 64-bit FNV-1a hash of a name's UTF-16LE bytes to one `ZvProperty`. Names meet
// only through that key: two names with the same key are one property, and the name stored is
// the one given first. Each property holds a type and its elements as raw bytes in machine order:
//
//   type 1 int32   4 bytes each      setInt(u"Fps", 24)            data = 18 00 00 00
//   type 2 float   4 bytes each      setFloat(u"Fps", 24.5f)       data = 00 00 C4 41
//   type 3 double  8 bytes each      setDoubleArray(u"Fov", d, 5)  data = 40 bytes
//   type 4 UTF-16  2 bytes per unit  setString(u"Name", u"ab", 3)  data = 61 00 62 00 00 00
//
// Thread: a bag has no locks; it belongs to the one thread driving its connector at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace Zv {

enum class ZvPropertyType : int32_t { Int32 = 1, Float = 2, Double = 3, Text = 4 };

// One named value. The type is always the one the last setter wrote.
struct ZvProperty {
  ZvPropertyType type{};
  std::u16string name;
  std::vector<uint8_t> data;

  // The element count: data size / 4 for types 1 and 2, / 8 for type 3, / 2 for type 4, and 0
  // for any other type.
  uint64_t count() const;

  // Element `index` of the data read as T. Precondition: (index + 1) * sizeof(T) <= data.size().
  template <typename T>
  T valueAt(uint64_t index) const {
    T value;
    std::memcpy(&value, data.data() + index * sizeof(T), sizeof(T));
    return value;
  }

  // Type 4: the stored units up to the first zero unit (all of them when there is none).
  std::u16string text() const;

  // The JSON member value every bag writer uses, or nothing when the property writes no member:
  // types 1 to 3 give a plain number for one element, an array for several and nothing for
  // none (floats are widened to double exactly); type 4 gives the UTF-8 form of `text()`; any
  // other type gives nothing.
  std::optional<nlohmann::json> jsonValue() const;
};

// The property bag. Copyable and movable by value; a new bag is empty.
class ZvEntity {
 public:
  using PropertyMap = std::unordered_map<uint64_t, ZvProperty>;

  // 64-bit FNV-1a over the UTF-16LE bytes of `name` (two per unit, no terminator); the empty
  // name keys to the offset basis 14695981039346656037.
  static uint64_t keyOf(std::u16string_view name);

  // Each setter inserts the property when the key of `name` is new, and otherwise overwrites its
  // type and data while keeping the stored name. Arrays take a pointer and an element count;
  // precondition: `values` points at `count` elements (it may be null when `count` is 0).
  void setInt(std::u16string_view name, int32_t value);
  void setFloat(std::u16string_view name, float value);
  void setFloatArray(std::u16string_view name, const float* values, uint64_t count);
  // There is no single-double setter: an 8-byte value is a one-element array.
  void setDoubleArray(std::u16string_view name, const double* values, uint64_t count);
  // Callers pass the text's length plus one, so the stored units end with the terminating zero;
  // a text stored without one is read up to its end.
  void setString(std::u16string_view name, const char16_t* units, uint64_t count);

  // Removes every property; the bag is as new.
  void clear() { properties_.clear(); }

  // Iteration order is unspecified; every JSON writer sorts its members by name.
  const PropertyMap& properties() const { return properties_; }

  // Adds to `object` the member of each property that writes one, named by the UTF-8 form of the
  // property's name. A null `object` becomes an object at its first member and stays null when
  // no property writes one. Precondition: `object` is null or an object.
  void writeMembers(nlohmann::json& object) const;

 private:
  void store(std::u16string_view name, ZvPropertyType type, const void* bytes, size_t size);

  PropertyMap properties_;
};

}  // namespace Zv
