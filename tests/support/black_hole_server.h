// A TCP port on 127.0.0.1 that takes connections and never answers, for tests that must end
// requests against a peer that hangs.
//
// The socket listens but never accepts (unless told to drop what waits): the kernel completes each
// client's handshake into the backlog, so a client connects, sends its request and then waits for
// a reply that never comes, until its own time-out or abort ends it. A connection stays in the
// backlog after its client has gone.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace zv::test {

class BlackHoleServer {
 public:
  // Throws std::runtime_error when no socket can be opened.
  BlackHoleServer();
  ~BlackHoleServer();
  BlackHoleServer(const BlackHoleServer&) = delete;
  BlackHoleServer& operator=(const BlackHoleServer&) = delete;

  int port() const { return port_; }
  // The connections completed and waiting to be accepted, that is, the clients now hanging.
  size_t waitingConnections() const;
  // True when at least `count` clients are hanging, waiting up to `timeout` for them.
  bool waitForConnections(size_t count, std::chrono::milliseconds timeout) const;
  // Closes the connections waiting so far, so that a server shared by several tests counts from
  // zero again for the next one (their clients see the connection end).
  void dropWaiting();
  // "http://127.0.0.1:PORT" followed by `pathAndQuery`.
  std::string url(const std::string& pathAndQuery = "") const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace zv::test
