#include "flatten_properties.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace Zv {
namespace {

struct ValueText {
  std::string operator()(const std::string& text) const { return text; }
  std::string operator()(int32_t number) const { return std::to_string(number); }
  // fmt formats without the locale unless asked to ("L"), unlike printf.
  std::string operator()(float number) const { return fmt::format("{:.6f}", number); }
  std::string operator()(bool flag) const { return flag ? "1" : "0"; }
  std::string operator()(const std::vector<std::string>& texts) const {
    // Analytics must not throw: bytes that are not UTF-8 become U+FFFD instead.
    return nlohmann::json(texts).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
};

}  // namespace

std::string flattenValue(const AnalyticsValue& value) { return std::visit(ValueText{}, value); }

GaParams flattenProperties(const AnalyticsProperties& properties) {
  GaParams params;
  params.reserve(properties.size());
  for (const auto& [name, value] : properties) params.emplace(name, flattenValue(value));
  return params;
}

}  // namespace Zv
