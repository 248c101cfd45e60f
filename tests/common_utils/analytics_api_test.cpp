/*
 * Runs the analytics calls against a local HTTP server and compares the posted bodies, queries and
 * their order with hand-built JSON. The reporter, the registry pointer and the third-party kit are
 * process-wide, so the fixture resets them around each of its tests. Many tests first mark the
 * first visits as done, to keep those events out of the way, and send "marker_launch" last: if the
 * marker is the next request to arrive, the calls before it posted nothing. Later parts cover the
 * choice of credentials, the kit's queue and the timers.
 */
#include "analytics_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "fake_http_server.h"
#include "ga4_posts.h"
#include "ga_manager.h"
#include "os/clock.h"
#include "os/registry.h"
#include "recording_third_party_analytics.h"
#include "temp_dir.h"

namespace Zv {
namespace {

using namespace std::chrono_literals;
using zv::test::BlackHoleServer;
using zv::test::eventNames;
using zv::test::FakeHttpServer;
using zv::test::kWait;
using zv::test::RecordedRequest;

// Given to initAnalytics as the client id, so a body that carries it was sent after that call;
// earlier events carry analyticsClientId().
const std::string kSessionId = "0123456789ABCDEF0123456789ABCDEF";

// Serves three purposes in the checks: the "dcc_version" property, a registry section, and the
// ending of a first-visit event's name.
std::string dccVersion() { return "C4D_" + serviceSettings().buildLabel; }

// What PluginStart hands to initAnalytics.
AnalyticsProperties baseProperties() {
  // The integer 0 is deliberate: it has to come out as the string "0" in defaultParamsJson().
  return {{"platform_type", std::string("linkstream")}, {"sync_version", std::string("3.0.0.0020")},
          {"dcc_version", dccVersion()},                {"if_live", int32_t{0}},
          {"cid", kSessionId},                           {"env", std::string("GLOBAL")}};
}

// The flattened base properties as they appear among an event's parameters (sorted).
std::string defaultParamsJson() {
  // Bodies are compared as whole strings, so the alphabetical order and the lack of spaces matter.
  // engagement_time_msec is the one number here; the properties themselves are posted as strings.
  return R"("cid":")" + kSessionId + R"(","dcc_version":")" + dccVersion() +
         R"(","engagement_time_msec":1,"env":"GLOBAL","if_live":"0","platform_type":"linkstream","sync_version":"3.0.0.0020")";
}

// What an event without parameters looks like in a body: the engagement time is still there, the
// default parameters are not.
std::string bareEvent(const std::string& name) {
  return R"({"name":")" + name + R"(","params":{"engagement_time_msec":1}})";
}

std::string body(const std::string& clientId, const std::string& events) {
  return R"({"client_id":")" + clientId + R"(","events":[)" + events + "]}";
}

std::string queryFor(const Ga4Credentials& credentials) {
  return "measurement_id=" + credentials.measurementId + "&api_secret=" + credentials.apiSecret;
}

// The process's reporter pointed at a local server, torn down before and after each test; a
// registry store of the test's own.
class AnalyticsApiTest : public testing::Test {
 protected:
  // The registry is replaced before anything else, so no call below can reach the real one.
  // Shutting down and clearing the default parameters removes what an earlier test's initAnalytics
  // left in the shared reporter.
  void SetUp() override {
    zv::os::setRegistry(&registry_);
    shutdownGa();
    GAManager::instance().set_default_params({});
    GAManager::instance().set_endpoint({server_.url(), 1000ms, ""});
  }
  // Shutdown comes first, while the test's server and registry still exist; the fixture's members
  // are destroyed after this returns. The kit and the registry are then unhooked, because both
  // pointers refer to objects of the finished test.
  void TearDown() override {
    shutdownGa();
    GAManager::instance().set_endpoint(Ga4Endpoint::from(serviceSettings()));
    setThirdPartyAnalytics(nullptr);
    zv::os::setRegistry(nullptr);
  }

  // Sets the flag that a first launch would leave in each of its three sections. Without it,
  // set-up would post first-visit events ahead of the test's own and shift the request indexes.
  void markFirstVisitsDone() {
    for (const std::string& section : {std::string("common"), std::string("Cinema 4D"), dccVersion()}) {
      registry_.writeValue("HKEY_CURRENT_USER\\SOFTWARE\\ZVBRIDGE\\" + section, "first_visit", std::string("true"));
    }
  }

  std::vector<RecordedRequest> waitForPosts(size_t count) { return zv::test::waitForPosts(server_, count); }

