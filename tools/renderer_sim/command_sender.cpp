/*
 * Opens a socket for one datagram to the loopback address and closes it before returning, so no
 * state is kept between commands. The port is read from the environment at call time, and text
 * that is not a port number gives way to the default.
 */
#include "command_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>

#include "os/known_folders.h"

namespace zv::sim {

std::optional<uint16_t> parsePort(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "12552x" stops at the x and gives nothing.
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

uint16_t commandPort() { return parsePort(os::environmentValue("ZV_COMMAND_PORT")).value_or(defaultCommandPort); }

bool sendCommand(std::string_view text, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const ssize_t sent =
      ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  return sent == static_cast<ssize_t>(text.size());
}

}  // namespace zv::sim
