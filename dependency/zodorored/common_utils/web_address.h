// Which web addresses the plug-in may hand to the system's URL handler when they come from
// outside (the update service's reply). Only plain web pages are allowed: an address is
// accepted when it starts with "http://" or "https://" (scheme in any letter case), names a
// host right after that, is at most kMaxWebAddressLength bytes long, and contains no control
// characters, spaces or DEL. Anything else (file:, custom schemes, a local program path) is
// refused, so a reply can never make the host open something other than a browser page.
//
// Thread: any.
#pragma once

#include <cstddef>
#include <string_view>

namespace Zv {

inline constexpr std::size_t kMaxWebAddressLength = 2048;

bool isSafeWebAddress(std::string_view address);

}  // namespace Zv
