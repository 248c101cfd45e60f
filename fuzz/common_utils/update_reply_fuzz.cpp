// Fuzz target for the reader of the update service's reply.
//
// Input: the reply's body. Whatever it holds, the reader must not throw, and an offer it accepts
// must carry only what may be shown and opened: a version of 1 to kMaxVersionLength bytes without
// control characters (or "unknown"), and pages that are either the defaults or safe web addresses.
#include "update_reply.h"
#include "web_address.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const Zv::UpdatePages kPages{.download = "https://default.example/download",
                             .releaseNotes = "https://default.example/notes"};

bool showable(const std::string& version) {
  return !version.empty() && version.size() <= Zv::kMaxVersionLength &&
         std::none_of(version.begin(), version.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte < 0x20 || byte == 0x7F;
         });
}

bool openable(const std::string& page, const std::string& fallback) {
  return page == fallback || Zv::isSafeWebAddress(page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto reply = Zv::parseUpdateReply(body, kPages);  // noexcept in effect: a throw aborts
  if (!reply) return 0;
  if (!showable(reply->latestVersion) || !openable(reply->address, kPages.download) ||
      !openable(reply->updateLogUrl, kPages.releaseNotes)) {
    std::abort();
  }
  return 0;
}
