// One GA4 event as the Measurement Protocol carries it inside a request's "events" array:
//   {"name":"P_C4D_start","params":{"engagement_time_msec":1,"env":"GLOBAL"}}
// Blanks (U+0020) in the name and in parameter values become "_" on the wire; parameter names
// are left as they are. "params" always holds "engagement_time_msec" = 1 as a number, unless a
// parameter of that name replaces it with its text. Keys come out sorted (nlohmann's object).
//
// Thread: any; an EventParams is a value.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "analytics_value.h"

namespace Zv {

struct EventParams {
  std::string name;
  std::optional<GaParams> params;  // absent for events sent without parameters

  nlohmann::json to_json() const;
};

}  // namespace Zv
