/*
 * Serves one connection at a time on a single thread: serve() accepts, answer() reads the whole
 * request, records it, asks the handler and shapes the reply, and then the connection is closed.
 * The handler therefore runs on that thread, and requests_, which the test reads from its own, is
 * guarded by mutex_. Stopping goes through an eventfd that is written once and never read, so it
 * stays readable and ends each wait that polls it, whichever step the thread has reached.
 */
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <thread>

namespace zv::test {
namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr int kReadWaitMs = 5000;  // a client that stops sending costs its request, not the test

bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Port 0 lets the kernel pick a free port, which getsockname() then reads back into `port`. The
// socket is only bound, so connections are refused until listen() is called on it. The caller owns
// the descriptor.
int bindLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot bind 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Appends what arrives to `bytes`; false at the end of the connection, an error or a long silence.
bool receiveMore(int fd, std::string& bytes) {
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, kReadWaitMs) <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  bytes.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// What the last read brought beyond the blank line is already body, so it is kept and counted.
// Without a Content-Length the request ends with its head.
bool readRequest(int fd, RawRequest& request, const ReadPacing& pacing) {
  std::string bytes;
  std::size_t end;
  while ((end = bytes.find("\r\n\r\n")) == std::string::npos)
    if (bytes.size() > kMaxHead || !receiveMore(fd, bytes)) return false;
  request.head = bytes.substr(0, end);
  request.body = bytes.substr(end + 4);
  const std::string length = request.header("Content-Length");
  const std::size_t wanted = length.empty() ? 0 : std::stoull(length);
  std::size_t nextPause = 0;
  while (request.body.size() < wanted) {
    // With a block of 1000 the first pause comes at 0 bytes and sets the mark to 1000; at 600
    // bytes there is none, at 1400 the next one, and the mark moves to 2400.
    if (pacing.pause.count() > 0 && request.body.size() >= nextPause) {
      std::this_thread::sleep_for(pacing.pause);
      nextPause = request.body.size() + pacing.block;
    }
    if (!receiveMore(fd, request.body)) return false;
  }
  return true;
}

// MSG_NOSIGNAL turns a write to a client that has left into an error; without it SIGPIPE could end
// the test process.
void sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string replyBytes(const CannedReply& reply) {
  std::string bytes = "HTTP/1.0 " + std::to_string(reply.status) + " Scripted\r\n";
  for (const auto& [name, value] : reply.headers) bytes += name + ": " + value + "\r\n";
  if (reply.endless) return bytes + "\r\n";
  bytes += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
  return bytes + reply.body;
}

// Waits for `events` on `fd` or for the server to stop; false when it stops (or the wait fails).
bool waitFor(int fd, short events, int stop, int timeoutMs) {
  pollfd entries[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
  // A timeout leaves the stop entry at 0 and counts as true, which lets sendTrickling() use this
  // as a pause that a stop can interrupt.
  return ::poll(entries, 2, timeoutMs) >= 0 && entries[1].revents == 0;
}

void sendTrickling(int fd, const std::string& bytes, std::chrono::milliseconds pause, int stop) {
  for (const char byte : bytes)
    if (!waitFor(fd, 0, stop, static_cast<int>(pause.count())) || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
}

// Returns once the client has closed its side (or the server stops), without reading on.
void holdUntilClosed(int fd, int stop) {
  char byte;
  while (waitFor(fd, POLLIN, stop, -1)) {
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

void sendWithoutEnd(int fd, int stop) {
  const std::string block(64 * 1024, 'x');
  // A full send buffer must block in poll(), where a stop is noticed, and not in send(), hence
  // MSG_DONTWAIT. A partial send needs no bookkeeping, as the bytes are all alike.
  while (waitFor(fd, POLLOUT, stop, -1))
    if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) return;
}

}  // namespace

// The search starts at the first line break, which leaves out the request line. The last header
// has no break after it, so npos ends both that line and the loop.
std::string RawRequest::header(const std::string& name) const {
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos) {
    const std::size_t start = at + 2;
    at = head.find("\r\n", start);
    const std::string line = head.substr(start, at == std::string::npos ? std::string::npos : at - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && sameText(line.substr(0, colon), name)) {
      const std::size_t value = line.find_first_not_of(' ', colon + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
  }
  return {};
}

std::string RawRequest::target() const {
  const std::string line = requestLine();
  const std::size_t first = line.find(' ');
  const std::size_t second = line.find(' ', first + 1);
  // In "POST query HTTP/1.0" the spaces are at 4 and 10, which gives the 5 characters from index 5
  // on.
  return line.substr(first + 1, second - first - 1);
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, ReadPacing pacing)
    : handler_(std::move(handler)), pacing_(pacing) {
  listener_ = bindLoopback(port_);
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0 || ::listen(listener_, 64) != 0) {
    ::close(listener_);
    if (stop_ >= 0) ::close(stop_);
    throw std::runtime_error("cannot listen");
  }
  // The thread starts last, when everything it reads is set. Listening has begun by then, so a
  // client may connect as soon as the constructor returns.
  thread_ = std::thread([this] { serve(); });
}

// The thread is joined before the descriptors are closed, or it could poll numbers that are closed
// or already reused.
LoopbackHttpServer::~LoopbackHttpServer() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
  thread_.join();
  ::close(listener_);
  ::close(stop_);
}

std::vector<RawRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::uint16_t LoopbackHttpServer::unusedPort() {
  std::uint16_t port = 0;
  ::close(bindLoopback(port));
  return port;
}

void LoopbackHttpServer::serve() {
  for (;;) {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) continue;
    if (entries[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void LoopbackHttpServer::answer(int connection) {
  RawRequest request;
  if (pacing_.pause.count() > 0) {
    // A small receive buffer, so that the pauses hold the client's upload back.
    const int size = 64 * 1024;
    ::setsockopt(connection, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  if (!readRequest(connection, request, pacing_)) return;
  {
    // The lock covers the recording alone, so a handler may itself call requests() without a
    // deadlock.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  const CannedReply reply = handler_(request);
  pollfd stop{stop_, POLLIN, 0};
  if (reply.delay.count() > 0 && ::poll(&stop, 1, static_cast<int>(reply.delay.count())) > 0) return;
  if (reply.hangUp) return;
  std::string bytes = replyBytes(reply);
  // With a body of 10 bytes and a stall at 4 the last 6 are cut, while Content-Length still says
  // 10 and keeps the client waiting. min() stops a larger stall from adding bytes.
  if (reply.stallInBody) bytes.resize(bytes.size() - reply.body.size() + std::min(reply.body.size(), *reply.stallInBody));
  if (reply.trickle.count() > 0)
    sendTrickling(connection, bytes, reply.trickle, stop_);
  else
    sendAll(connection, bytes);
  if (reply.stallInBody) holdUntilClosed(connection, stop_);
  if (reply.endless) sendWithoutEnd(connection, stop_);
}

}  // namespace zv::test
