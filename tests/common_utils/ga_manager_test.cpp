/*
 * Drives the GA4 reporter against local HTTP servers and checks the requests that really arrive.
 * Events are either posted at once or buffered per measurement id until a flush; an event that is
 * not a launch event is preceded by a companion named after its prefix. Sending happens in the
 * background, so tests wait for a number of requests before looking at them. The later tests cover
 * the shared instance, name parsing, HTTPS, shutdown and use from many threads.
 */
#include "ga_manager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "fake_http_server.h"
#include "ga4_posts.h"

namespace Zv {
namespace {

using namespace std::chrono_literals;
using zv::test::BlackHoleServer;
using zv::test::eventNames;
using zv::test::FakeHttpServer;
using zv::test::kWait;
using zv::test::RecordedRequest;

const std::string kSecret = "Zs9_kq-4TxW2bLm0pQe7Yu";  // URL-safe, as real api secrets are
const std::string kMid = "G-AB12CD34EF";

// A reporter set up against a local server, with one default parameter.
class GAManagerTest : public testing::Test {
 protected:
  GAManagerTest() {
    reporter_.set_up(kSecret, kMid, "CID-1");
    reporter_.set_default_params({{"env", "GLOBAL"}});
  }

  // Returns everything received so far, not just `count` requests. That is why tests check the
  // size again afterwards: a surplus request that has already arrived then fails the test.
  std::vector<RecordedRequest> waitForPosts(size_t count) { return zv::test::waitForPosts(server_, count); }

  // Declared before the reporter, which waits for its posts when destroyed.
  FakeHttpServer server_;
  // The endpoint's address, the time-out of each post and the CA file, which stays empty for plain
  // HTTP.
  GAManager reporter_{{server_.url(), 1000ms, ""}};
};

TEST_F(GAManagerTest, PostsTheCompanionAndTheEventWithDefaultsInOneExactRequest) {
  // Both the defaults and the event have a "duration"; the event's "12" must win, while "env" is
  // still filled in from the defaults.
  reporter_.set_default_params({{"env", "GLOBAL"}, {"duration", "default loses"}});
  ASSERT_TRUE(reporter_.report_now("P_C4D_start", GaParams{{"duration", "12"}}));

  const auto requests = waitForPosts(1);
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/mp/collect");
  EXPECT_EQ(sent.query, "measurement_id=" + kMid + "&api_secret=" + kSecret);
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_FALSE(sent.hasHeader("Expect"));
  // Compared as raw text, which also fixes the order of events and keys and the types: the
  // engagement time is the number 1, while parameters given by the caller are strings.
  EXPECT_EQ(sent.body,
            R"({"client_id":"CID-1","events":[)"
            R"({"name":"P_C4D_any_except_launch","params":{"engagement_time_msec":1}},)"
            R"({"name":"P_C4D_start","params":{"duration":"12","engagement_time_msec":1,"env":"GLOBAL"}}]})");
}

struct EventCase {
  const char* label;
  std::string name;
  // No map and an empty map differ: with nullopt the event goes out without the default
  // parameters, with an empty map they are added.
  std::optional<GaParams> params;
  std::string events;  // the request's "events" array, as sent
};

void PrintTo(const EventCase& c, std::ostream* out) { *out << c.label; }

class GAManagerEventTest : public GAManagerTest, public testing::WithParamInterface<EventCase> {};

// Blanks become underscores in event names and parameter values, but keys keep them: "a key" stays
// while "a value" becomes "a_value". A byte that is not valid UTF-8 is sent as U+FFFD instead of
// making the report fail.
TEST_P(GAManagerEventTest, SendsTheEventsAsTabled) {
  const EventCase& c = GetParam();
  ASSERT_TRUE(reporter_.report_now(c.name, c.params));
  const auto requests = waitForPosts(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"client_id":"CID-1","events":)" + c.events + "}");
}

INSTANTIATE_TEST_SUITE_P(
    Events, GAManagerEventTest,
    testing::Values(
        EventCase{"LaunchEventAloneWithoutDefaults", "P_C4D_launch", std::nullopt,
                  R"([{"name":"P_C4D_launch","params":{"engagement_time_msec":1}}])"},
        EventCase{"NoPrefixGivesBareCompanion", "S_start", GaParams{},
                  R"([{"name":"any_except_launch","params":{"engagement_time_msec":1}},)"
                  R"({"name":"S_start","params":{"engagement_time_msec":1,"env":"GLOBAL"}}])"},
        EventCase{"WithoutMapNoDefaults", "first_visit", std::nullopt,
                  R"([{"name":"first_any_except_launch","params":{"engagement_time_msec":1}},)"
                  R"({"name":"first_visit","params":{"engagement_time_msec":1}}])"},
        EventCase{"BlanksInNameAndValuesOnly", "P_C4D_my event", GaParams{{"a key", "a value"}},
                  R"([{"name":"P_C4D_any_except_launch","params":{"engagement_time_msec":1}},)"
                  R"({"name":"P_C4D_my_event","params":{"a key":"a_value","engagement_time_msec":1,"env":"GLOBAL"}}])"},
        EventCase{"ParameterReplacesEngagementTime", "P_C4D_launch", GaParams{{"engagement_time_msec", "5"}},
                  R"([{"name":"P_C4D_launch","params":{"engagement_time_msec":"5","env":"GLOBAL"}}])"},
        EventCase{"TextThatIsNotUtf8IsReplaced", "P_C4D_launch", GaParams{{"path", "a\xff"}},
                  R"([{"name":"P_C4D_launch","params":{"engagement_time_msec":1,"env":"GLOBAL","path":"a)"
                  "\xEF\xBF\xBD" R"("}}])"}),
    [](const auto& info) { return info.param.label; });

