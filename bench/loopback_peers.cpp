#include "loopback_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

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

int32_t readInt(int fd) {
  int32_t value;
  readExact(fd, &value, sizeof value);
  return value;
}

void writeInt(int fd, int32_t value) { writeAll(fd, &value, sizeof value); }

// A wide string: its int32 count of UTF-16 units, then the units, dropped.
void skipText(int fd) {
  char units[4096];
  for (size_t left = 2 * static_cast<size_t>(readInt(fd)); left > 0;) {
    const size_t slice = std::min(left, sizeof units);
    readExact(fd, units, slice);
    left -= slice;
  }
}

void acknowledgeCount(int fd) {
  readInt(fd);
  writeInt(fd, 0);
}

// One model sync as raw_channel.h lays it out; the bulk object is never looked at.
void answerSync(int fd) {
  const int32_t command = readInt(fd);
  skipText(fd);  // the sync name
  writeInt(fd, 0);
  readInt(fd);   // the format version
  skipText(fd);  // the header
  acknowledgeCount(fd);  // materials
  acknowledgeCount(fd);  // instances
  const int32_t usedMeshes = readInt(fd);
  for (int32_t mesh = 0; mesh < usedMeshes; ++mesh) {
    skipText(fd);  // its name
    for (int block = 0; block < 5; ++block) acknowledgeCount(fd);
  }
  if (command == 11) acknowledgeCount(fd);  // the instance paths
  writeInt(fd, 0);
}

template <typename Measure>
double median(Measure&& measure) {
  std::vector<double> runs(7);
  for (double& run : runs) run = measure();
  std::nth_element(runs.begin(), runs.begin() + 3, runs.end());
  return runs[3];
}

}  // namespace

MinimalPeer::MinimalPeer() {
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
    noDelay(fd);
    try {
      answerSync(fd);
      readInt(fd);  // nothing more is due: this waits for the plug-in's close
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

double memcpyBytesPerSecond(size_t bytes) {
  static std::map<size_t, double> measured;
  auto [entry, isNew] = measured.try_emplace(bytes, 0.0);
  if (!isNew) return entry->second;
  std::vector<char> from(bytes, 'x'), to(bytes, 'y');
  entry->second = median([&] {
    const auto start = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(bytes) / seconds;
  });
  return entry->second;
}

double loopbackRoundTripSeconds() {
  static const double seconds = [] {
    EchoPair pair;
    constexpr int roundTrips = 5'000;
    for (int i = 0; i < roundTrips; ++i) pair.roundTrip();  // warm-up
    return median([&] {
      const auto start = Clock::now();
      for (int i = 0; i < roundTrips; ++i) pair.roundTrip();
      return std::chrono::duration<double>(Clock::now() - start).count() / roundTrips;
    });
  }();
  return seconds;
}

}  // namespace zv::bench
