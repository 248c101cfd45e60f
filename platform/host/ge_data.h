// The host's small variant: the value of one parameter, as `GetParameter` hands it out.
//
// A value holds nothing, an int32, a float (double), a host string, a file name, a vector, a
// link, the document's unit-scale data or a time. Reading it as another type gives that type's empty
// value, as the host does (a float read as an integer truncates, an integer read as a float
// widens). A link value is "a record": it may point nowhere; a parameter that holds no link at
// all is "no record". Plain data; any thread may use its own copies.
#pragma once

#include <cstdint>
#include <variant>

#include "host_filename.h"
#include "host_string.h"
#include "host_time.h"
#include "host_vector.h"

namespace cinema {

class HostNode;

enum class GeDataType { Nil, Int32, Float, String, Filename, Vector, Link, UnitScale, Time };

// A link record: the node it points to, or null when it points nowhere.
struct LinkValue {
  HostNode* target = nullptr;
  bool operator==(const LinkValue&) const = default;
};

// Unit codes of UnitScaleData.
enum class DocumentUnit : int32_t {
  Kilometre = 1, Metre = 2, Centimetre = 3, Millimetre = 4, Micrometre = 5, Nanometre = 6,
  Mile = 7, Yard = 8, Foot = 9, Inch = 10,
};

// The document's length unit: `scale` units of `unit` per document unit.
struct UnitScaleData {
  double scale = 1.0;
  int32_t unit = static_cast<int32_t>(DocumentUnit::Centimetre);
  bool operator==(const UnitScaleData&) const = default;
};

class GeData {
 public:
  GeData() = default;
  explicit GeData(int32_t value) : value_(value) {}
  explicit GeData(double value) : value_(value) {}
  explicit GeData(String value) : value_(std::move(value)) {}
  explicit GeData(Filename value) : value_(std::move(value)) {}
  explicit GeData(Vec3 value) : value_(value) {}
  explicit GeData(LinkValue value) : value_(value) {}
  explicit GeData(UnitScaleData value) : value_(value) {}
  explicit GeData(HostTime value) : value_(value) {}

  GeDataType GetType() const { return static_cast<GeDataType>(value_.index()); }
  int32_t GetInt32() const;
  double GetFloat() const;
  String GetString() const { return get<String>(); }
  Filename GetFilename() const { return get<Filename>(); }
  Vec3 GetVector() const { return get<Vec3>(); }
  LinkValue GetLink() const { return get<LinkValue>(); }
  UnitScaleData GetUnitScale() const { return get<UnitScaleData>(); }
  HostTime GetTime() const { return get<HostTime>(); }

  bool operator==(const GeData& other) const = default;

 private:
  template <typename T>
  T get() const {
    const T* held = std::get_if<T>(&value_);
    return held ? *held : T{};
  }

  // The order of the alternatives is the order of GeDataType.
  std::variant<std::monostate, int32_t, double, String, Filename, Vec3, LinkValue, UnitScaleData, HostTime> value_;
};

inline int32_t GeData::GetInt32() const {
  if (const double* real = std::get_if<double>(&value_)) {
    // Truncation toward zero, clamped to the integer's range (NaN reads as 0).
    if (!(*real == *real)) return 0;
    if (*real >= 2147483647.0) return INT32_MAX;
    if (*real <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(*real);
  }
  return get<int32_t>();
}

inline double GeData::GetFloat() const {
  if (const int32_t* whole = std::get_if<int32_t>(&value_)) return *whole;
  return get<double>();
}

}  // namespace cinema
