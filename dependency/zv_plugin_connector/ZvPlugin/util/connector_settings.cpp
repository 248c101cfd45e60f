/*
 * Supplies three time-outs, each looked up in its environment variable on every call and replaced
 * by a built-in default when the text is unusable.
 */
#include "util/connector_settings.h"

#include <charconv>
#include <string>

#include "os/known_folders.h"

namespace Zv {
namespace {

// A positive whole number of milliseconds from the environment, else the default.
std::chrono::milliseconds millisecondsSetting(const char* name, std::chrono::milliseconds fallback) {
  const std::string text = zv::os::environmentValue(name);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that isn't a digit, so "30s" is refused by the end check.
  // Empty or overflowing text sets `error`; "0" and "-5" parse but aren't positive.
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return fallback;
  return std::chrono::milliseconds(value);
}

}  // namespace

std::chrono::milliseconds rendererReadyTimeout() {
  return millisecondsSetting("ZV_RENDERER_READY_TIMEOUT_MS", std::chrono::minutes(2));
}

std::chrono::milliseconds rendererAttachTimeout() {
  return millisecondsSetting("ZV_RENDERER_ATTACH_TIMEOUT_MS", std::chrono::minutes(2));
}

std::chrono::milliseconds acknowledgementTimeout() {
  return millisecondsSetting("ZV_ACK_TIMEOUT_MS", std::chrono::seconds(30));
}

}  // namespace Zv
