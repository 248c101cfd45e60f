/*
 * Serves HTTP exchanges on a background thread and keeps a JSON record of them. `start` opens the
 * listener and hands it to that thread, where `serve` accepts, `handle` reads and counts,
 * `respond` applies the scripted fault and `usualAnswer` gives the regular reply, through
 * `answerQuery` for queries. The request and query counters and `died_` are touched by the serving
 * thread alone and need no lock, while the record is shared with callers of `record` and is used
 * under `mutex_` once serving. That mutex is not recursive, so code holding it must not call
 * `addError`.
 */
#include "scene_server.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <sstream>

#include "scene/message.h"
#include "scene_message_record.h"
#include "wire/serialization.h"

namespace zv::sim {

namespace {

using nlohmann::json;

// A client that stops sending inside a request loses its connection after this long.
constexpr std::chrono::milliseconds idleTimeout{10000};

void report(const std::string& line) { std::fprintf(stderr, "zv-renderer-sim: scene server: %s\n", line.c_str()); }

std::string responseBytes(const std::vector<std::string>& texts, int32_t version) {
  ms::ResponseMessage response;
  response.protocolVersion = version;
  response.texts = texts;
  std::ostringstream out;
  response.serialize(out);
  return out.str();
}

// The message kinds that are posted, with their readers and where the record keeps them.
struct PostedKind {
  const char* target;
  const char* recordList;
  json (*read)(const std::string& body, bool meshArrays);
};

// The lambdas drop `meshArrays`, which just the set reader needs, to fit the one function type.
// The targets have no leading slash, unlike the version check's, and are compared whole.
constexpr PostedKind postedKinds[] = {
    {"set", "sets", readSetRecord},
    {"delete", "deletes", [](const std::string& body, bool) { return readDeleteRecord(body); }},
    {"fence", "fences", [](const std::string& body, bool) { return readFenceRecord(body); }}};

bool isVersionCheck(const HttpRequest& request) {
  return request.method == "GET" && request.target == "/protocol_version";
}

bool isPost(const HttpRequest& request) {
  return request.method == "POST" &&
         (request.target == "query" || std::any_of(std::begin(postedKinds), std::end(postedKinds),
                                                   [&](const PostedKind& kind) { return request.target == kind.target; }));
}

// A request that breaks the exchange as the scene protocol's client makes it: HTTP/1.0; a version
// check without a body; a posted message with Content-Type application/octet-stream, Expect
// 100-continue and its Content-Length.
struct Refusal {
  int status;
  std::string reason;
};

// The order decides which status a request gets when it breaks several rules: HTTP/1.1 gives 505
// before a header is looked at. An HTTP/1.0 request that is neither a version check nor a known
// post passes here and gets its 404 in `usualAnswer`.
std::optional<Refusal> refusalOf(const HttpRequest& request) {
  if (request.version != "HTTP/1.0") return Refusal{505, "the request speaks " + request.version + ", not HTTP/1.0"};
  const std::string length = request.header("Content-Length");
  if (isVersionCheck(request) && !length.empty() && length != "0") return Refusal{400, "a body of " + length + " bytes"};
  if (!isPost(request)) return std::nullopt;
  if (length.empty()) return Refusal{411, "no Content-Length"};
  if (request.header("Content-Type") != "application/octet-stream")
    return Refusal{415, "Content-Type \"" + request.header("Content-Type") + "\", not application/octet-stream"};
  if (request.header("Expect") != "100-continue")
    return Refusal{417, "Expect \"" + request.header("Expect") + "\", not 100-continue"};
  return std::nullopt;
}

}  // namespace

std::string sceneRecordPath(const std::string& recordPath) {
  if (recordPath.empty()) return {};
  std::filesystem::path path(recordPath);
  return path.replace_extension(".scene.json").string();
}

SceneServer::SceneServer(SceneServerBehaviour behaviour, std::string recordPath)
    : behaviour_(std::move(behaviour)), record_(std::move(recordPath)) {
  record_.document() = {{"address", ""}, {"requests", json::array()}, {"fences", json::array()},
                        {"sets", json::array()},  {"deletes", json::array()},  {"queries", json::array()},
                        {"errors", json::array()}};
}

SceneServer::~SceneServer() {
  // The join must follow the request, or it would wait on a thread that nobody has told to stop.
  // `joinable` is false when `start` was not called or failed.
  stop_.request();
  if (thread_.joinable()) thread_.join();
}

uint64_t SceneServer::maxBody() { return mu::maxMessageSize(); }

bool SceneServer::start(const std::string& host, uint16_t port) {
  std::optional<TcpListener> listener = TcpListener::open(host, port);
  // Held until the thread exists, so the address is in the record before a request can be.
  std::lock_guard lock(mutex_);
  const std::string address = host + ":" + std::to_string(listener ? listener->port() : port);
  if (!listener) {
    record_.document()["errors"].push_back("cannot listen on " + address);
    record_.save();
    report("cannot listen on " + address);
    return false;
  }
  port_ = listener->port();
  record_.document()["address"] = address;
  record_.save();
  report("listening on " + address);
  thread_ = std::thread([this, l = std::move(*listener)]() mutable { serve(std::move(l)); });
  return true;
}

json SceneServer::record() const {
  std::lock_guard lock(mutex_);
  return record_.document();
}

void SceneServer::addError(const std::string& text) {
  std::lock_guard lock(mutex_);
  record_.document()["errors"].push_back(text);
  record_.save();
  report(text);
}

void SceneServer::serve(TcpListener listener) {
  // A StopRequested thrown anywhere below ends the loop quietly, the way out that the destructor
  // relies on.
  try {
    while (!died_) {
      Connection connection = listener.accept(stop_, idleTimeout);
      handle(connection);
    }
  } catch (const StopRequested&) {
  }
}

void SceneServer::handle(Connection& connection) {
  // Counted before the read, so a malformed request still takes a number; the count per target
  // below needs a parsed request and starts at 1.
  const int64_t number = ++requests_;
  try {
    const HttpRequest request = readHttpRequest(connection, maxBody());
    const int64_t ofTarget = ++requestsByTarget_[request.target];
    if (std::optional<HttpResponse> response = respond(request, number, ofTarget))
      writeHttpResponse(connection, *response);
  } catch (const StopRequested&) {
    // Passed on ahead of the general handler, so that a stop ends `serve` and is not recorded as
    // an error.
    throw;
  } catch (const std::exception& error) {
    addError("request " + std::to_string(number) + ": " + error.what());
  }
}

std::optional<HttpResponse> SceneServer::respond(const HttpRequest& request, int64_t number, int64_t ofTarget) {
  const std::optional<SceneFault> fault = behaviour_.faultAt(number, request.target, ofTarget);
  if (fault && fault->kind == SceneFault::Kind::Delay) stop_.sleepFor(fault->delay);
  // `serve` tests this before its next accept, so the request that ends the serving is still
  // recorded below.
  died_ = fault && fault->kind == SceneFault::Kind::Die;
  std::optional<HttpResponse> response;
  // Faults other than Delay and WrongVersion skip `usualAnswer`: the body is not decoded, and a
  // query does not use up a scripted answer.
  if (!fault || fault->kind == SceneFault::Kind::Delay || fault->kind == SceneFault::Kind::WrongVersion)
    response = usualAnswer(request, fault && fault->kind == SceneFault::Kind::WrongVersion);
  else if (fault->kind == SceneFault::Kind::Status)
    response = HttpResponse{fault->status, {}, {}};
  else if (fault->kind == SceneFault::Kind::Garbage)
    response = HttpResponse{200, {}, "\x13garbage\xFF"};
  // Locked this late because `usualAnswer` takes the same mutex. The entry is saved before
  // `handle` writes the response, so a client that has its answer finds the request in the record.
  std::lock_guard lock(mutex_);
  record_.document()["requests"].push_back(
      {{"method", request.method}, {"target", request.target}, {"status", response ? json(response->status) : json("closed")}});
  record_.save();
  return response;
}

HttpResponse SceneServer::usualAnswer(const HttpRequest& request, bool wrongVersion) {
  if (const std::optional<Refusal> refusal = refusalOf(request)) {
    addError(request.method + " " + request.target + ": " + refusal->reason);
    return {refusal->status, {}, {}};
  }
  if (isVersionCheck(request)) {
    // A WrongVersion fault shows here and in a query's response; posts of the other kinds are
    // answered as usual.
    HttpResponse response{200, {}, wrongVersion ? "125" : behaviour_.version};
    if (behaviour_.sessionHeader) response.headers.emplace_back("server_session_id", *behaviour_.sessionHeader);
    return response;
  }
  if (request.method == "POST" && request.target == "query") return answerQuery(request, wrongVersion);
  for (const PostedKind& kind : postedKinds) {
    if (request.method != "POST" || request.target != kind.target) continue;
    try {
      json entry = kind.read(request.body, behaviour_.meshArrays);
      // Locked after the body has been read, and released by unwinding before the catch block,
      // where `addError` locks again. `respond` saves the file afterwards.
      std::lock_guard lock(mutex_);
      record_.document()[kind.recordList].push_back(std::move(entry));
      return {200, {}, {}};
    } catch (const std::exception& error) {
      addError(std::string(kind.target) + ": " + error.what());
      return {400, {}, {}};
    }
  }
  addError("no such request: " + request.method + " " + request.target);
  return {404, {}, {}};
}

HttpResponse SceneServer::answerQuery(const HttpRequest& request, bool wrongVersion) {
  json entry;
  try {
    entry = readQueryRecord(request.body);
  } catch (const std::exception& error) {
    addError(std::string("query: ") + error.what());
    return {400, {}, {}};
  }
  // Advanced after a successful read, so a malformed query does not use up an answer; the first
  // index is 0.
  const SceneAnswer& answer = behaviour_.answerTo(queries_++);
  entry["answer"] = answer.status == 200 ? json(answer.texts) : json(answer.status);
  {
    std::lock_guard lock(mutex_);
    record_.document()["queries"].push_back(std::move(entry));
  }
  if (answer.status != 200) return {answer.status, {}, {}};
  return {200, {}, responseBytes(answer.texts, wrongVersion ? ms::kProtocolVersion - 1 : ms::kProtocolVersion)};
}

}  // namespace zv::sim
