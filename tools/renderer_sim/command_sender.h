// The renderer's commands to the plug-in: one UDP datagram of text to 127.0.0.1, nothing back.
//
//   "StartSync", "StopSync", "SyncLight", "SyncCamera", "SyncScene", "OpenScene:<path>"
//
// Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zv::sim {

inline constexpr uint16_t defaultCommandPort = 12552;

// A port number written in decimal, 1..65535; empty for anything else.
std::optional<uint16_t> parsePort(std::string_view text);

// ZV_COMMAND_PORT when it holds a port number (1..65535), else 12552.
uint16_t commandPort();

// Sends `text` as one datagram, exactly as given (no terminator; an empty text is a zero-length
// datagram). False when it cannot be sent.
bool sendCommand(std::string_view text, uint16_t port = commandPort());

}  // namespace zv::sim
