/*
 * Runs Zv::UpdateCheck end to end against a local fake HTTP server and checks both sides: the one
 * request that leaves, and what each scripted reply makes of the update flag and the hooks. A test
 * scripts the server's reply first, builds the check with settings that point at that server, then
 * starts the check and waits for its request to end before it looks at results. The hooks write
 * into a log guarded by a mutex, so their order can be compared as one list. Three lifecycle tests
 * cover repeated checks, shut-down with a reply still on its way, and a hook that throws.
 */
#include "update_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_http_server.h"

namespace {

using namespace std::chrono_literals;
using GaParams = std::map<std::string, std::string>;

// 32 upper-case hexadecimal digits. The request test expects them unchanged as "cid" in the body.
constexpr const char* kClientId = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kUpdatePath = "/orbit-api/upgrade/pluginUpdateAvailable";
// The host differs from the x.example used in scripted offers, so a test can tell a page that fell
// back to the default from one taken out of the reply.
const Zv::UpdatePages kPages{.download = "https://default.example/download", .releaseNotes = "https://default.example/notes"};

// What the hooks saw, in the order they were called.
struct HookLog {
  // Guards the three lists below. The hooks take it for each entry, and the tests take it before
  // they read.
  std::mutex mutex;
  std::vector<std::string> calls;  // "icon", "ga", "dialog"
  std::vector<std::pair<std::string, GaParams>> gaEvents;
  std::vector<Zv::UpdateReply> dialogs;

  // Each hook appends its tag to calls, and the two with arguments also store a copy of them under
  // the same lock, so calls and the matching list never disagree for a reader that holds the
  // mutex.
  Zv::UpdateCheckHooks hooks() {
    return Zv::UpdateCheckHooks{
        .queueSettingsIconRefresh = [this] { add("icon"); },
        .queueUpdateDialog =
            [this](const Zv::UpdateReply& offer) {
              std::lock_guard lock(mutex);
              calls.push_back("dialog");
              dialogs.push_back(offer);
            },
        .sendGaEvent =
            [this](const std::string& name, const GaParams& params) {
              std::lock_guard lock(mutex);
              calls.push_back("ga");
              gaEvents.emplace_back(name, params);
            },
    };
  }
  void add(const char* call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
  }
};

// The 2000 ms time-out sits between the two delays the tests script: a reply held back 300 ms
// still fits into it, one held back 2500 ms does not. The plugin version comes back in two
// expectations, as "version" in the request body and as "current_version" in the event, so all
// three texts have to change together.
Zv::UpdateCheckSettings settingsFor(const zv::test::FakeHttpServer& server, const std::string& updateTag = "S24") {
  return Zv::UpdateCheckSettings{.serviceBase = server.url(),
                                 .clientId = kClientId,
                                 .updateTag = updateTag,
                                 .pluginVersion = "3.0.0.0020",
                                 .defaultPages = kPages,
                                 .timeout = 2000ms,
                                 .caFile = server.caFile()};
}

// Runs one check to its end: the reply has been handled (or dropped) when this returns.
void checkAndWait(Zv::UpdateCheck& check) {
  check.checkForUpdate();
  // Fetched right after the start, and kept in a local so that there is still something to wait on
  // should the check let go of its own request meanwhile.
  const auto request = check.pendingUpdateRequest();
  ASSERT_TRUE(request);
  request->wait();
}

// Compares the whole body as text, so key order and spacing count as well as values. For S24 it
// must read
// {"cid":"0123456789ABCDEF0123456789ABCDEF","pluginType":2,"updateTag":"S24","version":"3.0.0.0020"},
// with the keys in alphabetical order and no blanks.
TEST(UpdateCheckRequest, IsOneCompactSortedJsonPostOverHttps) {
  for (const std::string tag : {"S24", "R23", "2023", "2025", "2026"}) {
    // A new server for each tag starts with an empty request list, which is what lets the count
    // below be exactly one.
    zv::test::FakeHttpServer server(zv::test::FakeHttpServer::Scheme::https);
    server.reply(kUpdatePath, {.status = 200, .body = R"({"code":1})"});
    // No hooks are given. The scripted code 1 makes the reply one to ignore, so none is needed.
    Zv::UpdateCheck check(settingsFor(server, tag), {});
    checkAndWait(check);

    const auto requests = server.requests();
    // Must stop the test when it fails, since the lines below read requests[0].
    ASSERT_EQ(requests.size(), 1u) << tag;
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, kUpdatePath);
    EXPECT_EQ(requests[0].query, "");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // With "Expect: 100-continue" a client may hold the body back until the server sends an
    // interim answer, which would add a round trip to a tiny request.
    EXPECT_FALSE(requests[0].hasHeader("Expect"));
    EXPECT_EQ(requests[0].body, std::string(R"({"cid":")") + kClientId + R"(","pluginType":2,"updateTag":")" + tag +
                                    R"(","version":"3.0.0.0020"})");
  }
}