TEST_F(GAManagerTest, PercentEncodesTheIdsInTheQuery) {
  // A second set_up replaces the ids given by the fixture. The new ones hold characters such as
  // "&" and "=" that would break the query apart if sent unescaped.
  reporter_.set_up("a+b/c=d", "G-X Y&z", "CID-1");
  ASSERT_TRUE(reporter_.report_now("P_C4D_launch", std::nullopt));
  const auto requests = waitForPosts(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "measurement_id=G-X%20Y%26z&api_secret=a%2Bb%2Fc%3Dd");
}

struct SplitCase {
  size_t events;
  std::vector<std::pair<size_t, size_t>> requests;  // [first, last] event index of each request, in order
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.events << " events"; }

class GAManagerSplitTest : public GAManagerTest, public testing::WithParamInterface<SplitCase> {};

// A batch of more than twenty is cut in two, the first part getting the rounded-down half, and
// each part is cut again while it is still too long. The later part goes out first, but events
// keep their order within a request.
TEST_P(GAManagerSplitTest, BufferedEventsArePostedSecondHalfFirstInRequestsOfAtMostTwenty) {
  const SplitCase& c = GetParam();
  // Launch events travel without companions, so the buffer holds exactly these events.
  for (size_t i = 0; i < c.events; ++i) {
    // The name needs at least two characters before the underscore to count as a launch event;
    // "n0_launch" has the prefix "n0_".
    ASSERT_TRUE(reporter_.report_buffered("n" + std::to_string(i) + "_launch", GaParams{{"i", std::to_string(i)}}));
  }
  ASSERT_TRUE(reporter_.flush_mid());

  const auto requests = waitForPosts(c.requests.size());
  ASSERT_EQ(requests.size(), c.requests.size());
  for (size_t r = 0; r < requests.size(); ++r) {
    const auto events = nlohmann::json::parse(requests[r].body).at("events");
    const auto [first, last] = c.requests[r];
    ASSERT_EQ(events.size(), last - first + 1) << "request " << r;
    for (size_t k = 0; k < events.size(); ++k) {
      EXPECT_EQ(events[k].at("name"), "n" + std::to_string(first + k) + "_launch");
      // Buffered events never get the default parameters.
      EXPECT_EQ(events[k].at("params"), (nlohmann::json{{"engagement_time_msec", 1}, {"i", std::to_string(first + k)}}));
    }
  }
  EXPECT_FALSE(reporter_.flush_mid()) << "the buffer is gone after its flush";
}

