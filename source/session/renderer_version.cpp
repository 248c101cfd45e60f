/*
 * Reads the installed version text and packs dotted versions into one integer, so that comparing
 * two versions is a plain integer comparison.
 */
#include "session/renderer_version.h"

#include <vector>

#include "sync_connector.h"

namespace Zv {

namespace {

constexpr int64_t kMaxPart = 9999;

int64_t partValue(std::u16string_view part) {
  int64_t value = 0;
  for (const char16_t c : part) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    // Checked after each digit, so value never passes 99999 and a long run of digits cannot
    // overflow.
    if (value > kMaxPart) return kMaxPart;
  }
  return value;
}

}  // namespace

int64_t rendererVersionNumber(std::u16string_view version) {
  int64_t number = 0;
  int64_t weight = 1'000'000'000'000;
  // "2.3" gives 2·10^12 + 3·10^8 = 2000300000000; after a fourth part the weight divides down to 0
  // and ends the loop.
  while (weight > 0 && !version.empty()) {
    const size_t dot = version.find(u'.');
    number += weight * partValue(version.substr(0, dot));
    weight /= 10'000;
    if (dot == std::u16string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return number;
}

std::u16string readInstalledVersion() {
  uint32_t needed = getInstalledVersion(nullptr, 0);
  // The installation may change between the two calls; a few rounds settle it.
  for (int attempt = 0; attempt < 3 && needed > 0; ++attempt) {
    std::vector<char16_t> buffer(needed);
    const uint32_t now = getInstalledVersion(buffer.data(), needed);
    // The returned count includes the terminator, hence the minus one.
    if (now <= needed) return std::u16string(buffer.data(), now > 0 ? now - 1 : 0);
    needed = now;
  }
  return {};
}

}  // namespace Zv
