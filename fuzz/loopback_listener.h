// A listening TCP socket on 127.0.0.1 at a port the system chooses, made once for a fuzz target's
// whole run; the peer the target plays accepts its connections. Aborts when the socket cannot be
// made: the target could fuzz nothing without it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>

namespace zv::fuzz {

struct LoopbackListener {
  int socket = -1;
  std::uint16_t port = 0;

  LoopbackListener() : socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, 16) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port = ntohs(address.sin_port);
  }
};

}  // namespace zv::fuzz