  zv::os::MemoryRegistry registry_;
  FakeHttpServer server_;
};

// What PluginStart does for analytics, in its order (the legacy sender's part aside).
void simulateLaunch() {
  // The order decides the client id: the launch event goes out under analyticsClientId(), and
  // initAnalytics then switches the reporter to the session id for whatever follows.
  EXPECT_EQ(initGaApp(kProductTypeGa4Only, u"Cinema 4D"), kAnalyticsOk);
  EXPECT_EQ(sendGaEventNoParams("P_C4D_launch", false), kAnalyticsOk);
  EXPECT_EQ(initAnalytics(kProductTypeGa4Only, kSessionId, baseProperties()), kAnalyticsOk);
  EXPECT_EQ(trackEvent("S_launch", {}, false), kAnalyticsOk);
}

TEST_F(AnalyticsApiTest, FirstLaunchPostsFirstVisitsAndLaunchEventsAndTheNextLaunchNoFirstVisit) {
  zv::test::TempDir dir;
  // A file store instead of the fixture's in-memory one, because the second launch below must find
  // the flags through a new object.
  zv::os::FileRegistry firstRun(dir / "registry.json");
  zv::os::setRegistry(&firstRun);
  const std::string analyticsId = analyticsClientId();
  ASSERT_FALSE(analyticsId.empty());

  simulateLaunch();
  // An integer property, to show that it is flattened to "3" and sorted in after the defaults.
  EXPECT_EQ(trackEvent("S_statistics", {{"total_syncs", int32_t{3}}}, false), kAnalyticsOk);
  EXPECT_EQ(flushGa(), kAnalyticsOk);
  EXPECT_EQ(shutdownGa(), kAnalyticsOk);

  const std::string firstCompanion = bareEvent("first_any_except_launch");
  // Six bodies in sending order. A name ending in "_launch" travels alone, while others are
  // preceded by a companion: "first_visit" by "first_any_except_launch", "S_statistics" by
  // "any_except_launch". S_launch gets a companion too, although its name ends the same way. The
  // space in "Cinema 4D" becomes an underscore in the event name but stays in the registry
  // section.
  const std::vector<std::string> expected = {
      body(analyticsId, firstCompanion + "," + bareEvent("first_visit")),
      body(analyticsId, firstCompanion + "," + bareEvent("first_visit_Cinema_4D")),
      body(analyticsId, bareEvent("P_C4D_launch")),
      body(kSessionId, firstCompanion + "," + bareEvent("first_visit_" + dccVersion())),
      body(kSessionId, bareEvent("any_except_launch") + R"(,{"name":"S_launch","params":{)" + defaultParamsJson() + "}}"),
      body(kSessionId, bareEvent("any_except_launch") + R"(,{"name":"S_statistics","params":{)" + defaultParamsJson() +
                           R"(,"total_syncs":"3"}})"),
  };
  auto requests = waitForPosts(expected.size());
  ASSERT_EQ(requests.size(), expected.size());
  // Comparing by index checks the order as well as the contents; the count is asserted first so
  // that the index stays in range.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(requests[i].body, expected[i]) << "request " << i;
    EXPECT_EQ(requests[i].query, queryFor(ga4CredentialsFor(4)));
  }
  // One flag per first-visit event: these three are what silences them on the second launch.
  for (const std::string& section : {std::string("common"), std::string("Cinema 4D"), dccVersion()}) {
    const auto flag = firstRun.readValue("HKEY_CURRENT_USER\\SOFTWARE\\ZVBRIDGE\\" + section, "first_visit");
    EXPECT_EQ(flag, zv::os::RegistryValue(std::string("true"))) << section;
  }

  // After shutdown every GA4 call reports "not set up" until the next set-up.
  EXPECT_EQ(sendGaEvent("P_C4D_start", {}, false), kAnalyticsFailed);
  EXPECT_EQ(sendGaEventNoParams("P_C4D_start", false), kAnalyticsFailed);
  EXPECT_EQ(flushGa(), kAnalyticsFailed);

  // The next start reads the same store from its file.
  zv::os::FileRegistry secondRun(dir / "registry.json");
  zv::os::setRegistry(&secondRun);
  // Drops the six requests of the first run, so that the wait below counts the second run's alone.
  server_.clearRequests();
  simulateLaunch();
  requests = waitForPosts(2);
  // Two instead of the first run's six: the three first-visit posts are gone, and this launch
  // sends no S_statistics.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(eventNames(requests[0]), std::vector<std::string>{"P_C4D_launch"});
  EXPECT_EQ(eventNames(requests[1]), (std::vector<std::string>{"any_except_launch", "S_launch"}));
}

