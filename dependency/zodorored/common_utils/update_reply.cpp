/*
 * Turns an update reply's body into an UpdateReply, or into nothing when a required part is absent
 * or of the wrong kind. The size limit comes first, then parseBounded builds the tree, and
 * parseUpdateReply checks "code", "data" and "canUpgrade" in turn, stopping at the first failure.
 * After that nothing is refused any more: an optional text that fails its check gives way to a
 * default.
 */
#include "update_reply.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "web_address.h"

namespace Zv {
namespace {

using Json = nlohmann::json;

// Parses without exceptions and refuses deep nesting before it is built: the parser itself is
// not recursive, but a deep document would still cost a deep tree for nothing.
std::optional<Json> parseBounded(std::string_view body) {
  bool tooDeep = false;
  const Json::parser_callback_t guard = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The outermost container arrives with depth 0, so with a limit of 32 the 32nd nested level
    // (depth 31) passes and the 33rd (depth 32) sets the flag.
    if (opens && static_cast<std::size_t>(depth) >= kMaxReplyDepth) tooDeep = true;
    return !tooDeep;
  };
  Json value = Json::parse(body.begin(), body.end(), guard, /*allow_exceptions=*/false);
  // A value the callback turns down is dropped without counting as a syntax error, so the flag is
  // tested beside is_discarded(), which reports malformed text.
  if (tooDeep || value.is_discarded()) return std::nullopt;
  return value;
}

// Truncating 1e300 or NaN to an integer is undefined, so "is 0 after truncation" is asked of
// the floating value itself.
bool codeMeansSuccess(const Json& code) {
  if (code.is_boolean()) return !code.get<bool>();
  if (code.is_number_integer()) return code.get<std::int64_t>() == 0;
  if (code.is_number_unsigned()) return code.get<std::uint64_t>() == 0;
  if (code.is_number_float()) {
    const double x = code.get<double>();
    return std::isfinite(x) && x > -1.0 && x < 1.0;
  }
  return false;
}

// The pointer refers into `object` and must not outlive it; null stands for both a missing key and
// a value of another type.
const std::string* stringMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

bool isShowableVersion(const std::string& text) {
  return !text.empty() && text.size() <= kMaxVersionLength &&
         std::none_of(text.begin(), text.end(), [](char ch) {
           // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20; the
           // cast lets UTF-8 text through.
           const auto c = static_cast<unsigned char>(ch);
           return c < 0x20 || c == 0x7F;
         });
}

std::string pageOrDefault(const Json& data, const char* key, const std::string& fallback) {
  const std::string* page = stringMember(data, key);
  return page && isSafeWebAddress(*page) ? *page : fallback;
}

}  // namespace

std::optional<UpdateReply> parseUpdateReply(std::string_view body, const UpdatePages& defaults) {
  if (body.size() > kMaxReplyBytes) return std::nullopt;
  const std::optional<Json> reply = parseBounded(body);
  if (!reply || !reply->is_object()) return std::nullopt;

  const auto code = reply->find("code");
  if (code == reply->end() || !codeMeansSuccess(*code)) return std::nullopt;
  const auto data = reply->find("data");
  if (data == reply->end() || !data->is_object()) return std::nullopt;
  const auto canUpgrade = data->find("canUpgrade");
  if (canUpgrade == data->end() || !canUpgrade->is_boolean()) return std::nullopt;

  UpdateReply result;
  result.canUpgrade = canUpgrade->get<bool>();
  const std::string* version = stringMember(*data, "latestVersion");
  result.latestVersion = version && isShowableVersion(*version) ? *version : "unknown";
  result.address = pageOrDefault(*data, "address", defaults.download);
  result.updateLogUrl = pageOrDefault(*data, "updateLogUrl", defaults.releaseNotes);
  return result;
}

}  // namespace Zv
