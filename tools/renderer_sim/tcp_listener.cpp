#include "tcp_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zv::sim {

namespace {

std::optional<TcpListener::Address> resolve(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

std::optional<TcpListener> TcpListener::open() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return open(address, false);
}

std::optional<TcpListener> TcpListener::open(const std::string& host, uint16_t port) {
  const std::optional<Address> address = resolve(host, port);
  return address ? open(*address, true) : std::nullopt;
}

std::optional<TcpListener> TcpListener::open(Address address, bool reuseAddress) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  const int on = 1;
  if (reuseAddress) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return TcpListener(fd, ntohs(address.sin_port));
}

TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

TcpListener::~TcpListener() {
  if (fd_ >= 0) ::close(fd_);
}

Connection TcpListener::accept(const StopSignal& stop, std::chrono::milliseconds idleTimeout) {
  for (;;) {
    if (stop.requested()) throw StopRequested();
    pollfd entries[2] = {{fd_, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    if (::poll(entries, 2, -1) <= 0 || entries[0].revents == 0) continue;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      // Replies go out at once, like the plug-in's messages: a second small reply held back by
      // Nagle's delay would wait for the plug-in's delayed ACK (the two acks that end a sync).
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return Connection(fd, stop, idleTimeout);
    }
    // A connection reset before it was taken is simply gone; running out of descriptors passes
    // once the current connections are closed, so wait a little instead of spinning.
    if (errno != ECONNABORTED && errno != EINTR && errno != EAGAIN) stop.sleepFor(std::chrono::milliseconds(10));
  }
}

}  // namespace zv::sim
