/*
 * Runs ms::Client over real loopback connections and checks both ends of each exchange: the
 * request that reached the server, and what the client then reports through return values,
 * errorMessage() and serverSessionId(). Most tests script a LoopbackHttpServer with a handler,
 * point a client at its port through settingsFor() and compare the recorded requests afterwards.
 * Refused connections use a port without a listener, hanging ones a BlackHoleServer. Handlers run
 * on the server's thread, so whatever they capture by reference has to outlive the server.
 */
#include "transport/client.h"

#include "black_hole_server.h"
#include "loopback_http_server.h"
#include "../scene/wire_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using zv::test::CannedReply;
using zv::test::LoopbackHttpServer;
using zv::test::RawRequest;

ms::ServerSettings settingsFor(std::uint16_t port, std::int32_t timeoutMs = 2000) {
  ms::ServerSettings settings;
  settings.port = port;
  settings.timeoutMs = timeoutMs;
  return settings;
}

// Version check errors are expected to end with this, while the query timeout is expected without
// it.
std::string suffix(std::uint16_t port) { return " [127.0.0.1:" + std::to_string(port) + "]"; }

// Serializes a real response, so that the query cases start from valid bytes and spoil one thing
// each: the version by argument, the length or the count by editing the result.
std::string responseBody(const std::vector<std::string>& texts, std::int32_t version = 126) {
  ms::ResponseMessage response;
  response.protocolVersion = version;
  response.texts = texts;
  return zv::test::bytesOf(response);
}

struct VersionCase {
  const char* name;
  CannedReply reply;
  bool available;
  std::string error;  // without the host-and-port suffix; empty when available
  std::int32_t sessionId;
};

// The body is judged by its leading number: "  +126 ok" counts as 126, while 125, 127 and text
// without digits are a mismatch. The session header is stricter: 12x is refused as a whole, not
// read as 12, and the id stays -1. The 404 still yields session 7, so a failing status must not
// keep the header from being read.
TEST(SceneClientTest, VersionCheckReadsStatusBodyAndSessionHeader) {
  const std::vector<VersionCase> cases = {
      {"126 without a session", {.body = "126"}, true, "", -1},
      {"126 and a line break", {.body = "126\n", .headers = {{"server_session_id", "42"}}}, true, "", 42},
      {"blank, sign and trailing text", {.body = "  +126 ok"}, true, "", -1},
      {"an earlier version", {.body = "125"}, false, "Version doesn't match server.", -1},
      {"a later version", {.body = "127"}, false, "Version doesn't match server.", -1},
      {"no digits", {.body = "version"}, false, "Version doesn't match server.", -1},
      {"not found", {.status = 404, .headers = {{"server_session_id", "7"}}}, false, "Server is not working.", 7},
      {"a code outside the known statuses", {.status = 933, .body = "126"}, false, "Server is not working.", -1},
      {"session not a number", {.body = "126", .headers = {{"server_session_id", "abc"}}}, false,
       "Invalid server session id.", -1},
      {"session with trailing text", {.body = "126", .headers = {{"server_session_id", "12x"}}}, false,
       "Invalid server session id.", -1},
      {"session out of range", {.body = "126", .headers = {{"server_session_id", "99999999999"}}}, false,
       "Invalid server session id.", -1},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](const RawRequest&) { return c.reply; });
    ms::Client client(settingsFor(server.port()));
    EXPECT_EQ(client.isServerAvailable(1000), c.available);
    EXPECT_EQ(client.errorMessage(), c.available ? "" : c.error + suffix(server.port()));
    EXPECT_EQ(client.serverSessionId(), c.sessionId);
    // The server records a request before it answers, so the list is complete once the client has
    // its reply. The assertion keeps an empty list from being indexed.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine(), "GET /protocol_version HTTP/1.0");
    EXPECT_EQ(server.requests()[0].body, "");
  }
}

