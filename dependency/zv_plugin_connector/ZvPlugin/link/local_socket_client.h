// The raw channel's TCP client: one per process, connecting to the renderer on 127.0.0.1.
//
// The client is closed or open. `connect` opens it; `close`, a failed connect, a failed send and a
// failed receive close it. Sends on a closed client do nothing. A failed connect or send also
// reads the renderer's port again into `rendererLink()` (the renderer may have moved to another
// port), so the next connect uses the port published now.
//
// `connected()` is true after a successful connect or send and false after a close or a failure;
// the sync engine reads it after a run of sends to learn whether they all went out.
//
// A peer that closes the connection never ends this process: sends are made without SIGPIPE and
// fail like any other send.
//
// The instance is created once even when several threads ask at the same time; after that it is
// used from one thread at a time (the host's main thread, or the worker of an export), with no
// lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/wire_encoding.h"

namespace Zv {

class LocalSocketClient {
 public:
  static LocalSocketClient& instance();

  LocalSocketClient(const LocalSocketClient&) = delete;
  LocalSocketClient& operator=(const LocalSocketClient&) = delete;

  // Connects to 127.0.0.1 on `port`, closing any connection still open. On success sets
  // `connected`, turns off Nagle's delay (the channel's small messages wait for replies) and
  // bounds every later send and receive by `acknowledgementTimeout()`. On failure the client is
  // closed, the port is read again, `connected` is cleared, and errno still holds the error of
  // the failed socket call when this returns.
  bool connect(uint16_t port);

  // Closes the connection and clears `connected`; does not read the port.
  void close();

  // 4 bytes little-endian.
  void sendInt(int32_t value);
  // The int32 count of UTF-16 units, then the units (UTF-16LE), in one send, so that the peer
  // gets the whole string at once.
  void sendString(std::u16string_view text);
  // All `size` bytes, in as many system sends as they take. Nothing happens on a closed client or
  // for zero bytes; otherwise success sets `connected` and failure takes the failure path above.
  void sendBytes(const void* data, size_t size);

  // How a receive acknowledges what arrives. Delayed is TCP's usual way: the acknowledgement
  // rides on our next send. AtOnce is for a reply after which we send nothing (the end of an
  // exchange): a peer that sends such replies in several small pieces with Nagle's delay on would
  // otherwise hold back the next piece until our delayed ACK, up to 40 ms later.
  enum class Acknowledge { Delayed, AtOnce };

  // Reads exactly 4 bytes (little-endian) into `value`. False on a closed client, and when the
  // peer closes, the time-out passes or an error occurs; the client is then closed (without
  // reading the port), so later sends are skipped.
  bool receiveInt(int32_t& value, Acknowledge acknowledge = Acknowledge::Delayed);

  bool isOpen() const { return socket_ >= 0; }
  bool connected() const { return connected_; }
  void setConnected(bool connected) { connected_ = connected; }

 private:
  LocalSocketClient() = default;
  ~LocalSocketClient();  // the process's end closes a connection still open
  void fail();

  int socket_ = -1;
  bool connected_ = false;
};

// The byte sink of the raw channel: each write is one `sendBytes` of the process's client.
class SocketSink final : public ByteSink {
 public:
  void write(const void* data, size_t size) override;
};

}  // namespace Zv
