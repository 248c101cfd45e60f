// The client against a loopback server that sends its reply slowly, not whole, or without end:
// every exchange ends within its time-out, counted from the end of the request, and a time-out
// in the middle of a reply is reported as one.
#include "transport/client.h"

#include "assets/file_asset.h"
#include "black_hole_server.h"
#include "loopback_http_server.h"
#include "memory/object_pool.h"
#include "../scene/wire_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using zv::test::CannedReply;
using zv::test::LoopbackHttpServer;
using zv::test::RawRequest;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kTimeoutMs = 200;
// Only a bound on hanging: every case ends about kTimeoutMs after its request, while a trickled
// reply sent whole would take more than five seconds (250 bytes and more, 20 ms apart).
constexpr std::chrono::seconds kBound{2};
const std::string kTimeoutText = "Could not reach server (timeout).";

ms::ServerSettings settingsFor(std::uint16_t port, std::int32_t timeoutMs) {
  ms::ServerSettings settings;
  settings.port = port;
  settings.timeoutMs = timeoutMs;
  return settings;
}

struct Misbehaviour {
  const char* name;
  std::function<CannedReply(const std::string& body)> reply;  // the reply that should carry `body`
};

const std::vector<Misbehaviour> kSlowReplies = {
    {"trickles",
     [](const std::string& body) {
       return CannedReply{.body = body, .headers = {{"X-Padding", std::string(240, 'p')}},
                          .trickle = std::chrono::milliseconds(20)};
     }},
    {"stops after the head",
     [](const std::string& body) { return CannedReply{.body = body + "more", .stallInBody = 0}; }},
    {"stops in the middle of the body",
     [](const std::string& body) { return CannedReply{.body = body + "more", .stallInBody = body.size()}; }},
};

// A set message that carries `bytes` bytes of file data.
ms::SetMessage largeMessage(std::size_t bytes) {
  auto file = ms::acquire<ms::FileAsset>();
  file->data.resize(bytes);
  ms::SetMessage message;
  message.scene->assets.push_back(file);
  return message;
}

std::string responseBody(const std::vector<std::string>& texts) {
  ms::ResponseMessage response;
  response.texts = texts;
  return zv::test::bytesOf(response);
}

// Runs `exchange` and checks that it ended within the bound.
template <class Exchange>
void endsInTime(Exchange exchange) {
  const Clock::time_point start = Clock::now();
  exchange();
  EXPECT_LT(Clock::now() - start, kBound);
}

TEST(SlowSceneServer, AVersionCheckEndsAtItsTimeOut) {
  for (const Misbehaviour& slow : kSlowReplies) {
    SCOPED_TRACE(slow.name);
    LoopbackHttpServer server([&](const RawRequest&) { return slow.reply("126"); });
    ms::Client client(settingsFor(server.port(), 30000));  // the check has a time-out of its own
    endsInTime([&] { EXPECT_FALSE(client.isServerAvailable(kTimeoutMs)); });
    EXPECT_EQ(client.errorMessage(), kTimeoutText + " [127.0.0.1:" + std::to_string(server.port()) + "]");
  }
}

TEST(SlowSceneServer, APostEndsAtItsTimeOutAndIsNotTaken) {
  for (const Misbehaviour& slow : kSlowReplies) {
    SCOPED_TRACE(slow.name);
    LoopbackHttpServer server([&](const RawRequest&) { return slow.reply("taken"); });
    ms::Client client(settingsFor(server.port(), kTimeoutMs));
    endsInTime([&] { EXPECT_FALSE(client.sendFence(ms::FenceMessage())); });
    EXPECT_EQ(client.errorMessage(), "");
  }
}

TEST(SlowSceneServer, AQueryEndsAtItsTimeOut) {
  for (const Misbehaviour& slow : kSlowReplies) {
    SCOPED_TRACE(slow.name);
    LoopbackHttpServer server([&](const RawRequest&) { return slow.reply(responseBody({"OK"})); });
    ms::Client client(settingsFor(server.port(), kTimeoutMs));
    endsInTime([&] { EXPECT_EQ(client.send(ms::QueryMessage()), nullptr); });  // the settings' time-out
    EXPECT_EQ(client.errorMessage(), kTimeoutText);
  }
}

