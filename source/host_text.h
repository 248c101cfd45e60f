// Conversions between the host's string and file name types and the connector's text forms.
// They go through the host string's UTF-8 form; bad sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "host_filename.h"
#include "host_string.h"

namespace Zv {

// The host string as UTF-16. Empty when the host copies a different number of bytes than it
// announced.
std::u16string toWide(const cinema::String& text);
std::string toUtf8String(const cinema::String& text);
cinema::String fromWide(std::u16string_view text);
std::u16string filenameToWide(const cinema::Filename& name);

}  // namespace Zv
