// A local HTTP or HTTPS server for tests of the plug-in's service clients.
//
// It listens on 127.0.0.1 at an ephemeral port, serves on a thread of its own from construction
// to destruction, records every request it receives and answers each path as the test scripted
// it. The HTTPS variant presents a self-signed certificate for 127.0.0.1 made when the server
// starts; `caFile()` names its PEM file, to be given to the client as its CA file.
//
//   zv::test::FakeHttpServer server(zv::test::FakeHttpServer::Scheme::https);
//   server.reply("/mp/collect", {.status = 204});
//   ... client posts to server.url("/mp/collect?measurement_id=G-1") with server.caFile() ...
//   ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
//   EXPECT_EQ(server.requests()[0].query, "measurement_id=G-1");
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "black_hole_server.h"
#include "temp_dir.h"

namespace httplib {
class Server;
}

namespace zv::test {

struct RecordedRequest {
  std::string method;  // "POST"
  std::string path;    // without the query: "/mp/collect"
  std::string query;   // the raw text after "?", as sent (not decoded); empty when none
  std::vector<std::pair<std::string, std::string>> headers;  // ordered by name, spelled as sent
  std::string body;

  // The value of the first header of that name (compared without regard to ASCII case); empty
  // when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

// Every member has a default member initializer, so designated initializers may skip any of
// them without a -Wmissing-field-initializers warning: {.status = 503}, {.delay = 2s}.
struct ScriptedReply {
  int status = 200;
  std::string body{};
  std::string contentType = "application/json";
  // Held back this long before answering (stopped early when the server is destroyed).
  std::chrono::milliseconds delay{0};
  // Sends the status line and headers with a non-empty Content-Length, then closes the
  // connection without a body byte: the client sees the connection dropped mid-reply.
  bool dropConnection = false;
};

class FakeHttpServer {
 public:
  enum class Scheme { http, https };

  // Starts serving; throws std::runtime_error when it cannot (no port, no certificate).
  explicit FakeHttpServer(Scheme scheme = Scheme::http);
  // Stops serving; a reply still being delayed is cut short.
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // The reply to every request for `path` (any method, any query) from now on.
  void reply(const std::string& path, ScriptedReply reply);
  // The reply to paths without a script of their own; 200 with an empty body at first.
  void defaultReply(ScriptedReply reply);

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https) followed by `pathAndQuery`.
  std::string url(const std::string& pathAndQuery = "") const;
  // The PEM file of the server's certificate; empty for plain HTTP.
  std::string caFile() const { return caFile_; }

  // A copy of the requests received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  // True when at least `count` requests have arrived, waiting up to `timeout` for them.
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;
  void clearRequests();

 private:
  ScriptedReply scriptFor(const std::string& path) const;
  void record(RecordedRequest request);
  // Waits `delay` or until the server stops; true when the full delay passed.
  bool hold(std::chrono::milliseconds delay);

  TempDir folder_;
  std::string caFile_;
  std::string scheme_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // a request was recorded, or the server stops
  std::vector<RecordedRequest> requests_;
  std::map<std::string, ScriptedReply> replies_;
  ScriptedReply defaultReply_;
  bool stopping_ = false;
};

}  // namespace zv::test
