// The form that carries one legacy analytics event (Universal Analytics Measurement Protocol
// version 1), as the body of an "application/x-www-form-urlencoded" POST. Fields in ascending
// key order, values percent-encoded (form_encoding.h):
//   cid    client id
//   ea     action
//   ec     category
//   el     label   } only when label and value are both non-empty
//   ev     value   }
//   t      "event"
//   tid    tracking id
//   v      "1"
//   z      cache-buster, 0 to 10000
// Example: ("sync", "start") -> "cid=ABC&ea=start&ec=sync&t=event&tid=UA-1-1&v=1&z=4711".
//
// Thread: any.
#pragma once

#include <cstdint>
#include <string>

#include "ua_event_queue.h"

namespace Zv {

std::string uaEventForm(const UAEvent& event, const std::string& clientId, const std::string& trackingId,
                        std::uint32_t cacheBuster);

}  // namespace Zv
