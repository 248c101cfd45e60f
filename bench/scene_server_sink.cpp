/*
 * Takes HTTP requests on a loopback socket, one connection at a time, on a background thread that
 * counts body bytes and discards them. The constructor binds and listens before it starts the
 * thread, so a client can connect as soon as the object exists. The destructor ends the accept
 * loop and joins the thread, first letting a request in progress finish.
 */
#include "scene_server_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zv::bench {
namespace {

// The bytes of one receive, or 0 when the connection ended.
size_t receive(int fd, std::vector<char>& buffer) {
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return 0;
  }
}

// Reads one request and drops it; its body's length, or nothing when the connection ended first.
std::optional<size_t> takeRequest(int fd, std::vector<char>& buffer) {
  std::string head;
  size_t headEnd = std::string::npos;
  while (headEnd == std::string::npos) {
    const size_t n = receive(fd, buffer);
    if (n == 0) return std::nullopt;
    head.append(buffer.data(), n);
    headEnd = head.find("\r\n\r\n");
  }
  const size_t at = head.find("Content-Length: ");
  const size_t length = at == std::string::npos ? 0 : std::stoull(head.substr(at + 16));
  // The receive that completed the head may also have brought the start of the body: with 100
  // bytes held and the blank line found at 80, 100 - 80 - 4 = 16 body bytes are already read.
  for (size_t bodyRead = head.size() - headEnd - 4; bodyRead < length;) {
    const size_t n = receive(fd, buffer);
    if (n == 0) return std::nullopt;
    bodyRead += n;
  }
  return length;
}

}  // namespace

SceneServerSink::SceneServerSink() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so the kernel picks a free one, which getsockname reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

SceneServerSink::~SceneServerSink() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
  // Joined before the close, so the thread cannot use a closed descriptor.
  thread_.join();
  ::close(listener_);
}

void SceneServerSink::serve() {
  static constexpr char kAnswer[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
  std::vector<char> buffer(1 << 20);
  while (!stopping_) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (const auto length = takeRequest(fd, buffer)) {
      // Counted before the answer goes out, so a client holding its answer finds its bytes in the
      // total.
      bodyBytes_ += *length;
      ::send(fd, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
    }
    ::close(fd);
  }
}

}  // namespace zv::bench
