// The raw channel's listening socket: 127.0.0.1, a port the system picks. Used by the
// stand-in's one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "connection.h"
#include "stop_signal.h"

namespace zv::sim {

class TcpListener {
 public:
  // Listens on 127.0.0.1 at an ephemeral port; empty when no socket can be bound.
  static std::optional<TcpListener> open();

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

  int fd_;
  uint16_t port_;
};

}  // namespace zv::sim
