/*
 * Builds the JSON of one GA4 event from copies of its texts, so the EventParams keeps its blanks
 * and can be serialised again with the same result.
 */
#include "event_params.h"

#include <algorithm>

namespace Zv {
namespace {

std::string withUnderscores(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '_');
  return text;
}

}  // namespace

nlohmann::json EventParams::to_json() const {
  nlohmann::json fields = nlohmann::json::object();
  fields["engagement_time_msec"] = 1;
  if (params) {
    for (const auto& [key, value] : *params) fields[key] = withUnderscores(value);
  }
  return {{"name", withUnderscores(name)}, {"params", std::move(fields)}};
}

}  // namespace Zv
