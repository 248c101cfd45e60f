/*
 * Builds the address and timeouts of the scene server from built-in defaults and one environment
 * variable, whose text passes through a strict parser first.
 */
#include "transport/server_settings.h"

#include <charconv>
#include <cstdlib>

namespace ms {

std::optional<ServerAddress> parseServerAddress(std::string_view text) {
  // The last colon splits the text, so "a:b:80" gives host "a:b" and port 80.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view digits = text.substr(colon + 1);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // from_chars stops at the first character that is no digit, so "80x" is refused by the end
  // check; 70000 fits an unsigned and is refused by the range.
  if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
    return std::nullopt;
  return ServerAddress{std::string(text.substr(0, colon)), static_cast<std::uint16_t>(port)};
}

ServerSettings defaultServerSettings() {
  ServerSettings settings;
  const char* value = std::getenv(kSceneServerVariable);
  if (value == nullptr) return settings;
  if (const std::optional<ServerAddress> address = parseServerAddress(value)) {
    settings.host = address->host;
    settings.port = address->port;
  }
  return settings;
}

}  // namespace ms
