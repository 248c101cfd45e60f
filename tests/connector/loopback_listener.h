// The renderer's end of the raw channel for the connector's tests: a TCP listener on 127.0.0.1 at
// an ephemeral port. Connections complete in the kernel's backlog, so the code under test can
// connect, send and close before the test accepts and reads what arrived.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::test {

// A descriptor closed when the scope ends.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() { reset(); }
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A TCP socket bound to 127.0.0.1 at an ephemeral port; listening when asked. A bound socket that
// does not listen refuses every connection to its port, and keeps the port from other users.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(socket_.get(), 8) != 0) ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot bind a loopback port");
    }
    port_ = ntohs(address.sin_port);
  }

  uint16_t port() const { return port_; }

  // True when a connection waits to be accepted.
  bool hasPendingConnection() const {
    pollfd entry{socket_.get(), POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
  }

  // The next connection; waits up to 10 s (a bound for a broken test, not a speed goal).
  Socket accept() const {
    pollfd entry{socket_.get(), POLLIN, 0};
    if (::poll(&entry, 1, 10000) != 1) throw std::runtime_error("no connection arrived");
    return Socket(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }

  // Accepts the next connection and reads it to its end (the peer's close).
  std::vector<uint8_t> acceptAndReadAll() const {
    Socket connection = accept();
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (ssize_t n; (n = ::recv(connection.get(), buffer, sizeof buffer, 0)) > 0;) {
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }

 private:
  Socket socket_;
  uint16_t port_ = 0;
};

// Little-endian bytes as the raw channel carries them.
inline void appendInt32(std::vector<uint8_t>& bytes, int32_t value) {
  uint8_t raw[4];
  std::memcpy(raw, &value, sizeof raw);
  bytes.insert(bytes.end(), raw, raw + 4);
}

inline void appendWideString(std::vector<uint8_t>& bytes, std::u16string_view text) {
  appendInt32(bytes, static_cast<int32_t>(text.size()));
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
}

}  // namespace zv::test
