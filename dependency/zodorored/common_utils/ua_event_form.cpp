#include "ua_event_form.h"

#include <map>

#include "form_encoding.h"

namespace Zv {

std::string uaEventForm(const UAEvent& event, const std::string& clientId, const std::string& trackingId,
                        std::uint32_t cacheBuster) {
  std::map<std::string, std::string> fields = {
      {"v", "1"},     {"tid", trackingId},    {"cid", clientId},
      {"t", "event"}, {"ec", event.category}, {"ea", event.action},
      {"z", std::to_string(cacheBuster)}};
  // A label without its value (or the reverse) means nothing to the collector: both or neither.
  if (!event.label.empty() && !event.value.empty()) {
    fields["el"] = event.label;
    fields["ev"] = event.value;
  }
  return encodeForm(fields);
}

}  // namespace Zv
