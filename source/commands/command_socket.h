// The command server's UDP socket: bound to the loopback address only, so only processes of this
// machine reach it, and able to be woken from another thread while it waits for a datagram.
//
// Closing a socket does not end a receive blocked on it on every system, so `wake` is the one way
// to end a wait: after it, every `receive` returns `Woken` at once.
//
// `open` and the destructor run on the owner's thread; `receive` on one thread at a time (the
// listener); `wake` on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zv {

class CommandSocket {
 public:
  struct Datagram {
    std::string bytes;         // the first 512 bytes at most
    size_t size = 0;           // the datagram's real size, which may exceed what was kept
    std::string senderAddress;  // dotted form
    uint16_t senderPort = 0;
  };

  enum class Receipt { Datagram, Woken, Failed };

  CommandSocket();
  ~CommandSocket();
  CommandSocket(const CommandSocket&) = delete;
  CommandSocket& operator=(const CommandSocket&) = delete;

  // Creates the socket and binds it to 127.0.0.1:`port` (0: a free port the system picks). Console
  // lines "Socket created." and "Bind done", or "Could not create socket : <error>" and
  // "Bind failed with error code : <error> ". False on failure. Called once.
  bool open(uint16_t port);

  // The bound port; 0 before a successful `open`.
  uint16_t port() const { return port_; }

  // Blocks until a datagram arrives (`Datagram`, filled into `datagram`), `wake` was called
  // (`Woken`) or the socket fails (`Failed`, the system error in `lastError()`). Precondition:
  // `open` succeeded.
  Receipt receive(Datagram& datagram);

  int lastError() const { return lastError_; }

  // Ends the current and every later `receive`.
  void wake();

 private:
  int socket_ = -1;
  int wakeEvent_ = -1;
  uint16_t port_ = 0;
  int lastError_ = 0;
};

}  // namespace Zv
