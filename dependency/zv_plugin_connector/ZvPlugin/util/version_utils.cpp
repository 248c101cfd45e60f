#include "util/version_utils.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Zv {
namespace {

bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The leading decimal number of a part, as a stream extraction would read it; 0 when the part
// starts with no number. Accumulating in 64 bits and clamping at each digit keeps huge parts
// from overflowing while still ordering them above every number that fits.
int32_t partNumber(std::u16string_view part) {
  size_t i = 0;
  while (i < part.size() && isBlank(part[i])) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == u'+' || part[i] == u'-')) negative = part[i++] == u'-';
  constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; i < part.size() && part[i] >= u'0' && part[i] <= u'9'; ++i) {
    magnitude = std::min(magnitude * 10 + (part[i] - u'0'), limit);
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return static_cast<int32_t>(std::min(magnitude, limit - 1));
}

// Negative, zero or positive by the first of the parts both lists have that differs.
int compareCommonParts(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
  const size_t count = std::min(a.size(), b.size());
  for (size_t i = 0; i < count; ++i) {
    const int32_t x = partNumber(a[i]);
    const int32_t y = partNumber(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

std::vector<std::u16string> splitVersion(std::u16string_view text) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start < text.size()) {
    const size_t dot = std::min(text.find(u'.', start), text.size());
    parts.emplace_back(text.substr(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

int compareVersions(std::u16string_view version, std::u16string_view reference) {
  const auto versionParts = splitVersion(version);
  const auto referenceParts = splitVersion(reference);
  if (const int common = compareCommonParts(versionParts, referenceParts)) return common;
  if (versionParts.size() == referenceParts.size()) return 0;
  return versionParts.size() < referenceParts.size() ? -1 : 1;
}

bool isVersionAtLeast(std::u16string_view version, std::u16string_view reference) {
  return compareCommonParts(splitVersion(version), splitVersion(reference)) >= 0;
}

}  // namespace Zv