TEST(SceneClientTest, EachVersionCheckReplacesTheLastOnesResults) {
  // Counted on the server's thread: the first check gets the 503 with session 9, the second a 126
  // without the header, which must clear both the error and the id.
  int request = 0;
  LoopbackHttpServer server([&](const RawRequest&) {
    return ++request == 1 ? CannedReply{.status = 503, .headers = {{"server_session_id", "9"}}}
                          : CannedReply{.body = "126"};
  });
  ms::Client client(settingsFor(server.port()));
  ASSERT_FALSE(client.isServerAvailable(1000));
  EXPECT_EQ(client.serverSessionId(), 9);
  EXPECT_TRUE(client.isServerAvailable(1000));
  EXPECT_EQ(client.errorMessage(), "");
  EXPECT_EQ(client.serverSessionId(), -1);
}

TEST(SceneClientTest, VersionCheckWithoutListenerGivesTheLibraryTextAndTheAddress) {
  const std::uint16_t port = LoopbackHttpServer::unusedPort();
  ms::Client client(settingsFor(port));
  EXPECT_FALSE(client.isServerAvailable(1000));
  EXPECT_EQ(client.errorMessage(), "Connection refused" + suffix(port));
}

TEST(SceneClientTest, VersionCheckAgainstAHangingServerTimesOut) {
  zv::test::BlackHoleServer hole;
  const auto port = static_cast<std::uint16_t>(hole.port());
  ms::Client client(settingsFor(port));
  EXPECT_FALSE(client.isServerAvailable(50));
  EXPECT_EQ(client.errorMessage(), "Could not reach server (timeout)." + suffix(port));
}

// The post targets carry no leading slash, unlike that of the version check. The lengths are fixed
// numbers next to the serialized bodies, so a changed message layout shows up even though both
// sides of the body comparison would change together.
TEST(SceneClientTest, PostCarriesTargetHeadersAndTheMessageAsBody) {
  LoopbackHttpServer server([](const RawRequest&) { return CannedReply{}; });
  ms::Client client(settingsFor(server.port()));
  ms::DeleteMessage deletion;  // empty lists: 32 bytes
  ms::FenceMessage fence;
  fence.type = ms::FenceMessage::kEnd;  // 36 bytes
  ms::SetMessage set;                   // an empty scene: 40 bytes
  EXPECT_TRUE(client.sendDelete(deletion));
  EXPECT_TRUE(client.sendFence(fence));
  EXPECT_TRUE(client.sendSet(set));

  const std::vector<RawRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  const struct {
    const char* line;
    const char* length;
    std::string body;
  } expected[] = {{"POST delete HTTP/1.0", "32", zv::test::bytesOf(deletion)},
                  {"POST fence HTTP/1.0", "36", zv::test::bytesOf(fence)},
                  {"POST set HTTP/1.0", "40", zv::test::bytesOf(set)}};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(expected[i].line);
    EXPECT_EQ(requests[i].requestLine(), expected[i].line);
    EXPECT_EQ(requests[i].header("Content-Type"), "application/octet-stream");
    // The server sends no interim 100 reply, so the client has to go on to the body without one.
    EXPECT_EQ(requests[i].header("Expect"), "100-continue");
    EXPECT_EQ(requests[i].header("Content-Length"), expected[i].length);
    EXPECT_EQ(requests[i].body, expected[i].body);
  }
}