TEST(SlowSceneServer, ABodyWithoutEndIsReadOnlyAsFarAsEachExchangeNeeds) {
  LoopbackHttpServer server([](const RawRequest&) { return CannedReply{.endless = true}; });
  // Time enough to read what each needs; without a limit each would read until the time-out.
  ms::Client client(settingsFor(server.port(), 5000));
  endsInTime([&] { EXPECT_TRUE(client.sendSet(ms::SetMessage())); });  // the status was 200
  endsInTime([&] { EXPECT_FALSE(client.isServerAvailable(5000)); });
  EXPECT_EQ(client.errorMessage(), "Version doesn't match server. [127.0.0.1:" + std::to_string(server.port()) + "]");
  endsInTime([&] { EXPECT_EQ(client.sendQuery(ms::QueryMessage(), 5000), nullptr); });
  EXPECT_EQ(client.errorMessage(), "Invalid response: more than 16777216 bytes");
}

TEST(SlowSceneServer, TheReplysTimeOutStartsWhenTheRequestHasGone) {
  // The server waits 300 ms before the 22 MiB body and after each 8 MiB of it: three waits while
  // the client still has more to send than the kernel's buffers hold (4 MiB and a little), each
  // below the send time-out of 500 ms. The upload thus takes longer than that time-out, and the
  // reply follows once the server has read the rest.
  constexpr std::int32_t kUploadTimeoutMs = 500;
  LoopbackHttpServer server([](const RawRequest&) { return CannedReply{}; },
                            {.pause = std::chrono::milliseconds(300), .block = 8u << 20});
  ms::Client client(settingsFor(server.port(), kUploadTimeoutMs));
  const ms::SetMessage message = largeMessage(22u << 20);
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(client.sendSet(message));
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(kUploadTimeoutMs));  // the case is what it says
  const std::vector<RawRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body.size(), std::stoull(requests[0].header("Content-Length")));
}

TEST(SlowSceneServer, EachReadWaitsOnlyForTheTimeLeft) {
  // A byte comes 950 ms after the last: each read alone would get one within the time-out of
  // 1000 ms, so only the cut of each read's wait to the time left ends the reply at 1000 ms. A
  // read given the whole time-out would take the second byte at 1900 ms.
  constexpr std::int32_t kLongTimeoutMs = 1000;
  LoopbackHttpServer server([](const RawRequest&) {
    return CannedReply{.body = responseBody({"OK"}), .trickle = std::chrono::milliseconds(950)};
  });
  ms::Client client(settingsFor(server.port(), kLongTimeoutMs));
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(client.send(ms::QueryMessage()), nullptr);
  // Only a bound on hanging: one and a half time-outs and a margin.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500 + 200));
  EXPECT_EQ(client.errorMessage(), kTimeoutText);
}

TEST(SlowSceneServer, APostReadsAtMost64KiBOfTheBodyItDiscards) {
  // 100 KiB announced, 64 KiB sent, then nothing until the client leaves: a post that read one
  // byte more would wait for it until its time-out and not be taken.
  LoopbackHttpServer server([](const RawRequest&) {
    return CannedReply{.body = std::string(100 * 1024, 'x'), .stallInBody = 64 * 1024};
  });
  ms::Client client(settingsFor(server.port(), 5000));
  EXPECT_TRUE(client.sendFence(ms::FenceMessage()));
}

TEST(ReadTimeout, IsTheTimeLeftInWholeMillisecondsRoundedUp) {
  using namespace std::chrono_literals;
  const struct {
    std::chrono::nanoseconds left;
    std::chrono::milliseconds timeout;
  } cases[] = {{1ns, 1ms}, {1us, 1ms}, {999us, 1ms}, {1ms, 1ms}, {1500us, 2ms}, {10s, 10000ms}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left.count());
    EXPECT_EQ(ms::readTimeoutFor(c.left), c.timeout);
  }
}

TEST(SlowSceneServer, AnUploadThatNobodyReadsEndsAtTheSendTimeOut) {
  zv::test::BlackHoleServer hole;
  ms::Client client(settingsFor(static_cast<std::uint16_t>(hole.port()), kTimeoutMs));
  const ms::SetMessage message = largeMessage(32u << 20);
  endsInTime([&] { EXPECT_FALSE(client.sendSet(message)); });
}

}  // namespace