TEST_F(AnalyticsApiTest, ShutdownEndsEvenWhenTheServerNeverAnswers) {
  BlackHoleServer silent;
  GAManager::instance().set_endpoint({silent.url(), 1000ms, ""});
  // With an empty registry this queues five posts: three first visits, P_C4D_launch and S_launch.
  // Sent one after another at 1000 ms each, they would take about five seconds.
  simulateLaunch();
  // Each post waits for its 1000 ms time-out, one after another: shutdown must not wait for
  // them all. Returning at all is what this test checks; the bound is shutdown's deadline.
  EXPECT_EQ(shutdownGa(), kAnalyticsOk);
  // Nothing may stay queued: posts that were not sent by the deadline are given up, not kept for a
  // later set-up.
  EXPECT_EQ(GAManager::instance().pending_post_count(), 0u);
  EXPECT_EQ(sendGaEventNoParams("P_C4D_launch", false), kAnalyticsFailed);
}

TEST_F(AnalyticsApiTest, SendGaEventReturnsBeforeTheServerAnswers) {
  // The server holds its answer until it is destroyed, long after the test's checks.
  server_.reply("/mp/collect", {.status = 204, .delay = 600s});
  // First-visit posts would otherwise stand at the head of the queue, and neither the first
  // request nor the pending count below would match.
  markFirstVisitsDone();
  ASSERT_EQ(initGaApp(kProductTypeGa4Only, u"Cinema 4D"), kAnalyticsOk);

  EXPECT_EQ(sendGaEvent("P_C4D_start", {{"k", "v"}}, false), kAnalyticsOk);
  EXPECT_EQ(sendGaEvent("P_C4D_stop", {{"k", "v"}}, false), kAnalyticsOk);
  ASSERT_TRUE(server_.waitForRequests(1, kWait));
  // The first request has reached the server, which has not answered it, and both calls have
  // long returned: the second post is still waiting behind the first.
  EXPECT_EQ(eventNames(server_.requests()[0]), (std::vector<std::string>{"P_C4D_any_except_launch", "P_C4D_start"}));
  // The count includes the post in flight: one unanswered and one behind it.
  EXPECT_EQ(GAManager::instance().pending_post_count(), 2u);
}

