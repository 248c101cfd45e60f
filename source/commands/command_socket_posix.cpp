#include "commands/command_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>

#include "commands/command_datagram.h"
#include "os/console.h"

namespace Zv {
namespace {

// Errors after which the next receive may well succeed: a signal, a datagram the kernel dropped
// after announcing it, an ICMP report left from an earlier send.
bool isPassing(int error) {
  return error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ECONNREFUSED;
}

std::string dottedAddress(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

CommandSocket::CommandSocket() = default;

CommandSocket::~CommandSocket() {
  if (socket_ >= 0) ::close(socket_);
  if (wakeEvent_ >= 0) ::close(wakeEvent_);
}

bool CommandSocket::open(uint16_t port) {
  assert(socket_ < 0);
  wakeEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0 || wakeEvent_ < 0) {
    zv::os::consoleOut("Could not create socket : " + std::to_string(errno));
    return false;
  }
  zv::os::consoleOut("Socket created.");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    zv::os::consoleOut("Bind failed with error code : " + std::to_string(errno) + " ");
    return false;
  }
  port_ = ntohs(address.sin_port);
  zv::os::consoleOut("Bind done");
  return true;
}

CommandSocket::Receipt CommandSocket::receive(Datagram& datagram) {
  for (;;) {
    pollfd waits[2] = {{socket_, POLLIN, 0}, {wakeEvent_, POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (isPassing(errno)) continue;
      lastError_ = errno;
      return Receipt::Failed;
    }
    // The wake-up wins over waiting datagrams: a stopping server takes no more commands.
    if (waits[1].revents != 0) return Receipt::Woken;
    if (waits[0].revents == 0) continue;

    char buffer[maxCommandDatagramSize];
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    // MSG_TRUNC makes the call return the datagram's real size, so a longer one is told apart from
    // one of exactly 512 bytes instead of being cut silently.
    const ssize_t size = ::recvfrom(socket_, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (size < 0) {
      if (isPassing(errno)) continue;
      lastError_ = errno;
      return Receipt::Failed;
    }
    datagram.size = static_cast<size_t>(size);
    datagram.bytes.assign(buffer, std::min(datagram.size, sizeof buffer));
    datagram.senderAddress = dottedAddress(sender);
    datagram.senderPort = ntohs(sender.sin_port);
    return Receipt::Datagram;
  }
}

void CommandSocket::wake() {
  const uint64_t one = 1;
  // A full counter still leaves the event readable, so a failed write needs no retry.
  [[maybe_unused]] const ssize_t written = ::write(wakeEvent_, &one, sizeof one);
}

}  // namespace Zv
