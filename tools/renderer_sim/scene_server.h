// The renderer's scene server, as the stand-in plays it: HTTP/1.0 on its own listening socket,
// one connection per exchange, served one at a time on a thread of its own.
//
//   GET  /protocol_version   200, the script's version text ("126"), server_session_id when
//                            scripted
//   POST set | delete | fence  the body read as that message (the project's own readers: version
//                            and scene hash checked; scene_message_record.h says what else) and
//                            recorded; 200, or 400 when it does not read or is not allowed
//   POST query               the query recorded; the script's next state as a response message
//   anything else            404
// Requests are taken only as the scene protocol's client sends them: HTTP/1.0 (else 505), a
// version check without a body (else 400), a post with its Content-Length (else 411), Content-Type
// application/octet-stream (else 415) and Expect 100-continue (else 417).
// The script's faults (scene_server_script.h) replace or delay these answers, or end the serving.
//
// Its record, a JSON object kept apart from the raw channel's (the two are written by different
// threads), is written to its own file after each request (atomically, as record.h does):
//   {"address": "127.0.0.1:8080", "requests": [{"method", "target", "status"}],
//    "fences": [...], "sets": [...], "deletes": [...], "queries": [{..., "answer"}],
//    "errors": [...]}
// (scene_message_record.h describes the entries; a query's "answer" is its list of texts, or the
// HTTP status when another status was scripted). A malformed request costs its connection and an
// entry under "errors", never the server.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "http_exchange.h"
#include "record.h"
#include "scene_server_script.h"
#include "stop_signal.h"
#include "tcp_listener.h"

namespace zv::sim {

// Where a launched stand-in writes the scene server's record: beside the record, "a.json" giving
// "a.scene.json"; empty for an empty record path.
std::string sceneRecordPath(const std::string& recordPath);

class SceneServer {
 public:
  // `recordPath` empty: the record stays in memory (`record()`).
  SceneServer(SceneServerBehaviour behaviour, std::string recordPath);
  // Stops serving and joins the thread.
  ~SceneServer();
  SceneServer(const SceneServer&) = delete;
  SceneServer& operator=(const SceneServer&) = delete;

  // Listens at host:port (port 0: one the system picks) and serves from now on. False, with the
  // reason in the record's "errors" and on standard error, when it cannot listen. Once only.
  bool start(const std::string& host, uint16_t port);
  uint16_t port() const { return port_; }
  nlohmann::json record() const;

  // The largest body taken: the scene protocol's largest message.
  static uint64_t maxBody();

 private:
  void serve(TcpListener listener);
  void handle(Connection& connection);
  // The answer to the `number`-th request, the `ofTarget`-th to its target, following the script;
  // records what arrived.
  std::optional<HttpResponse> respond(const HttpRequest& request, int64_t number, int64_t ofTarget);
  HttpResponse usualAnswer(const HttpRequest& request, bool wrongVersion);
  HttpResponse answerQuery(const HttpRequest& request, bool wrongVersion);
  void addError(const std::string& text);

  SceneServerBehaviour behaviour_;
  mutable std::mutex mutex_;  // guards the record
  mutable RecordWriter record_;  // under mutex_
  StopSignal stop_;
  uint16_t port_ = 0;
  int64_t requests_ = 0;
  std::map<std::string, int64_t> requestsByTarget_;
  size_t queries_ = 0;
  bool died_ = false;  // a "die" fault ended the serving
  std::thread thread_;
};

}  // namespace zv::sim
