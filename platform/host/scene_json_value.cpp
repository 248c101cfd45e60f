/*
 * Reads one JSON value with its kind checked first; a mismatch throws through expected() or
 * fail(), whose message joins path() and found(). Children from get() and at() point back to the
 * Value they came from. path() follows those links up to the root, so the parents must still be
 * alive when a check fails.
 */
#include "scene_json_value.h"

#include <algorithm>

namespace cinema::scene_json {

std::string Value::path() const {
  if (!parent_) return "top level";
  // The root adds no name of its own, so its direct members start the path: "objects", then
  // "objects[2]", then "objects[2].name".
  std::string path = parent_->parent_ ? parent_->path() : std::string();
  if (!key_) return path + "[" + std::to_string(index_) + "]";
  return path.empty() ? std::string(*key_) : path + "." + std::string(*key_);
}

std::string Value::found() const {
  if (json_.is_array()) return "an array of " + std::to_string(json_.size());
  if (json_.is_object()) return "an object";
  if (json_.is_string()) return "a string";
  return json_.dump();  // a number, true, false or null
}

void Value::expectKeys(std::initializer_list<std::string_view> keys) const {
  if (!json_.is_object()) expected("an object");
  std::string unknown;
  for (const auto& [key, value] : json_.items()) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    unknown += (unknown.empty() ? "\"" : ", \"") + key + "\"";
  }
  if (!unknown.empty()) fail((unknown.find(',') == std::string::npos ? "unknown key " : "unknown keys ") + unknown);
}

std::optional<Value> Value::get(std::string_view key) const {
  if (!json_.is_object()) expected("an object");
  const auto found = json_.find(key);
  if (found == json_.end()) return std::nullopt;
  // The key is viewed in the JSON itself, not in the caller's argument, which may be gone when a
  // message is built. A key that holds null still yields a Value; only an absent key gives
  // nullopt.
  return Value(*found, file_, this, found.key(), 0);
}

Value Value::require(std::string_view key) const {
  std::optional<Value> member = get(key);
  if (!member) fail("missing \"" + std::string(key) + "\"");
  return *member;
}

size_t Value::size() const {
  if (!json_.is_array()) expected("an array");
  return json_.size();
}

std::string Value::text() const {
  if (!json_.is_string()) expected("a string");
  return json_.get<std::string>();
}

bool Value::boolean() const {
  if (!json_.is_boolean()) expected("true or false");
  return json_.get<bool>();
}

// JSON text has no NaN or infinity, and the parser rejects numbers beyond a double's range, so
// every number read here is finite.
double Value::number() const {
  if (!json_.is_number()) expected("a number");
  return json_.get<double>();
}

int64_t Value::integer(int64_t low, int64_t high) const {
  const std::string range = "an integer from " + std::to_string(low) + " to " + std::to_string(high);
  if (!json_.is_number_integer()) expected(range);
  // An unsigned number above INT64_MAX would wrap in the signed read below: 18446744073709551615
  // would become -1 and pass an int32 range.
  if (json_.is_number_unsigned() && json_.get<uint64_t>() > static_cast<uint64_t>(high)) expected(range);
  const int64_t whole = json_.get<int64_t>();
  if (whole < low || whole > high) expected(range);
  return whole;
}

Vec3 Value::vector() const {
  // at() does not check its index, so the length is settled first.
  if (!json_.is_array() || json_.size() != 3) expected("[x, y, z]");
  return {at(0).number(), at(1).number(), at(2).number()};
}

std::array<double, 2> Value::pair() const {
  if (!json_.is_array() || json_.size() != 2) expected("[u, v]");
  return {at(0).number(), at(1).number()};
}

}  // namespace cinema::scene_json
