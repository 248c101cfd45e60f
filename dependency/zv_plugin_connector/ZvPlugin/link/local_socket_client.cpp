#include "link/local_socket_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "util/connector_settings.h"
#include "link/renderer_link.h"
#include "link/renderer_mappings.h"

namespace Zv {
namespace {

timeval toTimeval(std::chrono::milliseconds duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration - seconds);
  return timeval{static_cast<time_t>(seconds.count()), static_cast<suseconds_t>(micros.count())};
}

void configure(int socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const timeval timeout = toTimeval(acknowledgementTimeout());
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Makes the segment that arrives next be acknowledged at once rather than with TCP's delayed ACK.
// Linux leaves this mode by itself as soon as we send again, so it is asked for before every
// receive that needs it.
void acknowledgeAtOnce(int socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

}  // namespace

LocalSocketClient& LocalSocketClient::instance() {
  static LocalSocketClient client;
  return client;
}

LocalSocketClient::~LocalSocketClient() { close(); }

bool LocalSocketClient::connect(uint16_t port) {
  close();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Close-on-exec: the renderer's launcher, started later from this process, must not inherit
  // the channel.
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (socket_ >= 0 && ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    connected_ = true;
    configure(socket_);
    return true;
  }
  // The caller reports this error; the clean-up below must not replace it.
  const int error = errno;
  fail();
  errno = error;
  return false;
}

void LocalSocketClient::close() {
  connected_ = false;
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

void LocalSocketClient::fail() {
  close();
  readPort(rendererLink());
}

void LocalSocketClient::sendInt(int32_t value) { sendBytes(&value, sizeof value); }

void LocalSocketClient::sendString(std::u16string_view text) {
  BufferSink message;
  writeWideString(message, text);
  sendBytes(message.bytes().data(), message.bytes().size());
}

void LocalSocketClient::sendBytes(const void* data, size_t size) {
  if (!isOpen() || size == 0) return;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = ::send(socket_, bytes, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      fail();
      return;
    }
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  connected_ = true;
}

bool LocalSocketClient::receiveInt(int32_t& value, Acknowledge acknowledge) {
  if (!isOpen()) return false;
  char bytes[sizeof value];
  size_t received = 0;
  while (received < sizeof bytes) {
    if (acknowledge == Acknowledge::AtOnce) acknowledgeAtOnce(socket_);
    const ssize_t n = ::recv(socket_, bytes + received, sizeof bytes - received, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close();
      return false;
    }
    received += static_cast<size_t>(n);
  }
  std::memcpy(&value, bytes, sizeof value);
  return true;
}

void SocketSink::write(const void* data, size_t size) { LocalSocketClient::instance().sendBytes(data, size); }

}  // namespace Zv
