// A bare HTTP server on 127.0.0.1 for the transport's tests: it records each request as the raw
// bytes that arrived (head and body, the body read by Content-Length) and answers with whatever
// the test's handler returns (at once, byte by byte, cut off or without end), then closes the
// connection. It serves on a thread of its own from
// construction to destruction; nothing is left running after it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zv::test {

struct RawRequest {
  std::string head;  // request line and headers, up to and without the blank line
  std::string body;

  std::string requestLine() const { return head.substr(0, head.find("\r\n")); }
  // The value of the first header of that name (ASCII case ignored); empty when absent.
  std::string header(const std::string& name) const;
  std::string target() const;  // the second word of the request line
};

// The reply's bytes are the status line, the headers, Content-Length and the body. Waits are cut
// short when the server stops.
struct CannedReply {
  int status = 200;
  std::string body{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::chrono::milliseconds delay{0};      // before answering
  bool hangUp = false;                      // close without answering
  std::chrono::milliseconds trickle{0};     // a pause before each byte of the reply
  std::optional<std::size_t> stallInBody{};  // send the head and this many bytes of the body, then
                                             // nothing more until the client leaves
  bool endless = false;  // no Content-Length, and a body without end, sent until the client leaves
};

// How the server takes a request's body: a pause before it and after each `block` bytes of it.
struct ReadPacing {
  std::chrono::milliseconds pause{0};
  std::size_t block = 0;
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<CannedReply(const RawRequest&)>;

  // Throws std::runtime_error when no socket can be opened. With `pacing`, a large upload takes
  // a while.
  explicit LoopbackHttpServer(Handler handler, ReadPacing pacing = {});
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<RawRequest> requests() const;

  // A port on 127.0.0.1 where nothing listens (bound, then released).
  static std::uint16_t unusedPort();

 private:
  void serve();
  void answer(int connection);

  Handler handler_;
  ReadPacing pacing_;
  int listener_ = -1;
  int stop_ = -1;  // eventfd: readable once the server stops
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
  std::thread thread_;
};

}  // namespace zv::test
