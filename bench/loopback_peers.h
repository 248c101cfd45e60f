// The peers and references of the data-phase benchmark: a minimal renderer and a 1-byte echo,
// both over 127.0.0.1 on threads of this process, and a plain memcpy.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace zv::bench {

// A renderer that speaks just enough of the raw channel to time the plug-in's side alone: it
// accepts one connection at a time, answers the handshake with 0 and acknowledges each block
// count as soon as it arrives, without ever opening the bulk object. Nagle's delay is off, as
// on the plug-in's socket, unless asked for (a peer the plug-in must not stall on either).
class MinimalPeer {
 public:
  enum class Nagle { Off, On };
  explicit MinimalPeer(Nagle nagle);
  ~MinimalPeer();
  MinimalPeer(const MinimalPeer&) = delete;
  MinimalPeer& operator=(const MinimalPeer&) = delete;

  uint16_t port() const { return port_; }

 private:
  void serve();

  Nagle nagle_;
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
  // The seconds `count` round trips take.
  double time(int count);

 private:
  int client_ = -1;
  std::thread echo_;
};

// A single-thread memcpy of `bytes` between two buffers that are already in memory.
class MemcpyReference {
 public:
  explicit MemcpyReference(size_t bytes) : from_(bytes, 'x'), to_(bytes, 'y') {}
  // The seconds one copy takes.
  double time();

 private:
  std::vector<char> from_, to_;
};

}  // namespace zv::bench
