// Where the renderer's scene server listens, and how long one exchange with it may take.
//
// The default address is 127.0.0.1:8080. The setting ZV_SCENE_SERVER ("host:port", for example
// "127.0.0.1:18080") moves it, for the plug-in's sender and for the renderer stand-in alike, so
// that tests and parallel runs never meet on the same port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ms {

struct ServerSettings {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8080;
  std::int32_t timeoutMs = 30000;  // each exchange: connect, send and receive
  std::string tag;                 // copied into the sender's begin fences; the client ignores it
};

struct ServerAddress {
  std::string host;
  std::uint16_t port = 0;
};

inline constexpr const char* kSceneServerVariable = "ZV_SCENE_SERVER";

// "host:port" with a non-empty host and a port of 1 to 65535 in decimal; empty otherwise.
std::optional<ServerAddress> parseServerAddress(std::string_view text);

// The defaults, with the address of ZV_SCENE_SERVER when it is set and valid. An invalid value is
// ignored (the caller may check it with `parseServerAddress`).
ServerSettings defaultServerSettings();

}  // namespace ms
