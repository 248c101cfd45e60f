// Turning typed analytics properties into the texts GA4 parameters carry.
//
//   kind            text                                        example
//   text            unchanged                                   "linkstream"
//   integer         decimal, "-" when negative                  -3 -> "-3"
//   float           fixed notation, six decimals, "." always    0.25f -> "0.250000"
//   boolean         "1" or "0"                                  true -> "1"
//   list of texts   compact JSON array of strings               {"x"} -> "[\"x\"]"
//
// The float text never depends on the process's locale (a host may switch LC_NUMERIC to one
// with a decimal comma); it is what printf("%f") gives in the "C" locale.
//
// Thread: any; no state.
#pragma once

#include "analytics_value.h"

namespace Zv {

std::string flattenValue(const AnalyticsValue& value);

GaParams flattenProperties(const AnalyticsProperties& properties);

}  // namespace Zv
