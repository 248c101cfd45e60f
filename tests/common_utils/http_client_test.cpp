/*
 * Runs HttpClient against local servers and checks what reaches the server, what comes back
 * through the handle and the callback, and how long shutdown may take. The parameterised cases run
 * once over plain HTTP and once over HTTPS. The usual path is to script a reply, post, block in
 * wait() on the handle, and then read the requests the server recorded. The cases that need a
 * request in flight first wait until the server or the resolver has seen it, so that which
 * requests are running and which are queued is settled before shutdown or destruction begins.
 */
#include "http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "fake_http_server.h"
#include "stalled_name_lookup.h"

namespace Zv {
namespace {

using namespace std::chrono_literals;
using zv::test::BlackHoleServer;
using zv::test::FakeHttpServer;
using zv::test::RecordedRequest;
using Scheme = FakeHttpServer::Scheme;

// Long enough never to end a request in these tests by itself; what ends them is the server,
// the request's own short time-out or shutdown.
constexpr auto kLong = 60s;

// Collects the responses handed to callbacks, in the order the callbacks ran.
struct CallbackLog {
  // Guards `responses`, since callbacks may run on several workers at once. Reading the vector
  // without it is sound only once the requests concerned have finished.
  std::mutex mutex;
  std::vector<HttpResponse> responses;

  // The returned function keeps a pointer to this log, so the log must stay alive until every
  // callback made from it has run. The tests see to that by waiting on the handles or shutting the
  // client down before the log goes out of scope.
  std::function<void(const HttpResponse&)> callback() {
    return [this](const HttpResponse& response) {
      std::lock_guard lock(mutex);
      responses.push_back(response);
    };
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return responses.size();
  }
  // Compares the whole text, so counting "shut down" does not also count "aborted at shut down".
  size_t countWithError(const std::string& error) {
    std::lock_guard lock(mutex);
    return std::count_if(responses.begin(), responses.end(), [&](const auto& r) { return r.error == error; });
  }
};

class HttpClientSchemeTest : public testing::TestWithParam<Scheme> {
 protected:
  // Declared before client_, which takes its certificate file from it. Members are destroyed in
  // reverse order, so the client ends while the server still exists.
  FakeHttpServer server_{GetParam()};
  HttpClient client_{2, 64 * 1024, server_.caFile()};
};

INSTANTIATE_TEST_SUITE_P(HttpAndHttps, HttpClientSchemeTest, testing::Values(Scheme::http, Scheme::https),
                         [](const auto& info) { return info.param == Scheme::http ? "http" : "https"; });

TEST_P(HttpClientSchemeTest, SendsExactlyTheRequestAndHandsTheReplyToCallbackAndHandle) {
  server_.reply("/mp/collect", {.status = 201, .body = R"({"ok":true})"});
  // Large enough for libcurl to ask "Expect: 100-continue" unless told not to.
  const std::string body = "{\"events\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
  CallbackLog log;
  const auto request = client_.postAsync(server_.url("/mp/collect?measurement_id=G-A%20B&api_secret=s3cr_t"),
                                         {"Content-Type: application/json", "X-Zv-Test: yes"}, body, kLong,
                                         log.callback());
  const HttpResponse& response = request->wait();

  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, R"({"ok":true})");
  EXPECT_EQ(response.error, "");
  EXPECT_FALSE(response.timedOut);
  // No extra waiting is needed here: the handle turns ready only after the callback has returned.
  ASSERT_EQ(log.count(), 1u);
  EXPECT_EQ(log.responses[0].body, response.body);

  ASSERT_EQ(server_.requests().size(), 1u);
  const RecordedRequest sent = server_.requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/mp/collect");
  // The escape arrives as it was written: %20 is neither decoded to a space nor escaped again to
  // %2520.
  EXPECT_EQ(sent.query, "measurement_id=G-A%20B&api_secret=s3cr_t");
  EXPECT_EQ(sent.body, body);
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("X-Zv-Test"), "yes");
  EXPECT_EQ(sent.header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(sent.header("Host"), "127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_FALSE(sent.hasHeader("Expect"));
  EXPECT_FALSE(sent.hasHeader("Transfer-Encoding"));
}

TEST_P(HttpClientSchemeTest, ErrorStatusesAreRepliesNotFailures) {
  server_.reply("/fail", {.status = 500, .body = "broken"});
  // A 500 is a completed exchange, so `error` stays empty. Callers have to look at `status` as
  // well as `error` to tell whether a post succeeded.
  const HttpResponse response = client_.postAsync(server_.url("/fail"), {}, "", kLong)->wait();
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "broken");
  EXPECT_EQ(response.error, "");
}

TEST_P(HttpClientSchemeTest, ReplySlowerThanTheTimeOutEndsAsTimedOut) {
  // The reply is held back for 60 s against a 200 ms time-out, so only the client's own limit can
  // end this request.
  server_.reply("/slow", {.body = "late", .delay = kLong});
  const HttpResponse response = client_.postAsync(server_.url("/slow"), {}, "x", 200ms)->wait();
  EXPECT_TRUE(response.timedOut);
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.body, "");
  EXPECT_FALSE(response.error.empty());
}

