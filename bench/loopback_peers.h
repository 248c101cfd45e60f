// The peers and references of the data-phase benchmark, all over 127.0.0.1 on threads of this
// process: a minimal renderer, a 1-byte echo for the round-trip reference, and the memcpy
// reference.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace zv::bench {

// A renderer that speaks just enough of the raw channel to time the plug-in's side alone: it
// accepts one connection at a time, answers the handshake with 0 and acknowledges each block
// count as soon as it arrives, without ever opening the bulk object. Nagle's delay is off, as
// on the plug-in's socket.
class MinimalPeer {
 public:
  MinimalPeer();
  ~MinimalPeer();
  MinimalPeer(const MinimalPeer&) = delete;
  MinimalPeer& operator=(const MinimalPeer&) = delete;

  uint16_t port() const { return port_; }

 private:
  void serve();

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Two connected loopback TCP sockets with Nagle's delay off; a thread echoes every byte back.
class EchoPair {
 public:
  EchoPair();
  ~EchoPair();
  EchoPair(const EchoPair&) = delete;
  EchoPair& operator=(const EchoPair&) = delete;

  // One byte there and back.
  void roundTrip();

 private:
  int client_ = -1;
  std::thread echo_;
};

// The references, each measured once per process (the median of several runs).
double memcpyBytesPerSecond(size_t bytes);  // between two buffers already touched
double loopbackRoundTripSeconds();          // EchoPair::roundTrip

}  // namespace zv::bench