// Other 2xx codes count as failures too, 204 included. Three requests per case show that a refused
// post is not repeated.
TEST(SceneClientTest, APostIsTakenOnlyWhenAnsweredWith200) {
  const struct {
    int status;
    bool taken;
  } cases[] = {{200, true}, {201, false}, {204, false}, {299, false}, {404, false}, {500, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    LoopbackHttpServer server([&](const RawRequest&) { return CannedReply{.status = c.status}; });
    ms::Client client(settingsFor(server.port()));
    EXPECT_EQ(client.sendSet(ms::SetMessage()), c.taken);
    EXPECT_EQ(client.sendDelete(ms::DeleteMessage()), c.taken);
    EXPECT_EQ(client.sendFence(ms::FenceMessage()), c.taken);
    EXPECT_EQ(server.requests().size(), 3u);
  }
}

// Posts report failure by their return value alone. The 503 first gives the client an error text,
// which the 500 and the hang-up must then leave as it is; the client without a server starts with
// an empty text and must keep it.
TEST(SceneClientTest, PostFailuresReturnFalseAndKeepTheErrorText) {
  LoopbackHttpServer server([](const RawRequest& request) {
    if (request.target() == "/protocol_version") return CannedReply{.status = 503};
    if (request.target() == "fence") return CannedReply{.hangUp = true};
    return CannedReply{.status = 500};
  });
  ms::Client client(settingsFor(server.port(), 200));
  ASSERT_FALSE(client.isServerAvailable(1000));
  const std::string error = client.errorMessage();
  EXPECT_FALSE(client.sendSet(ms::SetMessage()));
  EXPECT_FALSE(client.sendFence(ms::FenceMessage()));
  ms::Client nowhere(settingsFor(LoopbackHttpServer::unusedPort()));
  EXPECT_FALSE(nowhere.sendDelete(ms::DeleteMessage()));
  EXPECT_EQ(client.errorMessage(), error);
  EXPECT_EQ(nowhere.errorMessage(), "");
}

// An empty list in `texts` still demands a response, one without texts; only nullopt means that
// none may come back.
struct QueryCase {
  const char* name;
  CannedReply reply;
  std::optional<std::vector<std::string>> texts;  // the response, when one comes back
  std::string error;                              // the start of the text, when none does
};

// A failing status outweighs the body: the 404, 500 and 933 cases carry a valid response and still
// give none. In the cut case the server announces just the 27 bytes it sends, so HTTP sees a whole
// reply and the refusal has to come from reading the message.
TEST(SceneClientTest, QueryReadsTheResponseOrSaysWhyNot) {
  std::string hugeCount = responseBody({});
  // Bytes 20 to 23 of a response without texts become a little-endian 2147483647, a count far
  // beyond what the body holds.
  hugeCount.replace(20, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  const std::vector<QueryCase> cases = {
      {"one text", {.body = responseBody({"OK"})}, std::vector<std::string>{"OK"}, ""},
      {"no texts", {.body = responseBody({})}, std::vector<std::string>{}, ""},
      {"404", {.status = 404, .body = responseBody({"OK"})}, std::nullopt, "Server is stopped."},
      {"500", {.status = 500, .body = responseBody({"OK"})}, std::nullopt, "Server is stopped."},
      {"a code outside the known statuses", {.status = 933, .body = responseBody({"OK"})}, std::nullopt,
       "Server is stopped."},
      {"wrong version", {.body = responseBody({"OK"}, 125)}, std::nullopt,
       "Invalid response: Protocol version doesn't match"},
      {"cut short", {.body = responseBody({"WAIT"}).substr(0, 27)}, std::nullopt, "Invalid response: "},
      {"huge count", {.body = hugeCount}, std::nullopt, "Invalid response: "},
      {"hang-up", {.hangUp = true}, std::nullopt, "No message received"},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](const RawRequest&) { return c.reply; });
    ms::Client client(settingsFor(server.port()));
    ms::QueryMessage query;
    query.type = ms::QueryMessage::kRenderState;
    const auto response = client.send(query);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine(), "POST query HTTP/1.0");
    EXPECT_EQ(server.requests()[0].header("Content-Length"), "24");
    if (c.texts) {
      ASSERT_NE(response, nullptr);
      EXPECT_EQ(response->texts, *c.texts);
    } else {
      EXPECT_EQ(response, nullptr);
      EXPECT_EQ(client.errorMessage().substr(0, c.error.size()), c.error);
    }
  }
}

TEST(SceneClientTest, QueryAgainstAHangingServerTimesOutWithoutTheAddress) {
  zv::test::BlackHoleServer hole;
  ms::Client client(settingsFor(static_cast<std::uint16_t>(hole.port()), 30000));
  const auto start = std::chrono::steady_clock::now();
  // The two limits lie so far apart that a slow machine may overrun 50 ms by seconds and still
  // pass, while waiting for the wrong limit cannot.
  EXPECT_EQ(client.sendQuery(ms::QueryMessage(), 50), nullptr);
  // Only a bound on hanging: the query's own 50 ms count, not the settings' 30 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(client.errorMessage(), "Could not reach server (timeout).");
}

}  // namespace
