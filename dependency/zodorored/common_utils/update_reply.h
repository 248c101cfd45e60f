// Reading the update service's reply, which is untrusted input. The body of an HTTP 200 reply
// must be a JSON object of this shape (other keys are ignored):
//   {"code": 0, "data": {"canUpgrade": true, "latestVersion": "3.1.0.0001",
//                        "address": "https://...", "updateLogUrl": "https://..."}}
// "code" must mean 0: boolean false, an integer 0, or a finite number x with -1 < x < 1 (a
// fractional code counts as its value truncated toward zero). "data" must be an object and
// "canUpgrade" a boolean. Without those the reply is ignored.
// The optional texts are checked, and replaced when missing or unacceptable: "latestVersion"
// by "unknown" unless it is a string of 1 to kMaxVersionLength bytes without control
// characters; "address" and "updateLogUrl" by the default pages unless they are strings that
// isSafeWebAddress accepts.
// A body longer than kMaxReplyBytes, or nested deeper than kMaxReplyDepth, is ignored.
//
// Thread: any; the function keeps no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Zv {

inline constexpr std::size_t kMaxReplyBytes = 64 * 1024;
inline constexpr std::size_t kMaxReplyDepth = 32;
inline constexpr std::size_t kMaxVersionLength = 64;

struct UpdatePages {
  std::string download{};      // used when "address" is missing or unacceptable
  std::string releaseNotes{};  // used when "updateLogUrl" is missing or unacceptable
};

struct UpdateReply {
  bool canUpgrade = false;
  std::string latestVersion{};  // "unknown" when the reply has none that can be shown
  std::string address{};        // download page
  std::string updateLogUrl{};   // release-notes page

  bool operator==(const UpdateReply&) const = default;
};

// The reply's meaning, or nothing when the body must be ignored. Never throws.
std::optional<UpdateReply> parseUpdateReply(std::string_view body, const UpdatePages& defaults);

}  // namespace Zv
