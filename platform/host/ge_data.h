// The host's small variant: the value of one parameter, as `GetParameter` hands it out.
//
// A value holds nothing, an int32, a float (double), a host string or a file name. Reading it as
// another type gives that type's empty value, as the host does. Plain data; any thread may use
// its own copies.
#pragma once

#include <cstdint>
#include <variant>

#include "host_filename.h"
#include "host_string.h"

namespace cinema {

enum class GeDataType { Nil, Int32, Float, String, Filename };

class GeData {
 public:
  GeData() = default;
  explicit GeData(int32_t value) : value_(value) {}
  explicit GeData(double value) : value_(value) {}
  explicit GeData(String value) : value_(std::move(value)) {}
  explicit GeData(Filename value) : value_(std::move(value)) {}

  GeDataType GetType() const { return static_cast<GeDataType>(value_.index()); }
  int32_t GetInt32() const { return get<int32_t>(); }
  double GetFloat() const { return get<double>(); }
  String GetString() const { return get<String>(); }
  Filename GetFilename() const { return get<Filename>(); }

  bool operator==(const GeData& other) const = default;

 private:
  template <typename T>
  T get() const {
    const T* held = std::get_if<T>(&value_);
    return held ? *held : T{};
  }

  // The order of the alternatives is the order of GeDataType.
  std::variant<std::monostate, int32_t, double, String, Filename> value_;
};

}  // namespace cinema