TEST_P(HttpClientSchemeTest, ConnectionDroppedMidReplyIsAFailure) {
  server_.reply("/drop", {.body = "never sent", .dropConnection = true});
  const HttpResponse response = client_.postAsync(server_.url("/drop"), {}, "x", kLong)->wait();
  EXPECT_EQ(response.status, 0);
  EXPECT_FALSE(response.timedOut);
  EXPECT_FALSE(response.error.empty());
  // One recorded request shows that the post is not repeated after the drop; a repeat could
  // deliver the same body twice.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_P(HttpClientSchemeTest, ReplyBeyondTheCapIsCutNotFailed) {
  // A client of its own, because the fixture's client keeps up to 64 KiB of a reply and this case
  // needs a cap of 1000 bytes.
  HttpClient small(1, 1000, server_.caFile());
  std::string big;
  // Counting numbers ("0,1,2,...") rather than one repeated letter, so that a lost, doubled or
  // misplaced piece would show when the first 1000 bytes are compared.
  for (int i = 0; big.size() < 300 * 1024; ++i) big += std::to_string(i) + ",";
  server_.reply("/big", {.body = big});
  const HttpResponse response = small.postAsync(server_.url("/big"), {}, "", kLong)->wait();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.error, "");
  EXPECT_EQ(response.body, big.substr(0, 1000));
}

TEST_P(HttpClientSchemeTest, RequestsFromManyThreadsAllArriveAndEachCallbackRunsOnce) {
  HttpClient client(4, 1024, server_.caFile());
  CallbackLog log;
  // Sized before the threads start, so each thread writes only its own elements and no lock is
  // needed; growing the vector from several threads would be a data race. The handles are read
  // only after the joins.
  std::vector<std::shared_ptr<HttpRequest>> handles(40);
  std::vector<std::thread> callers;
  for (size_t t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      // Thread t takes every fourth index from t on: thread 1 posts 1, 5, 9 and so on up to 37,
      // which makes ten requests per thread and 40 in all.
      for (size_t i = t; i < handles.size(); i += 4) {
        handles[i] = client.postAsync(server_.url("/n"), {}, std::to_string(i), kLong, log.callback());
      }
    });
  }
  for (auto& caller : callers) caller.join();
  for (const auto& handle : handles) EXPECT_EQ(handle->wait().status, 200);
  EXPECT_EQ(log.count(), handles.size());
  // Each body is the request's own index, so 40 distinct bodies prove that none was lost or sent
  // in another's place, which a plain count of requests would not show.
  std::set<std::string> bodies;
  for (const auto& sent : server_.requests()) bodies.insert(sent.body);
  EXPECT_EQ(bodies.size(), handles.size());
}

TEST(HttpClientTlsTest, PeersThatCannotBeVerifiedAreRefusedBeforeAnyRequest) {
  FakeHttpServer server(Scheme::https);
  struct Case {
    const char* name;
    std::string caFile;
    std::string url;
  };
  const Case cases[] = {
      // The system's trusted certificates do not include the test's own.
      {"unknown issuer", "", server.url("/x")},
      // Trusted, but issued for 127.0.0.1 only.
      {"wrong host name", server.caFile(), "https://localhost:" + std::to_string(server.port()) + "/x"},
  };
  for (const Case& c : cases) {
    HttpClient client(1, 1024, c.caFile);
    const HttpResponse response = client.postAsync(c.url, {}, "secret body", kLong)->wait();
    EXPECT_EQ(response.status, 0) << c.name;
    EXPECT_FALSE(response.error.empty()) << c.name;
  }
  // Certificate checks belong to the TLS handshake, which comes before any HTTP data. An empty
  // record therefore shows that the body was not sent to either unverified peer.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClientTest, OnlyWebAddressesAreFetched) {
  zv::test::TempDir folder;
  const std::string file = folder.write("local.txt", "local content");
  HttpClient client(1);
  for (const std::string& url : {"file://" + file, std::string("ftp://127.0.0.1:1/x"), std::string("no scheme at all")}) {
    const HttpResponse response = client.postAsync(url, {}, "", kLong)->wait();
    EXPECT_EQ(response.status, 0) << url;
    EXPECT_EQ(response.body, "") << url;
    EXPECT_FALSE(response.error.empty()) << url;
  }
}

