#include "black_hole_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace zv::test {

BlackHoleServer::BlackHoleServer() {
  // Non-blocking only for `dropWaiting`, which accepts until the backlog is empty.
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket_ < 0) throw std::runtime_error("black hole server: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // an ephemeral port
  socklen_t length = sizeof(address);
  // A generous backlog: every queued test request must complete its handshake and then hang,
  // not be refused or left waiting for a SYN answer.
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(socket_, 128) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(socket_);
    throw std::runtime_error("black hole server: cannot listen");
  }
  port_ = ntohs(address.sin_port);
}

BlackHoleServer::~BlackHoleServer() { ::close(socket_); }

// For a listening socket Linux reports the length of its accept queue in tcpi_unacked.
size_t BlackHoleServer::waitingConnections() const {
  tcp_info info{};
  socklen_t length = sizeof(info);
  if (::getsockopt(socket_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return info.tcpi_unacked;
}

bool BlackHoleServer::waitForConnections(size_t count, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (waitingConnections() < count) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void BlackHoleServer::dropWaiting() {
  for (int connection; (connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(connection);
}

std::string BlackHoleServer::url(const std::string& pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

}  // namespace zv::test