// The three results differ in their hooks: ignored runs none, noUpdate only refreshes the icon,
// and offer refreshes the icon, sends the event and opens the dialog.
enum class Outcome { ignored, noUpdate, offer };

struct ReplyCase {
  const char* name;
  zv::test::ScriptedReply reply;
  Outcome outcome;
  // The default lets rows without an offer leave this out. A row with Outcome::offer has to fill
  // it, since the test compares the dialog's whole argument with it.
  Zv::UpdateReply offer{};  // when the outcome is an offer: what the dialog and the event get
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// What an offer becomes when it brings no usable text: the version reads "unknown" and both pages
// are the defaults. It is built from kPages, which therefore has to stay above it in this file.
const Zv::UpdateReply kDefaultOffer{true, "unknown", kPages.download, kPages.releaseNotes};

zv::test::ScriptedReply ok(std::string body) { return {.status = 200, .body = std::move(body)}; }

// The text is placed straight after true, so it must be empty or start with a comma:
// ,"latestVersion":"3.1" gives {"code":0,"data":{"canUpgrade":true,"latestVersion":"3.1"}}.
std::string offerWith(const std::string& data) { return R"({"code":0,"data":{"canUpgrade":true)" + data + "}}"; }

class UpdateReplyMatrix : public testing::TestWithParam<ReplyCase> {};

// Each row gets its own server, log and check, so no row sees the flag or the calls of another.
TEST_P(UpdateReplyMatrix, ActsOnlyOnAnAcceptableReply) {
  const ReplyCase& row = GetParam();
  zv::test::FakeHttpServer server(zv::test::FakeHttpServer::Scheme::https);
  // Scripted before the check starts, so that the request finds this reply waiting.
  server.reply(kUpdatePath, row.reply);
  HookLog log;
  Zv::UpdateCheck check(settingsFor(server), log.hooks());
  checkAndWait(check);
  // Holds for ignored rows too: a failed status, a time-out or a dropped connection must not lead
  // to a second request.
  ASSERT_EQ(server.requests().size(), 1u);

  // Declared after the check, so the mutex is released again before the check is destroyed.
  std::lock_guard lock(log.mutex);
  switch (row.outcome) {
    case Outcome::ignored:
      EXPECT_FALSE(check.updateAvailable());
      EXPECT_TRUE(log.calls.empty());
      break;
    case Outcome::noUpdate:
      EXPECT_FALSE(check.updateAvailable());
      // A valid answer without an update still refreshes the icon, so that an icon from an earlier
      // offer can change back.
      EXPECT_EQ(log.calls, std::vector<std::string>{"icon"});
      break;
    case Outcome::offer:
      EXPECT_TRUE(check.updateAvailable());
      // Compares the full list, so a missing, repeated or reordered call fails. The inner
      // parentheses keep the commas of the braces from splitting the macro's arguments.
      EXPECT_EQ(log.calls, (std::vector<std::string>{"icon", "ga", "dialog"}));
      ASSERT_EQ(log.gaEvents.size(), 1u);
      EXPECT_EQ(log.gaEvents[0].first, "P_C4D_update");
      // "latest_version" carries the text after fallback, so an offer without a version reports
      // "unknown".
      EXPECT_EQ(log.gaEvents[0].second,
                (GaParams{{"current_version", "3.0.0.0020"}, {"latest_version", row.offer.latestVersion}}));
      ASSERT_EQ(log.dialogs.size(), 1u);
      EXPECT_EQ(log.dialogs[0], row.offer);
      break;
  }
}

// The rows fix three rules. "code" is cut towards zero: 0.5 and -0.5 become 0 and pass, 1.0 does
// not; false counts as 0, while a string or null is refused. "canUpgrade" has to be a real
// boolean, so 1 or "true" drops the reply. The texts are judged one by one, and a missing,
// mistyped or unacceptable one only falls back to its default while the offer stands. NulInBody
// gives its length, 38, because a plain literal would end at the NUL after 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateReplyMatrix,
    testing::Values(
        ReplyCase{"FullOffer",
                  ok(offerWith(R"(,"latestVersion":"3.1.0.0001","address":"https://x.example/d","updateLogUrl":"http://x.example/n")")),
                  Outcome::offer, {true, "3.1.0.0001", "https://x.example/d", "http://x.example/n"}},
        ReplyCase{"OfferWithoutTexts", ok(offerWith("")), Outcome::offer, kDefaultOffer},
        ReplyCase{"NoUpdate", ok(R"({"code":0,"data":{"canUpgrade":false,"latestVersion":"3.1"}})"), Outcome::noUpdate},
        ReplyCase{"ExtraKeysIgnored", ok(R"({"msg":"x","code":0,"data":{"canUpgrade":false,"more":[1,{}]}})"), Outcome::noUpdate},
        // "code"
        ReplyCase{"CodeOne", ok(R"({"code":1,"data":{"canUpgrade":true}})"), Outcome::ignored},
        ReplyCase{"CodeMinusOne", ok(R"({"code":-1,"data":{"canUpgrade":true}})"), Outcome::ignored},
        ReplyCase{"CodeHalfTruncatesToZero", ok(R"({"code":0.5,"data":{"canUpgrade":true}})"), Outcome::offer, kDefaultOffer},
        ReplyCase{"CodeMinusHalfTruncatesToZero", ok(R"({"code":-0.5,"data":{"canUpgrade":true}})"), Outcome::offer, kDefaultOffer},
        ReplyCase{"CodeOnePointZero", ok(R"({"code":1.0,"data":{"canUpgrade":true}})"), Outcome::ignored},
        ReplyCase{"CodeHuge", ok(R"({"code":1e300,"data":{"canUpgrade":true}})"), Outcome::ignored},
        ReplyCase{"CodeOverflowsToInfinity", ok(R"({"code":1e400,"data":{"canUpgrade":true}})"), Outcome::ignored},
        ReplyCase{"CodeNaNIsNotJson", ok(R"({"code":NaN,"data":{"canUpgrade":true}})"), Outcome::ignored},
        ReplyCase{"CodeHugeUnsigned", ok(R"({"code":18446744073709551615,"data":{"canUpgrade":true}})"), Outcome::ignored},
        ReplyCase{"CodeFalse", ok(R"({"code":false,"data":{"canUpgrade":true}})"), Outcome::offer, kDefaultOffer},
        ReplyCase{"CodeTrue", ok(R"({"code":true,"data":{"canUpgrade":true}})"), Outcome::ignored},
        ReplyCase{"CodeString", ok(R"({"code":"0","data":{"canUpgrade":true}})"), Outcome::ignored},
        ReplyCase{"CodeNull", ok(R"({"code":null,"data":{"canUpgrade":true}})"), Outcome::ignored},
        ReplyCase{"CodeMissing", ok(R"({"data":{"canUpgrade":true}})"), Outcome::ignored},
        // "data" and "canUpgrade"
        ReplyCase{"DataMissing", ok(R"({"code":0})"), Outcome::ignored},
        ReplyCase{"DataNotObject", ok(R"({"code":0,"data":[true]})"), Outcome::ignored},
        ReplyCase{"CanUpgradeMissing", ok(R"({"code":0,"data":{}})"), Outcome::ignored},
        ReplyCase{"CanUpgradeNumber", ok(R"({"code":0,"data":{"canUpgrade":1}})"), Outcome::ignored},
        ReplyCase{"CanUpgradeString", ok(R"({"code":0,"data":{"canUpgrade":"true"}})"), Outcome::ignored},
        // Texts of an offer
        ReplyCase{"AddressNull", ok(offerWith(R"(,"address":null,"updateLogUrl":null)")), Outcome::offer, kDefaultOffer},
        ReplyCase{"AddressNumber", ok(offerWith(R"(,"address":42,"updateLogUrl":4.2)")), Outcome::offer, kDefaultOffer},
        ReplyCase{"AddressFileScheme",
                  ok(offerWith(R"(,"address":"file:///C:/Windows/System32/calc.exe","updateLogUrl":"file:///etc/passwd")")),
                  Outcome::offer, kDefaultOffer},
        ReplyCase{"AddressNotHttp", ok(offerWith(R"(,"address":"ms-settings:x","updateLogUrl":"C:\\run.bat")")),
                  Outcome::offer, kDefaultOffer},
        ReplyCase{"AddressWithLineBreak", ok(offerWith(R"(,"address":"https://x.example/\nrun")")), Outcome::offer,
                  kDefaultOffer},
        ReplyCase{"HugeLatestVersion", ok(offerWith(R"(,"latestVersion":")" + std::string(20000, '9') + "\"")),
                  Outcome::offer, kDefaultOffer},
        ReplyCase{"LatestVersionNumber", ok(offerWith(R"(,"latestVersion":3.1)")), Outcome::offer, kDefaultOffer},
        // Not a reply to read at all
        ReplyCase{"Status500", {.status = 500, .body = offerWith("")}, Outcome::ignored},
        ReplyCase{"Status204", {.status = 204}, Outcome::ignored},
        ReplyCase{"DelayedPastTheTimeOut", {.status = 200, .body = offerWith(""), .delay = 2500ms}, Outcome::ignored},
        ReplyCase{"ConnectionDropped", {.status = 200, .body = offerWith(""), .dropConnection = true}, Outcome::ignored},
        ReplyCase{"PlainText", {.status = 200, .body = "upgrade available", .contentType = "text/plain"}, Outcome::ignored},
        ReplyCase{"EmptyBody", ok(""), Outcome::ignored},
        ReplyCase{"TruncatedJson", ok(R"({"code":0,"data":{"canUpgrade":true)"), Outcome::ignored},
        ReplyCase{"JsonArray", ok(R"([{"code":0,"data":{"canUpgrade":true}}])"), Outcome::ignored},
        ReplyCase{"TrailingGarbage", ok(offerWith("") + "x"), Outcome::ignored},
        ReplyCase{"NulInBody", ok(std::string("{\"code\":0,\0\"data\":{\"canUpgrade\":true}}", 38)), Outcome::ignored},
        ReplyCase{"NestedTooDeep", ok(offerWith(R"(,"x":)" + std::string(30000, '[') + std::string(30000, ']'))),
                  Outcome::ignored},
        // Valid JSON were it read whole: a cut copy must not be taken for it.
        ReplyCase{"HugeBody", ok(offerWith("") + std::string(10 << 20, ' ')), Outcome::ignored}),
    [](const auto& info) { return info.param.name; });

// One check object handles three replies in turn: an offer, no update, and a 503. Only the first
// two are answers, so the flag goes from true to false and then stays.
TEST(UpdateCheckLifecycle, EachCheckIsOneRequestAndTheLastAnswerWins) {
  zv::test::FakeHttpServer server(zv::test::FakeHttpServer::Scheme::https);
  HookLog log;
  Zv::UpdateCheck check(settingsFor(server), log.hooks());
  server.reply(kUpdatePath, ok(offerWith("")));
  checkAndWait(check);
  EXPECT_TRUE(check.updateAvailable());
  // Scripting the same path again replaces the reply for the next request. The flag is true at
  // this point, so false afterwards can only come from this answer.
  server.reply(kUpdatePath, ok(R"({"code":0,"data":{"canUpgrade":false}})"));
  checkAndWait(check);
  EXPECT_FALSE(check.updateAvailable());
  // A failed check keeps the last answer.
  server.reply(kUpdatePath, {.status = 503});
  checkAndWait(check);
  EXPECT_FALSE(check.updateAvailable());

  // One request for each of the three checks, the failed one included.
  EXPECT_EQ(server.requests().size(), 3u);
  std::lock_guard lock(log.mutex);
  // The first three entries belong to the offer and the last "icon" to the second answer. The 503
  // adds nothing.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"icon", "ga", "dialog", "icon"}));
}

// The inner block destroys the check before the log is read, so the final assertion also covers
// hooks that might have run during destruction.
TEST(UpdateCheckLifecycle, NoHookRunsOnceShutDownHasReturned) {
  zv::test::FakeHttpServer server(zv::test::FakeHttpServer::Scheme::https);
  server.reply(kUpdatePath, {.status = 200, .body = offerWith(""), .delay = 300ms});
  HookLog log;
  {
    Zv::UpdateCheck check(settingsFor(server), log.hooks());
    check.checkForUpdate();
    // Makes sure the request is on its way before shut-down starts. Without the wait, shut-down
    // could win the race, and the count of one below would not hold.
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    // The reply is still held back by the server: it arrives after shut-down has begun.
    check.shutdown();
    // Shut-down lets go of the request, and the offer that was under way must not set the flag.
    EXPECT_FALSE(check.pendingUpdateRequest());
    EXPECT_FALSE(check.updateAvailable());
    // A check after shut-down sends nothing.
    check.checkForUpdate();
    const auto late = check.pendingUpdateRequest();
    // The late check still hands out a request object, one that is already finished, so a caller
    // that waits on it returns at once.
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->ready());
  }
  // Only the request from before shut-down was counted, which shows that the late check sent none.
  EXPECT_EQ(server.requests().size(), 1u);
  std::lock_guard lock(log.mutex);
  EXPECT_TRUE(log.calls.empty());
}

// Hands the reply straight to onUpdateResponse, so nothing goes over the network and the server
// serves only to fill the settings.
TEST(UpdateCheckLifecycle, AFailingHookEndsOnlyThatReplysHandling) {
  zv::test::FakeHttpServer server;
  // The icon hook is the first to run for an offer, so its exception comes before the event and
  // the dialog, whose hooks are left unset here.
  Zv::UpdateCheckHooks hooks{.queueSettingsIconRefresh = [] { throw std::runtime_error("no main thread"); }};
  Zv::UpdateCheck check(settingsFor(server), hooks);
  EXPECT_NO_THROW(check.onUpdateResponse(200, offerWith("")));
  // The flag is set although the hook threw, so the answer itself does not depend on the hooks
  // succeeding.
  EXPECT_TRUE(check.updateAvailable());
}

}  // namespace