TEST_F(AnalyticsApiTest, EmptyNameIsRefusedAndNothingIsPosted) {
  markFirstVisitsDone();
  ASSERT_EQ(initGaApp(kProductTypeGa4Only, u"Cinema 4D"), kAnalyticsOk);
  EXPECT_EQ(sendGaEvent("", {{"k", "v"}}, false), kAnalyticsEmptyName);
  EXPECT_EQ(sendGaEventNoParams("", false), kAnalyticsEmptyName);
  // The marker goes through the same queue, so a post made by the refused calls would arrive ahead
  // of it. Its name ends in "_launch", which keeps a companion event out of the body.
  EXPECT_EQ(sendGaEventNoParams("marker_launch", false), kAnalyticsOk);
  const auto requests = waitForPosts(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(eventNames(requests[0]), std::vector<std::string>{"marker_launch"});
}

TEST_F(AnalyticsApiTest, CallsBeforeSetUpReportNotSetUp) {
  EXPECT_EQ(sendGaEvent("P_C4D_start", {}, false), kAnalyticsFailed);
  // The buffered form is refused as well, so an event sent too early is not stored until set-up.
  EXPECT_EQ(sendGaEventNoParams("P_C4D_start", true), kAnalyticsFailed);
  EXPECT_EQ(flushGa(), kAnalyticsFailed);
}

TEST_F(AnalyticsApiTest, BufferedEventWaitsForFlushAndGetsNoDefaults) {
  markFirstVisitsDone();
  ASSERT_EQ(initAnalytics(kProductTypeGa4Only, kSessionId, baseProperties()), kAnalyticsOk);
  // Sent first but buffered, so the marker overtakes it. That also shows that an unbuffered send
  // does not carry the buffer along.
  EXPECT_EQ(sendGaEvent("P_C4D_sync", {{"k", "v"}}, true), kAnalyticsOk);
  EXPECT_EQ(sendGaEventNoParams("marker_launch", false), kAnalyticsOk);
  EXPECT_EQ(flushGa(), kAnalyticsOk);

  const auto requests = waitForPosts(2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(eventNames(requests[0]), std::vector<std::string>{"marker_launch"});
  // Only the engagement time and "k" are present, although initAnalytics has registered default
  // parameters.
  EXPECT_EQ(requests[1].body, body(kSessionId, bareEvent("P_C4D_any_except_launch") +
                                                   R"(,{"name":"P_C4D_sync","params":{"engagement_time_msec":1,"k":"v"}})"));
}

// An empty parameter map is still a map: the event gets the default parameters, which an event
// sent without parameters does not.
TEST_F(AnalyticsApiTest, AnEmptyParameterMapGetsTheDefaultsAndNoMapGetsNone) {
  markFirstVisitsDone();
  ASSERT_EQ(initAnalytics(kProductTypeGa4Only, kSessionId, baseProperties()), kAnalyticsOk);
  EXPECT_EQ(sendGaEvent("P_C4D_setting", {}, false), kAnalyticsOk);
  EXPECT_EQ(sendGaEventNoParams("P_C4D_stop", false), kAnalyticsOk);

  std::vector<std::string> bodies;
  for (const RecordedRequest& request : waitForPosts(2)) bodies.push_back(request.body);
  std::sort(bodies.begin(), bodies.end());  // two posts in flight may arrive in either order
  // Both bodies begin with the same companion event, so the sort is decided by the second name:
  // "P_C4D_setting" comes before "P_C4D_stop" because 'e' sorts before 't'.
  EXPECT_EQ(bodies, (std::vector<std::string>{
                        body(kSessionId, bareEvent("P_C4D_any_except_launch") +
                                             R"(,{"name":"P_C4D_setting","params":{)" + defaultParamsJson() + "}}"),
                        body(kSessionId, bareEvent("P_C4D_any_except_launch") + "," + bareEvent("P_C4D_stop")),
                    }));
}

TEST_F(AnalyticsApiTest, TrackEventOfThisProductTypeGoesToGa4OnlyWithFlattenedPropertiesAndDefaults) {
  RecordingThirdPartyAnalytics kit;
  setThirdPartyAnalytics(&kit);
  markFirstVisitsDone();
  ASSERT_EQ(initAnalytics(kProductTypeGa4Only, kSessionId, baseProperties()), kAnalyticsOk);
  EXPECT_EQ(productType(), kProductTypeGa4Only);

  // One value of each flattened kind: true becomes "1", -3 becomes "-3", and 0.25f becomes
  // "0.250000" with six decimals. 0.25 is exact in binary, so the text does not depend on
  // rounding.
  EXPECT_EQ(trackEvent("S_start", {{"first_sync", true}, {"offset", int32_t{-3}}, {"scale", 0.25f}}, false),
            kAnalyticsOk);
  const auto requests = waitForPosts(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body,
            body(kSessionId, bareEvent("any_except_launch") + R"(,{"name":"S_start","params":{"cid":")" + kSessionId +
                                 R"(","dcc_version":")" + dccVersion() +
                                 R"(","engagement_time_msec":1,"env":"GLOBAL","first_sync":"1","if_live":"0",)"
                                 R"("offset":"-3","platform_type":"linkstream","scale":"0.250000",)"
                                 R"("sync_version":"3.0.0.0020"}})"));
  // The kit is installed but must stay unused for this product type, both at set-up and when
  // tracking.
  EXPECT_TRUE(kit.setups.empty());
  EXPECT_TRUE(kit.tracked.empty());
}

TEST_F(AnalyticsApiTest, InitAnalyticsWithoutDccVersionLeavesGa4Alone) {
  AnalyticsProperties properties = baseProperties();
  // The version names a registry section and a first-visit event, so set-up has nothing to work
  // with when it is absent.
  properties.erase("dcc_version");
  EXPECT_EQ(initAnalytics(kProductTypeGa4Only, kSessionId, properties), kAnalyticsNoDccVersion);
  // Still reported as not set up, and the missing "common" section shows that the call gave up
  // before it recorded a first visit.
  EXPECT_EQ(sendGaEventNoParams("P_C4D_launch", false), kAnalyticsFailed);
  EXPECT_FALSE(registry_.keyExists("HKEY_CURRENT_USER\\SOFTWARE\\ZVBRIDGE\\common"));
}

// A store that can neither be read nor written.
class BrokenRegistry final : public zv::os::RegistryStore {
 public:
  // An empty optional reads like a value that was never written, so callers see a first launch
  // whose flag cannot then be saved.
  std::optional<zv::os::RegistryValue> readValue(std::string_view, std::string_view) const override { return {}; }
  bool keyExists(std::string_view) const override { return false; }
  bool writeValue(std::string_view, std::string_view, const zv::os::RegistryValue&) override { return false; }
};

