// The raw channel's listening socket: 127.0.0.1, a port the system picks. Used by the
// stand-in's one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <netinet/in.h>

#include "connection.h"
#include "stop_signal.h"

namespace zv::sim {

class TcpListener {
 public:
  using Address = sockaddr_in;

  // Listens on 127.0.0.1 at an ephemeral port; empty when no socket can be bound.
  static std::optional<TcpListener> open();
  // Listens at `host` (an IPv4 address or a name that resolves to one) and `port` (0: ephemeral),
  // reusing an address that a closed listener left in TIME_WAIT; empty when it cannot.
  static std::optional<TcpListener> open(const std::string& host, uint16_t port);

  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&&) = delete;
  TcpListener(const TcpListener&) = delete;
  ~TcpListener();

  uint16_t port() const { return port_; }
  // Waits for the next connection; throws StopRequested on a stop. Its reads wait at most
  // `idleTimeout` for each next byte; its writes go out without Nagle's delay.
  Connection accept(const StopSignal& stop, std::chrono::milliseconds idleTimeout);

 private:
  TcpListener(int fd, uint16_t port) : fd_(fd), port_(port) {}
  static std::optional<TcpListener> open(Address address, bool reuseAddress);

  int fd_;
  uint16_t port_;
};

}  // namespace zv::sim
