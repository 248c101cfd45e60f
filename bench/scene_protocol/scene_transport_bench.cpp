// The scene client over loopback HTTP beside plain sockets carrying the same bytes, measured in
// the same run:
//
//   sendSet/1M triangles   a set message holding a mesh of about a million triangles (a 708 x 708
//                          point grid: points per point, indices and counts per face; about 15 MiB)
//                          posted with ms::Client to a minimal HTTP server; bytes per second of the
//                          body. Goal: at least half the rate of the raw send below.
//   rawSend/same bytes     the same bytes over a new loopback TCP connection, to a peer that reads
//                          them all and answers one byte
//   sendFence/small        an end fence (36 bytes) posted with ms::Client: the cost of one message
//   http10/small           the same request written by hand over a new connection, and its answer
//                          read until the server closes: an HTTP/1.0 round trip of the same size
#include <benchmark/benchmark.h>

#include "mesh/mesh.h"
#include "scene/message.h"
#include "transport/client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kGrid = 708;  // (708 - 1)^2 x 2 = 999,698 triangles

ms::SetMessage gridMessage() {
  auto mesh = ms::Mesh::create();
  mesh->path = "/Grid";
  mesh->points.resize(std::uint64_t(kGrid) * kGrid);
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) mesh->points.at(std::size_t(y) * kGrid + x) = {float(x), float(y), 0};
  for (int y = 0; y + 1 < kGrid; ++y) {
    for (int x = 0; x + 1 < kGrid; ++x) {
      const int a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
      for (const int i : {a, b, d, a, d, c}) mesh->indices.push_back(i);
      mesh->counts.push_back(3);
      mesh->counts.push_back(3);
    }
  }
  mesh->setupDataFlags();
  ms::SetMessage message;
  message.scene->entities.push_back(mesh);
  return message;
}

std::string bytesOf(const ms::Message& message) {
  std::ostringstream out;
  message.serialize(out);
  return out.str();
}

// A loopback peer on a thread of its own: per connection it reads the request (an HTTP head and
// its Content-Length body, or for the raw kind everything until the sender shuts down), answers,
// and closes.
class Peer {
 public:
  enum class Kind { Http, Raw };

  explicit Peer(Kind kind) : kind_(kind) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~Peer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    std::vector<char> buffer(1 << 20);
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      if (kind_ == Kind::Http) answerHttp(fd, buffer);
      else answerRaw(fd, buffer);
      ::close(fd);
    }
  }

  static void answerRaw(int fd, std::vector<char>& buffer) {
    while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
    }
    ::send(fd, "k", 1, MSG_NOSIGNAL);
  }

  static void answerHttp(int fd, std::vector<char>& buffer) {
    std::string head;
    std::size_t bodyRead = 0;
    for (std::size_t end = std::string::npos; end == std::string::npos; end = head.find("\r\n\r\n")) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) return;
      head.append(buffer.data(), static_cast<std::size_t>(n));
    }
    const std::size_t end = head.find("\r\n\r\n") + 4;
    bodyRead = head.size() - end;
    const std::size_t at = head.find("Content-Length: ");
    const std::size_t length = at == std::string::npos ? 0 : std::stoull(head.substr(at + 16));
    while (bodyRead < length) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) return;
      bodyRead += static_cast<std::size_t>(n);
    }
    static constexpr char kAnswer[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
    ::send(fd, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
  }

  Kind kind_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
  return fd;
}

void sendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send");
    sent += static_cast<std::size_t>(n);
  }
}

void readUntilClosed(int fd) {
  char buffer[4096];
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}

ms::ServerSettings settingsFor(const Peer& peer) {
  ms::ServerSettings settings;
  settings.port = peer.port();
  return settings;
}

void BM_SendSetMillionTriangles(benchmark::State& state) {
  const ms::SetMessage message = gridMessage();
  const std::size_t bytes = bytesOf(message).size();
  Peer peer(Peer::Kind::Http);
  ms::Client client(settingsFor(peer));
  for (auto _ : state)
    if (!client.sendSet(message)) state.SkipWithError("the post failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SendSetMillionTriangles)->Name("sendSet/1M triangles")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSendSameBytes(benchmark::State& state) {
  const std::string bytes = bytesOf(gridMessage());
  Peer peer(Peer::Kind::Raw);
  for (auto _ : state) {
    const int fd = connectTo(peer.port());
    sendAll(fd, bytes);
    ::shutdown(fd, SHUT_WR);
    readUntilClosed(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RawSendSameBytes)->Name("rawSend/same bytes")->Unit(benchmark::kMillisecond)->UseRealTime();

ms::FenceMessage endFence() {
  ms::FenceMessage fence;
  fence.type = ms::FenceMessage::kEnd;
  return fence;
}

void BM_SendFence(benchmark::State& state) {
  const ms::FenceMessage fence = endFence();
  Peer peer(Peer::Kind::Http);
  ms::Client client(settingsFor(peer));
  for (auto _ : state)
    if (!client.sendFence(fence)) state.SkipWithError("the post failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendFence)->Name("sendFence/small")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Http10RoundTrip(benchmark::State& state) {
  const std::string body = bytesOf(endFence());
  const std::string request = "POST fence HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                              "Expect: 100-continue\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  Peer peer(Peer::Kind::Http);
  for (auto _ : state) {
    const int fd = connectTo(peer.port());
    sendAll(fd, request);
    readUntilClosed(fd);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Http10RoundTrip)->Name("http10/small")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
