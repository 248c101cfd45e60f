/*
 * Both wide conversions out of the host rest on toUtf8String, so its empty result on a length
 * mismatch reaches them too.
 */
#include "host_text.h"

#include <vector>

#include "util/string_utils.h"

namespace Zv {

std::string toUtf8String(const cinema::String& text) {
  const int32_t length = text.GetCStringLen();
  // One byte more than the announced length, for the terminator; the returned text leaves it out.
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  const int32_t copied = text.GetCString(buffer.data(), length + 1);
  return copied == length ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
}

std::u16string toWide(const cinema::String& text) { return utf8ToWide(toUtf8String(text)); }

cinema::String fromWide(std::u16string_view text) {
  cinema::String result;
  result.SetCString(toUtf8(text).c_str());
  return result;
}

std::u16string filenameToWide(const cinema::Filename& name) { return toWide(name.GetString()); }

}  // namespace Zv