// 45 events split into 0-21 and 22-44. The second part, 23 long, splits into 22-32 and 33-44, then
// the first into 0-10 and 11-21; sent from the back, that gives the four requests listed.
INSTANTIATE_TEST_SUITE_P(Splits, GAManagerSplitTest,
                         testing::Values(SplitCase{20, {{0, 19}}}, SplitCase{21, {{10, 20}, {0, 9}}},
                                         SplitCase{45, {{33, 44}, {22, 32}, {11, 21}, {0, 10}}}),
                         [](const auto& info) { return std::to_string(info.param.events) + "Events"; });

TEST_F(GAManagerTest, FlushWithNothingBufferedPostsNothing) {
  EXPECT_FALSE(reporter_.flush_mid());
  // A post that never happens cannot be waited for. The marker is sent afterwards, so a request
  // wrongly caused by the flush would be queued ahead of it and show up in its place.
  ASSERT_TRUE(reporter_.report_now("marker_launch", std::nullopt));
  const auto requests = waitForPosts(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(eventNames(requests[0]), std::vector<std::string>{"marker_launch"});
}

TEST_F(GAManagerTest, BuffersAreKeptPerMeasurementId) {
  // The third argument overrides the measurement id for this event only, so the event lands in a
  // buffer that a plain flush_mid() does not touch.
  ASSERT_TRUE(reporter_.report_buffered("P_C4D_sync", std::nullopt, "G-OTHER00001"));
  EXPECT_FALSE(reporter_.flush_mid()) << "the reporter's own id has no buffer";
  ASSERT_TRUE(reporter_.flush_mid("G-OTHER00001"));

  const auto requests = waitForPosts(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "measurement_id=G-OTHER00001&api_secret=" + kSecret);
  EXPECT_EQ(eventNames(requests[0]), (std::vector<std::string>{"P_C4D_any_except_launch", "P_C4D_sync"}));
}

TEST_F(GAManagerTest, ResetDropsBuffersAndIdsButKeepsSecretAndDefaults) {
  ASSERT_TRUE(reporter_.report_buffered("P_C4D_sync", std::nullopt));
  reporter_.reset();
  EXPECT_FALSE(reporter_.is_set_up());
  // Without ids a report is refused through the return value, not an exception; get_instance() is
  // the call that throws in this state.
  EXPECT_FALSE(reporter_.report_now("P_C4D_launch", std::nullopt));

  reporter_.set_up(kSecret, kMid, "CID-2");
  EXPECT_FALSE(reporter_.flush_mid()) << "the buffered event was dropped";
  // The empty map asks for the defaults, and "env" in the body below shows that they survived the
  // reset.
  ASSERT_TRUE(reporter_.report_now("P_C4D_launch", GaParams{}));
  const auto requests = waitForPosts(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body,
            R"({"client_id":"CID-2","events":[{"name":"P_C4D_launch","params":{"engagement_time_msec":1,"env":"GLOBAL"}}]})");
}

TEST(GAManagerInstance, GetInstanceThrowsUntilSetUpAndAfterReset) {
  // The instance is shared by the whole process, so it is cleared first in case another test has
  // set it up, and again at the end.
  GAManager::instance().reset();
  EXPECT_THROW(
      {
        try {
          GAManager::get_instance();
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "measurement id is not initialized");
          // The inner catch checks the message; rethrowing lets EXPECT_THROW check the type as
          // well.
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(&GAManager::get_instance("secret", kMid, "cid"), &GAManager::instance());
  EXPECT_EQ(&GAManager::get_instance(), &GAManager::instance()) << "empty arguments keep the set-up";
  GAManager::instance().reset();
  EXPECT_THROW(GAManager::get_instance(), std::runtime_error);
}

struct NameCase {
  std::string name;
  std::string prefix;
  bool launch;
};

// Searching from index 2 skips the underscore in "P_", so "P_C4D_start" gives "P_C4D_", and
// "S_start" has no prefix at all. A launch event is exactly the prefix followed by "launch":
// "S_launch" fails because its prefix is empty, "P_C4D_launch_x" because of its tail.
TEST(GAManagerNames, PrefixEndsAtTheFirstUnderscoreFromPositionTwo) {
  const NameCase cases[] = {
      {"P_C4D_launch", "P_C4D_", true}, {"P_C4D_start", "P_C4D_", false},  {"first_visit", "first_", false},
      {"S_launch", "", false},          {"S_start", "", false},            {"launch", "", true},
      {"", "", false},                  {"ab_launch", "ab_", true},        {"P_C4D_launch_x", "P_C4D_", false},
      {"x", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GAManager::event_prefix(c.name), c.prefix) << c.name;
    EXPECT_EQ(GAManager::is_launch_event(c.name), c.launch) << c.name;
  }
}

TEST(GAManagerHttps, PostsOverHttpsTrustingTheConfiguredCaFile) {
  FakeHttpServer server(FakeHttpServer::Scheme::https);
  // The test server's own CA file is passed in so that its certificate can be verified.
  GAManager reporter({server.url(), 1000ms, server.caFile()});
  reporter.set_up(kSecret, kMid, "CID-1");
  ASSERT_TRUE(reporter.report_now("P_C4D_launch", std::nullopt));
  ASSERT_TRUE(server.waitForRequests(1, kWait));
  EXPECT_EQ(server.requests()[0].body,
            R"({"client_id":"CID-1","events":[{"name":"P_C4D_launch","params":{"engagement_time_msec":1}}]})");
}

TEST(GAManagerShutdown, EndsPostsToASilentPeerAndALaterPostStartsANewPool) {
  BlackHoleServer silent;
  FakeHttpServer server;
  // The posts' own time-out is far away: only shutdown can end them.
  GAManager reporter({silent.url(), 60s, ""});
  reporter.set_up(kSecret, kMid, "CID-1");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(reporter.report_now("P_C4D_launch", std::nullopt));
  // The peer never answers, so the posts are still unfinished when the 100 ms are over and have to
  // be cut off. None may be left pending afterwards.
  reporter.shutdown(100ms);
  EXPECT_EQ(reporter.pending_post_count(), 0u);

  // Shutdown is not final: the reporter keeps its ids, and the next report is sent to the new
  // endpoint without another set_up.
  reporter.set_endpoint({server.url(), 1000ms, ""});
  ASSERT_TRUE(reporter.report_now("P_C4D_launch", std::nullopt));
  ASSERT_TRUE(server.waitForRequests(1, kWait));
  EXPECT_EQ(eventNames(server.requests()[0]), std::vector<std::string>{"P_C4D_launch"});
}

TEST_F(GAManagerTest, ShutdownSendsWhatWasQueuedBeforeIt) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(reporter_.report_now("n" + std::to_string(i) + "_launch", std::nullopt));
  // The limit is generous, so the queue drains before it runs out. Shutdown returns only after
  // that, which is why the requests are read without waiting, in the order they were reported.
  reporter_.shutdown(20s);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 5u);
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(eventNames(requests[i]), std::vector<std::string>{"n" + std::to_string(i) + "_launch"});
  }
}

TEST_F(GAManagerTest, ReportsFromManyThreadsAllArriveWithTheirCompanionAndFinishedPostsArePruned) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      // The result is not checked here; a refused report would show up below as a missing request.
      for (int i = 0; i < kPerThread; ++i) reporter_.report_now("P_C4D_t" + std::to_string(t), GaParams{});
    });
  }
  for (auto& thread : threads) thread.join();

  const auto requests = waitForPosts(kThreads * kPerThread);
  // Each report is one request holding the companion and the event together, so 4 threads with 50
  // reports make 200 requests, not 400.
  ASSERT_EQ(requests.size(), size_t{kThreads * kPerThread});
  for (const auto& request : requests) {
    const auto names = eventNames(request);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "P_C4D_any_except_launch");
  }
  // One worker sends in order, so every post before the last has finished by now; the next
  // post prunes them.
  ASSERT_TRUE(reporter_.report_now("P_C4D_launch", std::nullopt));
  // Two may remain: the post just made, and the one before it, whose request has reached the
  // server but whose reply may still be on its way.
  EXPECT_LE(reporter_.pending_post_count(), 2u);
}

}  // namespace
}  // namespace Zv
