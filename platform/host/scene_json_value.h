// A value of a JSON scene file together with where it lies in the file, so every check can name
// the place of a fault: "scene.json: objects[2].children[0].polygons[5][3]: ...". Each accessor
// checks the value's kind (and range) and throws SceneFileError naming the file and the path.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "host_vector.h"
#include "scene_file.h"

namespace cinema::scene_json {

using Json = nlohmann::json;

// A value of the file and where it lies in it. The path is built only for a message, from the
// chain of parents, so a Value must not outlive the one it was taken from.
class Value {
 public:
  Value(const Json& json, const std::string& file) : json_(json), file_(file) {}

  const Json& json() const { return json_; }
  bool isNull() const { return json_.is_null(); }
  // "objects[2].children[0].name"; "top level" for the file's root.
  std::string path() const;
  [[noreturn]] void fail(const std::string& what) const { throw SceneFileError(file_ + ": " + path() + ": " + what); }
  [[noreturn]] void expected(const std::string& what) const { fail("expected " + what + ", not " + found()); }

  // Objects. expectKeys fails unless the value is an object with no keys but `keys`.
  void expectKeys(std::initializer_list<std::string_view> keys) const;
  std::optional<Value> get(std::string_view key) const;
  Value require(std::string_view key) const;
  bool has(std::string_view key) const { return json_.is_object() && json_.contains(key); }

  // Arrays: fails unless the value is an array.
  size_t size() const;
  Value at(size_t index) const { return Value(json_[index], file_, this, {}, index); }
  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (size_t i = 0, n = size(); i < n; ++i) visit(at(i));
  }
  // Objects: visits every member as (key, value).
  template <typename Visit>
  void forEachMember(Visit&& visit) const {
    if (!json_.is_object()) expected("an object");
    for (auto member = json_.begin(); member != json_.end(); ++member) {
      visit(member.key(), Value(*member, file_, this, member.key(), 0));
    }
  }

  std::string text() const;
  bool boolean() const;
  double number() const;
  int64_t integer(int64_t low, int64_t high) const;
  int32_t int32() const { return static_cast<int32_t>(integer(INT32_MIN, INT32_MAX)); }
  Vec3 vector() const;
  std::array<double, 2> pair() const;

 private:
  Value(const Json& json, const std::string& file, const Value* parent, std::optional<std::string_view> key,
        size_t index)
      : json_(json), file_(file), parent_(parent), key_(key), index_(index) {}
  // What the value is, for a message: "an array of 2", "a string", "1.5", "null".
  std::string found() const;

  const Json& json_;
  const std::string& file_;
  const Value* parent_ = nullptr;
  std::optional<std::string_view> key_;  // absent for an array item
  size_t index_ = 0;
};

}  // namespace cinema::scene_json