TEST_F(AnalyticsApiTest, RegistryFailureFailsTheSetUpButLeavesGa4SetUpWithoutFirstVisitEvents) {
  BrokenRegistry broken;
  zv::os::setRegistry(&broken);
  // The return value reports the registry, not GA4: the send below still succeeds. The marker
  // being the first request shows that a first visit which could not be recorded is not posted.
  EXPECT_EQ(initGaApp(kProductTypeGa4Only, u"Cinema 4D"), kAnalyticsFailed);
  EXPECT_EQ(sendGaEventNoParams("marker_launch", false), kAnalyticsOk);
  const auto requests = waitForPosts(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(eventNames(requests[0]), std::vector<std::string>{"marker_launch"});
}

struct ProductTypeCase {
  int type;
  const char* project;  // the kit's project query
  bool ga4Tracks;       // trackEvent reaches GA4
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Failure messages then name the product type instead of dumping the struct's bytes.
void PrintTo(const ProductTypeCase& c, std::ostream* out) { *out << "product type " << c.type; }

class AnalyticsProductTypeTest : public AnalyticsApiTest, public testing::WithParamInterface<ProductTypeCase> {};

TEST_P(AnalyticsProductTypeTest, KitAndGa4AreUsedAsTheProductTypeSays) {
  const ProductTypeCase& c = GetParam();
  RecordingThirdPartyAnalytics kit;
  setThirdPartyAnalytics(&kit);
  markFirstVisitsDone();
  // Both set-up calls run, yet the kit must be set up once; the "CID-7" expected below is known to
  // initAnalytics alone.
  ASSERT_EQ(initGaApp(c.type, u"Cinema 4D"), kAnalyticsOk);
  ASSERT_EQ(initAnalytics(c.type, "CID-7", baseProperties()), kAnalyticsOk);

  ASSERT_EQ(kit.setups.size(), 1u);
  // The project query is what varies by type: type 1 ends in "?project=default", type 3 in
  // "?project=production".
  const ThirdPartyAnalyticsSetup expectedSetup{
      "", serviceSettings().thirdPartyAnalyticsUrl + "?project=" + c.project, "CID-7", false,
      {{"identity_render_cid", "CID-7"}}};
  EXPECT_EQ(kit.setups[0], expectedSetup);
  AnalyticsProperties expectedSuper = baseProperties();
  // baseProperties() holds the session id under "cid"; the id passed to initAnalytics has to
  // replace it, so that the kit sees a single identity.
  expectedSuper["cid"] = std::string("CID-7");
  ASSERT_EQ(kit.superProperties.size(), 1u);
  EXPECT_EQ(kit.superProperties[0], expectedSuper);

  EXPECT_EQ(trackEvent("S_start", {{"n", int32_t{1}}}, false), kAnalyticsOk);
  ASSERT_EQ(kit.tracked.size(), 1u);
  EXPECT_EQ(kit.tracked[0].event, "S_start");
  // An unbuffered event leaves nothing behind in the kit's queue.
  EXPECT_TRUE(kit.queueEmpty());

  EXPECT_EQ(sendGaEventNoParams("marker_launch", false), kAnalyticsOk);
  // The marker accounts for one post and trackEvent for the other. For type 3 the marker comes
  // alone, which proves that the tracked event went to the kit and not to GA4.
  const size_t expectedPosts = c.ga4Tracks ? 2 : 1;
  const auto requests = waitForPosts(expectedPosts);
  ASSERT_EQ(requests.size(), expectedPosts);
  if (c.ga4Tracks) {
    EXPECT_EQ(eventNames(requests[0]), (std::vector<std::string>{"any_except_launch", "S_start"}));
  }
  EXPECT_EQ(eventNames(requests.back()), std::vector<std::string>{"marker_launch"});
  // For type 5 this query holds the placeholder "none" twice: its events are posted to GA4 even
  // though it has no credentials of its own.
  for (const auto& request : requests) EXPECT_EQ(request.query, queryFor(ga4CredentialsFor(c.type)));
}

// The GA4-only type is left out because it does not use the kit at all; the tests above cover it.
INSTANTIATE_TEST_SUITE_P(Types, AnalyticsProductTypeTest,
                         testing::Values(ProductTypeCase{1, "default", true}, ProductTypeCase{2, "default", true},
                                         ProductTypeCase{3, "production", false},
                                         ProductTypeCase{5, "production", true}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST(AnalyticsCredentials, TypesOneToFourUseTheirSetAndOthersThePlaceholder) {
  // Types count from 1 and the settings' array from 0, so type 1 uses entry 0 and type 4 uses
  // entry 3.
  for (int type = 1; type <= 4; ++type) {
    EXPECT_EQ(ga4CredentialsFor(type).measurementId, serviceSettings().ga4Credentials[type - 1].measurementId);
    EXPECT_EQ(ga4CredentialsFor(type).apiSecret, serviceSettings().ga4Credentials[type - 1].apiSecret);
  }
  // The values next to both ends of the range, and a negative one; used as type - 1 they would
  // index outside the four sets.
  for (int type : {0, 5, -1}) {
    EXPECT_EQ(ga4CredentialsFor(type).measurementId, "none");
    EXPECT_EQ(ga4CredentialsFor(type).apiSecret, "none");
  }
}

TEST_F(AnalyticsApiTest, KitIsFlushedUntilEmptyUnlessBufferedAndStopsAtTheFirstFailedSend) {
  RecordingThirdPartyAnalytics kit;
  setThirdPartyAnalytics(&kit);
  // Type 3 keeps trackEvent away from GA4, so the counts below concern the kit alone.
  ASSERT_EQ(initAnalytics(3, "CID-7", baseProperties()), kAnalyticsOk);
  trackEvent("S_a", {}, true);
  trackEvent("S_b", {}, true);
  EXPECT_EQ(kit.queued, 2u);
  EXPECT_EQ(kit.flushCalls, 0u);

  // The kit now accepts one send and refuses the next. S_c makes three queued events; the first
  // flush leaves two, the second fails and the loop stops. Without that stop it would spin for as
  // long as sending fails.
  kit.flushesBeforeFailure = 1;
  trackEvent("S_c", {}, false);
  EXPECT_EQ(kit.flushCalls, 2u) << "one send, then the failed one";
  EXPECT_EQ(kit.queued, 2u);

  // The two events left over are not lost: they go out together with S_d once sending works again.
  kit.flushesBeforeFailure = std::numeric_limits<size_t>::max();
  trackEvent("S_d", {}, false);
  EXPECT_TRUE(kit.queueEmpty());
}

TEST_F(AnalyticsApiTest, FailedKitSetUpRegistersNoSuperProperties) {
  RecordingThirdPartyAnalytics kit;
  kit.initSucceeds = false;
  setThirdPartyAnalytics(&kit);
  // A kit that fails to start is not reported to the caller. Super properties are registered after
  // a successful start, so none may appear here.
  EXPECT_EQ(initAnalytics(1, "CID-7", baseProperties()), kAnalyticsOk);
  EXPECT_EQ(kit.setups.size(), 1u);
  EXPECT_TRUE(kit.superProperties.empty());
}

TEST(AnalyticsTimers, CountWholeMillisecondsOnTheInstalledClock) {
  // Time moves by advance() alone, so the expected values are exact. The clock is declared before
  // the ScopedClock and therefore outlives its installation.
  zv::os::ManualClock clock;
  zv::os::ScopedClock installed(clock);
  // The timers are process-wide and a key is never forgotten, so each run takes two keys that no
  // test and no earlier run (--gtest_repeat) of this process has started.
  static int64_t unusedKey = 0x7100;
  // The first run uses 0x7100 and 0x7101, a repeated run 0x7102 and 0x7103; the step must grow if
  // the test needs more keys.
  const int64_t key = unusedKey;
  unusedKey += 2;

  // The result tells a new timer from a restarted one: 1 here, 0 for the second start of the same
  // key.
  EXPECT_EQ(startTimer(key), 1);
  clock.advance(250ms);
  EXPECT_EQ(elapsedMs(key), 250);
  EXPECT_EQ(startTimer(key), 0) << "a running timer is restarted";
  EXPECT_EQ(elapsedMs(key), 0);
  clock.advance(40ms);
  // Counts from the restart: 40, not 250 + 40 = 290.
  EXPECT_EQ(elapsedMs(key), 40);

  // Reading is not free of effects: the 0 is the reading of a timer that this very call has
  // started, which is why 5 ms later it shows 5.
  EXPECT_EQ(elapsedMs(key + 1), 0) << "an unknown key starts its timer";
  clock.advance(5ms);
  EXPECT_EQ(elapsedMs(key + 1), 5);
}

}  // namespace
}  // namespace Zv
