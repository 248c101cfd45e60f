/*
 * Serves scripted replies through cpp-httplib and records what clients sent. One handler takes
 * each request: it records it, looks up the script for its path, holds for the scripted delay,
 * then sends the body or breaks the connection. Handler threads and the test's thread share the
 * request list, the scripts and the stop flag under one mutex; one condition variable announces
 * both a new request and the stop.
 */
#include "fake_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>
#include <strings.h>

#include "self_signed_certificate.h"

namespace zv::test {
namespace {

bool sameName(const std::string& a, const std::string& b) {
  // The size check comes first because `strncasecmp` looks at `a.size()` characters only: "Host"
  // would otherwise equal "Hostname".
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// cpp-httplib adds the peer's and its own address to the header map; they were never sent.
bool isAddedByServer(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// The query is cut from the raw target because cpp-httplib's own parameters are already decoded.
// The cut is at the first "?", so "/a?b=1?c" gives "b=1?c". A header sent twice gives two entries.
RecordedRequest toRecorded(const httplib::Request& request) {
  RecordedRequest recorded{request.method, request.path, {}, {}, request.body};
  const auto mark = request.target.find('?');
  if (mark != std::string::npos) recorded.query = request.target.substr(mark + 1);
  for (const auto& [name, value] : request.headers) {
    if (!isAddedByServer(name)) recorded.headers.emplace_back(name, value);
  }
  return recorded;
}

// For HTTPS this also sets `caFile`; for plain HTTP it stays empty. The PEM files go into the
// caller's folder.
std::unique_ptr<httplib::Server> makeServer(FakeHttpServer::Scheme scheme, const TempDir& folder,
                                            std::string& caFile) {
  if (scheme == FakeHttpServer::Scheme::http) return std::make_unique<httplib::Server>();
  const SelfSignedCertificate certificate = makeSelfSignedCertificate();
  caFile = folder.write("server-cert.pem", certificate.certificatePem);
  const std::string keyFile = folder.write("server-key.pem", certificate.privateKeyPem);
  auto server = std::make_unique<httplib::SSLServer>(caFile.c_str(), keyFile.c_str());
  // `SSLServer` reports a bad certificate or key through `is_valid`, not by throwing.
  if (!server->is_valid()) throw std::runtime_error("fake HTTPS server: certificate not accepted");
  return server;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return {};
}

// Tells an absent header from one sent with an empty value; `header` returns an empty string for
// both.
bool RecordedRequest::hasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

// `makeServer` uses `folder_` and `caFile_`, so both must stay declared before `server_` in the
// class: members are initialized in declaration order.
FakeHttpServer::FakeHttpServer(Scheme scheme)
    : scheme_(scheme == Scheme::https ? "https" : "http"), server_(makeServer(scheme, folder_, caFile_)) {
  const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    // Recorded before the delay, so `waitForRequests` can return while the client still waits for
    // its reply.
    record(toRecorded(request));
    const ScriptedReply script = scriptFor(request.path);
    if (!hold(script.delay)) {
      response.status = 503;
      return;
    }
    response.status = script.status;
    if (script.dropConnection) {
      // A provider that fails before its first byte makes the server close the connection.
      const size_t promised = std::max<size_t>(script.body.size(), 1);
      // An empty body still promises 1 byte, since with a length of 0 the reply would be complete
      // without a body.
      response.set_content_provider(promised, script.contentType,
                                    [](size_t, size_t, httplib::DataSink&) { return false; });
    } else {
      response.set_content(script.body, script.contentType.c_str());
    }
  };
  const std::string anyPath = ".*";
  server_->Get(anyPath, handle);
  server_->Post(anyPath, handle);
  server_->Put(anyPath, handle);
  server_->Patch(anyPath, handle);
  server_->Delete(anyPath, handle);
  server_->Options(anyPath, handle);

  // Binding happens before the thread starts, so the port is known when the constructor returns,
  // and a failed bind throws with no thread left to join.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake HTTP server: cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // `stop` is only heard by a running server, so the destructor may not run before this point.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The flag is set under the mutex so that a handler about to wait in `hold` cannot miss it.
// Delayed handlers are woken before the join, which would otherwise last until their delays ran
// out.
FakeHttpServer::~FakeHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  thread_.join();
}

void FakeHttpServer::reply(const std::string& path, ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

void FakeHttpServer::defaultReply(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  defaultReply_ = std::move(reply);
}

std::string FakeHttpServer::url(const std::string& pathAndQuery) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Requests recorded earlier and not cleared count too, so the wait may end at once.
bool FakeHttpServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeHttpServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Returns a copy, so a script replaced during a reply's delay does not change that reply.
ScriptedReply FakeHttpServer::scriptFor(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = replies_.find(path);
  return found != replies_.end() ? found->second : defaultReply_;
}

void FakeHttpServer::record(RecordedRequest request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  changed_.notify_all();
}

// `wait_for` returns the predicate's value, hence the negation: a full delay gives true, a stop
// gives false. A newly recorded request also wakes this wait, but the predicate sends it back for
// the rest of the delay. The mutex is free while waiting, so other requests go on being handled.
bool FakeHttpServer::hold(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

}  // namespace zv::test
