// The property maps of the analytics API: what the shell, the dialogs and the session's
// statistics hand to `trackEvent`, `initAnalytics` and `sendGaEvent`.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Zv {

// One property value. The alternatives are in the order of the kinds' numbers: 0 text (UTF-8),
// 1 signed 32-bit integer, 2 32-bit float, 3 boolean, 4 list of texts; `index()` is the kind.
using AnalyticsValue = std::variant<std::string, int32_t, float, bool, std::vector<std::string>>;

// Property name (UTF-8) to value.
using AnalyticsProperties = std::unordered_map<std::string, AnalyticsValue>;

// GA4 parameter name to parameter text (both UTF-8).
using GaParams = std::unordered_map<std::string, std::string>;

}  // namespace Zv
