#include "loopback_peers.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zv::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The other end closed the connection (or it failed): the current exchange is over.
struct Closed {};

void noDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A socket listening on 127.0.0.1 at a port the system picks; aborts when there is none.
int listenOnLoopback(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  port = ntohs(address.sin_port);
  return fd;
}

int connectToLoopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  noDelay(fd);
  return fd;
}

void readExact(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::recv(fd, bytes, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Closed{};
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void writeAll(int fd, const void* data, size_t size) {
  if (::send(fd, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) throw Closed{};
}

// The minimal peer's side of a connection. Reads go through a buffer, so that whatever has
// arrived is taken in one receive: the peer costs no more system calls per acknowledgement than
// the echo does per round trip.
class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}

  int32_t readInt() {
    int32_t value;
    take(&value, sizeof value);
    return value;
  }
  void writeInt(int32_t value) { writeAll(fd_, &value, sizeof value); }
  // A wide string: its int32 count of UTF-16 units, then the units, dropped.
  void skipText() {
    for (size_t left = 2 * static_cast<size_t>(readInt()); left > 0;) {
      const size_t slice = std::min(left, sizeof buffer_);
      take(nullptr, slice);
      left -= slice;
    }
  }
  void acknowledgeCount() {
    readInt();
    writeInt(0);
  }

 private:
  // The next `size` bytes (at most the buffer's size) into `out`, or dropped when it is null.
  void take(void* out, size_t size) {
    if (end_ - begin_ < size) {
      std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      while (end_ < size) end_ += receive();
    }
    if (out) std::memcpy(out, buffer_ + begin_, size);
    begin_ += size;
  }
  size_t receive() {
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer_ + end_, sizeof buffer_ - end_, 0);
      if (n > 0) return static_cast<size_t>(n);
      if (n == 0 || errno != EINTR) throw Closed{};
    }
  }

  int fd_;
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
};

// The handshake's command for a data phase that ends with the instance paths.
constexpr int32_t syncWithPaths = 11;

// One model sync as raw_channel.h lays it out; the bulk object is never looked at.
void answerSync(Channel& channel) {
  const int32_t command = channel.readInt();
  channel.skipText();  // the sync name
  channel.writeInt(0);
  channel.readInt();   // the format version
  channel.skipText();  // the header
  channel.acknowledgeCount();  // materials
  channel.acknowledgeCount();  // instances
  const int32_t usedMeshes = channel.readInt();
  for (int32_t mesh = 0; mesh < usedMeshes; ++mesh) {
    channel.skipText();  // its name
    for (int block = 0; block < 5; ++block) channel.acknowledgeCount();
  }
  if (command == syncWithPaths) channel.acknowledgeCount();
  channel.writeInt(0);
}

}  // namespace

MinimalPeer::MinimalPeer(Nagle nagle) : nagle_(nagle) {
  listener_ = listenOnLoopback(port_);
  thread_ = std::thread([this] { serve(); });
}

MinimalPeer::~MinimalPeer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
  thread_.join();
  ::close(listener_);
}

void MinimalPeer::serve() {
  while (!stopping_) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (nagle_ == Nagle::Off) noDelay(fd);
    try {
      Channel channel(fd);
      answerSync(channel);
      channel.readInt();  // nothing more is due: this waits for the plug-in's close
    } catch (const Closed&) {
    }
    ::close(fd);
  }
}

EchoPair::EchoPair() {
  uint16_t port = 0;
  const int listener = listenOnLoopback(port);
  client_ = connectToLoopback(port);
  const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  if (server < 0) std::abort();
  noDelay(server);
  echo_ = std::thread([server] {
    char byte;
    while (::recv(server, &byte, 1, 0) == 1 && ::send(server, &byte, 1, MSG_NOSIGNAL) == 1) {
    }
    ::close(server);
  });
}

EchoPair::~EchoPair() {
  ::close(client_);  // the echo sees the end
  echo_.join();
}

void EchoPair::roundTrip() {
  char byte = 1;
  writeAll(client_, &byte, 1);
  readExact(client_, &byte, 1);
}

double EchoPair::time(int count) {
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) roundTrip();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double MemcpyReference::time() {
  const auto start = Clock::now();
  std::memcpy(to_.data(), from_.data(), to_.size());
  benchmark::DoNotOptimize(to_.data());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace zv::bench