TEST(HttpClientTest, PostReturnsBeforeTheTransferAndTheHandleAfterTheCallback) {
  FakeHttpServer server;
  server.reply("/slow", {.delay = kLong});
  HttpClient client(1);
  // Atomic because the callback sets it from another thread. It is destroyed before the client, so
  // the test must not end before wait() has returned.
  std::atomic<bool> callbackDone{false};
  const auto request = client.postAsync(server.url("/slow"), {}, "", 300ms, [&](const HttpResponse&) {
    std::this_thread::sleep_for(50ms);  // a handle turning ready inside the callback would show here
    callbackDone = true;
  });
  EXPECT_FALSE(callbackDone);
  EXPECT_FALSE(request->ready());
  ASSERT_TRUE(server.waitForRequests(1, 10s));  // the transfer is under way, still not done
  EXPECT_FALSE(request->ready());
  EXPECT_TRUE(request->wait().timedOut);
  EXPECT_TRUE(callbackDone);
  EXPECT_TRUE(request->ready());
}

TEST(HttpClientTest, ThrowingCallbackDoesNotStopThePool) {
  FakeHttpServer server;
  // A single worker, so the second post can succeed only if that worker outlived the exception. An
  // exception leaving a thread's function would end the whole process.
  HttpClient client(1);
  const auto first = client.postAsync(server.url("/a"), {}, "", kLong, [](const HttpResponse&) {
    throw std::runtime_error("callback fault");
  });
  EXPECT_EQ(first->wait().status, 200);
  EXPECT_EQ(client.postAsync(server.url("/b"), {}, "", kLong)->wait().status, 200);
}

// Shutdown with every worker stuck: `workers` requests in flight, the rest queued.
struct ShutdownRun {
  CallbackLog log;
  std::vector<std::shared_ptr<HttpRequest>> handles;
  std::chrono::steady_clock::duration took{};
  // Read straight after shutdown() returns, so a callback that ran later would be missing from it.
  size_t callbacksWhenShutdownReturned = 0;
};

// `run` is filled in place because the callbacks point at its log. A failing ASSERT inside
// `beforeShutdown` leaves only that lambda; shutdown() and the measurements still follow.
void postAndShutDown(HttpClient& client, const std::string& url, size_t count, ShutdownRun& run,
                     const std::function<void()>& beforeShutdown) {
  for (size_t i = 0; i < count; ++i) run.handles.push_back(client.postAsync(url, {}, "x", kLong, run.log.callback()));
  beforeShutdown();
  // The clock starts after the posts and the wait, so `took` covers shutdown() alone.
  const auto start = std::chrono::steady_clock::now();
  client.shutdown(200ms);
  run.took = std::chrono::steady_clock::now() - start;
  run.callbacksWhenShutdownReturned = run.log.count();
}

