// One accepted raw-channel connection, read with bounds and time limits.
//
// The peer is not trusted: a read never waits longer than the idle time-out for the next byte,
// never allocates for a count before the bytes behind it arrive, and gives up at once when a stop
// is requested. Writes never raise SIGPIPE. Used by the stand-in's one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "stop_signal.h"

namespace zv::sim {

// The connection failed: the peer closed it inside an item, reset it, or stayed idle too long.
class ConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Connection {
 public:
  // Takes ownership of the connected socket `fd`.
  Connection(int fd, const StopSignal& stop, std::chrono::milliseconds idleTimeout);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Fills `size` bytes. False when the peer closed the connection before the first of them;
  // ConnectionError when it closes after some, fails or idles; StopRequested on a stop.
  bool readOrEnd(void* buffer, size_t size);
  // The same, but the end of the connection is a ConnectionError too.
  void read(void* buffer, size_t size);
  // Whatever has arrived, 1 to `size` bytes, waiting for the first as `read` does; 0 when the peer
  // closed the connection.
  size_t readSome(void* buffer, size_t size);

  // An int32 at a message boundary: empty when the peer closed the connection cleanly there.
  std::optional<int32_t> tryReadInt32();
  int32_t readInt32();
  float readFloat();
  // A wide string as UTF-8. WireError for a negative count or one above `maxWideStringUnits`.
  std::string readText();

  // ConnectionError when the bytes cannot be sent (the peer is gone).
  void writeInt32(int32_t value);
  void writeBytes(const void* data, size_t size);

  // Reads and drops bytes until the peer closes the connection; returns how many there were.
  size_t discardUntilEnd();
  // Closes at once (a scripted hang-up); later reads see the end, later writes fail.
  void close();

  // The largest wide string accepted from a socket: 64 Mi units (128 MiB).
  static constexpr int32_t maxWideStringUnits = 64 << 20;

 private:
  // Waits until the socket is readable; throws on stop or idle time-out.
  void waitReadable();

  int fd_;
  const StopSignal& stop_;
  std::chrono::milliseconds idleTimeout_;
};

}  // namespace zv::sim