TEST(HttpClientShutdownTest, RunningRequestsAreAbortedAtTheDeadlineAndQueuedOnesDropped) {
  FakeHttpServer server;
  server.reply("/hang", {.delay = kLong});
  HttpClient client(2);
  ShutdownRun run;
  // Six posts on two workers: once the server has seen two, those are running and the other four
  // are queued, hence 2 aborted and 4 dropped below. Without the wait the split would depend on
  // timing.
  postAndShutDown(client, server.url("/hang"), 6, run, [&] { ASSERT_TRUE(server.waitForRequests(2, 10s)); });

  EXPECT_LT(run.took, 20s);  // not the requests' own 60 s time-out
  EXPECT_EQ(run.callbacksWhenShutdownReturned, 6u);
  EXPECT_EQ(run.log.countWithError("aborted at shut down"), 2u);
  EXPECT_EQ(run.log.countWithError("shut down"), 4u);
  for (const auto& handle : run.handles) EXPECT_TRUE(handle->ready());
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(HttpClientShutdownTest, PeerThatNeverAnswersCannotHoldShutdownPastItsDeadline) {
  BlackHoleServer blackHole;
  HttpClient client(2);
  ShutdownRun run;
  // Waits for connections rather than requests, then expects 2 aborted and 6 dropped out of 8.
  postAndShutDown(client, blackHole.url("/collect"), 8, run,
                  [&] { ASSERT_TRUE(blackHole.waitForConnections(2, 10s)); });

  EXPECT_LT(run.took, 20s);
  EXPECT_EQ(run.callbacksWhenShutdownReturned, 8u);
  EXPECT_EQ(run.log.countWithError("aborted at shut down"), 2u);
  EXPECT_EQ(run.log.countWithError("shut down"), 6u);
  for (const auto& handle : run.handles) {
    EXPECT_TRUE(handle->ready());
    EXPECT_EQ(handle->wait().status, 0);
  }
}

// A name server that drops the query keeps the system's resolver waiting for seconds; neither
// the request's own time-out nor shutdown waits for it.
TEST(HttpClientShutdownTest, ANameLookupThatNeverEndsHoldsNeitherTheTimeOutNorShutdown) {
  // Declared before the client, so the stall lasts as long as the client does, including its
  // destruction.
  zv::test::StalledNameLookups stalled;
  HttpClient client(1);
  const std::string url = "http://collect" + std::string(zv::test::StalledNameLookups::stalledDomain) + "/collect";
  const auto begin = std::chrono::steady_clock::now();
  const auto timedOut = client.postAsync(url, {}, "x", 200ms);
  ASSERT_TRUE(stalled.waitForLookups(1, 10s));
  EXPECT_TRUE(timedOut->wait().timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);  // not the stall's minute

  const auto aborted = client.postAsync(url, {}, "x", kLong);
  // The count carries on from the first request, so 2 means the only worker has taken up a second
  // lookup after giving up on the first.
  ASSERT_TRUE(stalled.waitForLookups(2, 10s));
  const auto shutdownBegin = std::chrono::steady_clock::now();
  client.shutdown(100ms);
  EXPECT_LT(std::chrono::steady_clock::now() - shutdownBegin, 20s);
  EXPECT_EQ(aborted->wait().error, "aborted at shut down");
}

// A peer that never answers holds the one worker; the requests behind it wait up to the bound,
// and the next one is refused at once instead of piling up for as long as the peer hangs.
TEST(HttpClientTest, RequestsBeyondTheWaitingBoundAreRefusedAtOnce) {
  BlackHoleServer blackHole;
  HttpClient client(1);
  std::atomic<int> callbacks{0};
  const auto post = [&] {
    return client.postAsync(blackHole.url("/collect"), {}, "body", 60s, [&](const HttpResponse&) { ++callbacks; });
  };
  std::vector<std::shared_ptr<HttpRequest>> waiting{post()};
  // The first post must have left the queue before it is filled. If it were still waiting, it
  // would take one of the 256 places and the last post of the loop would be refused.
  ASSERT_TRUE(blackHole.waitForConnections(1, 10s));
  for (size_t i = 0; i < 256; ++i) waiting.push_back(post());

  const auto refused = post();
  ASSERT_TRUE(refused->ready());
  EXPECT_EQ(refused->wait().status, 0);
  EXPECT_EQ(refused->wait().error, "too many requests waiting");
  for (const auto& request : waiting) EXPECT_FALSE(request->ready());
  client.shutdown(100ms);
  // One running request plus 256 waiting ones, all called back before shutdown() returns.
  EXPECT_EQ(callbacks, 257);  // the refused request's callback never runs
}

TEST(HttpClientShutdownTest, NothingIsSentOrCalledBackAfterShutdown) {
  FakeHttpServer server;
  std::atomic<int> lateCallbacks{0};
  // Lives outside the block so that the result is read after the client is gone: a handle stays
  // usable without its client.
  std::shared_ptr<HttpRequest> late;
  {
    HttpClient client(2);
    EXPECT_EQ(client.postAsync(server.url("/before"), {}, "", kLong)->wait().status, 200);
    client.shutdown(1s);
    // A post after shutdown returns a handle that is already ready. The outcome is found only
    // there, because the callback is not run.
    late = client.postAsync(server.url("/after"), {}, "", kLong, [&](const HttpResponse&) { ++lateCallbacks; });
    EXPECT_TRUE(late->ready());
    client.shutdown(1s);  // a second call (as the destructor makes) returns at once
  }
  EXPECT_EQ(late->wait().error, "shut down");
  EXPECT_EQ(lateCallbacks, 0);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/before");
}

TEST(HttpClientShutdownTest, DestructorLetsRunningRequestsEndByTheirOwnTimeOut) {
  FakeHttpServer server;
  server.reply("/slow", {.delay = kLong});
  std::shared_ptr<HttpRequest> request;
  {
    HttpClient client(1);
    request = client.postAsync(server.url("/slow"), {}, "", 300ms);
    // Makes sure the request is running, not merely queued, when the block ends and the destructor
    // starts.
    ASSERT_TRUE(server.waitForRequests(1, 10s));
  }
  ASSERT_TRUE(request->ready());
  // `timedOut` shows that the request reached its own 300 ms limit instead of being aborted, so
  // the destructor waits at least that long for running work.
  EXPECT_TRUE(request->wait().timedOut);
}

}  // namespace
}  // namespace Zv
