/*
 * Follows analytics events from the report calls through the sender's queue to a local collector,
 * and checks the forms that arrive. start() comes before reporting, and stop() with a deadline
 * sends what is queued before the tests read the server's record. Each form ends in a random
 * field, which is checked and cut off so that the rest can be compared as text. The later cases
 * use collectors that stall or cannot be used, to show that reporting does not wait for the
 * network and that stopping and destruction stay within bounds.
 */
#include "ua_event_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fake_http_server.h"
#include "stalled_name_lookup.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kClientId = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kTrackingId = "UA-1234-5";

// Sets only the address and the tracking id; the other members, such as readTimeout, keep their
// defaults.
Zv::UACollector collectorAt(const std::string& baseUrl) {
  return Zv::UACollector{.baseUrl = baseUrl, .trackingId = kTrackingId};
}

// The form with its random "z" checked for range and cut off, so the rest compares exactly.
std::string formWithoutCacheBuster(const std::string& body) {
  // The `$` requires "z" to be the last field. At most five digits are matched, so std::stoul
  // cannot overflow; "&z=10000" passes and "&z=10001" is reported as bad.
  static const std::regex tail("&z=([0-9]{1,5})$");
  std::smatch match;
  if (!std::regex_search(body, match, tail) || std::stoul(match[1]) > 10000) return "bad z in: " + body;
  return match.prefix();
}

// The fields stand in alphabetical order, with "z" following at the end. The caller passes those
// between "cid" and "t", already encoded, such as "ea=start&ec=sync".
std::string expectedForm(const std::string& fieldsBetweenCidAndT) {
  return std::string("cid=") + kClientId + "&" + fieldsBetweenCidAndT + "&t=event&tid=" + kTrackingId + "&v=1";
}

class UAEventSenderTest : public testing::Test {
 protected:
  void SetUp() override { server.reply("/collect", {.status = 200, .contentType = "text/plain"}); }

  // A failed ASSERT in here leaves only this helper; the calling test goes on with its next line.
  void start() { ASSERT_EQ(sender.start("S24", "3.0.0.0020", kClientId), Zv::UAEventSender::kQueued); }

  std::vector<std::string> formsReceived() const {
    std::vector<std::string> forms;
    for (const auto& request : server.requests()) forms.push_back(formWithoutCacheBuster(request.body));
    return forms;
  }

  // Declared before the sender, which needs its address. The sender is also destroyed first, while
  // the server still exists.
  zv::test::FakeHttpServer server;
  Zv::UAEventSender sender{collectorAt(server.url())};
};

TEST_F(UAEventSenderTest, PostsOneFormPerEventToCollect) {
  start();
  EXPECT_EQ(sender.report("sync", "start"), Zv::UAEventSender::kQueued);
  // The report call only queues the event. The server's record is complete only once stop() has
  // returned, so it is read after that.
  ASSERT_EQ(sender.stop(30s), Zv::UAEventSender::kQueued);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/collect");
  EXPECT_EQ(requests[0].query, "");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(formWithoutCacheBuster(requests[0].body), expectedForm("ea=start&ec=sync"));
}

TEST_F(UAEventSenderTest, SendsEventsInReportOrderWithEncodedTexts) {
  start();
  // Queues two events, built from the two texts that start() was given: "S24" and "3.0.0.0020".
  sender.reportVersions();
  // The two escaped bytes are one UTF-8 letter and are encoded byte by byte as %C3%A9; the space
  // becomes %20, not "+".
  sender.report("export", "zva all/\xC3\xA9");
  // Left as they are, "&" and "=" would split the action into extra form fields.
  sender.report("sync", "a&b=c");
  ASSERT_EQ(sender.stop(30s), Zv::UAEventSender::kQueued);

  EXPECT_EQ(formsReceived(), (std::vector<std::string>{
                                 expectedForm("ea=S24&ec=dcc_version"),
                                 expectedForm("ea=3.0.0.0020&ec=converter_version"),
                                 expectedForm("ea=zva%20all%2F%C3%A9&ec=export"),
                                 expectedForm("ea=a%26b%3Dc&ec=sync"),
                             }));
}

TEST_F(UAEventSenderTest, StopDrainsEveryQueuedEventFirst) {
  start();
  constexpr int kEvents = 40;
  for (int i = 0; i < kEvents; ++i) sender.report("sync", "action" + std::to_string(i));
  ASSERT_EQ(sender.stop(60s), Zv::UAEventSender::kQueued);

  const auto forms = formsReceived();
  ASSERT_EQ(forms.size(), size_t{kEvents});
  // Compares by position, so a lost, doubled or reordered event fails here even if the count is
  // right.
  for (int i = 0; i < kEvents; ++i) EXPECT_EQ(forms[i], expectedForm("ea=action" + std::to_string(i) + "&ec=sync"));
}

TEST_F(UAEventSenderTest, FileSizesCarryTheirBucketAsLabelAndMiBAsValue) {
  zv::test::TempDir folder;
  const std::filesystem::path scene = folder.write("scene.c4d", "");
  const std::filesystem::path archive = folder.write("scene.zva", "");
  // Resizing gives the files their size without writing any content. 6 MiB gives the value 6 and
  // the label 10; 5 MiB plus one byte gives the value 5 and still the label 5, because the extra
  // byte does not count as another MiB.
  std::filesystem::resize_file(scene, 6u << 20);
  std::filesystem::resize_file(archive, (5u << 20) + 1);
  start();
  EXPECT_EQ(sender.reportFileSize("sync", scene.u16string()), Zv::UAEventSender::kQueued);
  EXPECT_EQ(sender.reportFileSize("export", archive.u16string()), Zv::UAEventSender::kQueued);
  // A file whose size cannot be read queues no event, which is why only two forms are expected
  // below.
  EXPECT_EQ(sender.reportFileSize("export", (folder.path() / "missing.zva").u16string()), Zv::UAEventSender::kNoSize);
  ASSERT_EQ(sender.stop(30s), Zv::UAEventSender::kQueued);

  EXPECT_EQ(formsReceived(), (std::vector<std::string>{
                                 expectedForm("ea=c4d_file_size&ec=sync&el=10&ev=6"),
                                 expectedForm("ea=zva_file_size&ec=export&el=5&ev=5"),
                             }));
}

TEST_F(UAEventSenderTest, ReportsEachFileKeyOncePerCategory) {
  zv::test::TempDir folder;
  const std::u16string file = std::filesystem::path(folder.write("scene.c4d", "x")).u16string();
  const std::u16string missing = (folder.path() / "gone.zva").u16string();
  start();
  // Repeats are recognised by key and category together, so the same key may be reported once as
  // "sync" and once as "export".
  EXPECT_EQ(sender.reportFileOnce("doc1", file, "sync"), Zv::UAEventSender::kQueued);
  EXPECT_EQ(sender.reportFileOnce("doc1", file, "sync"), Zv::UAEventSender::kAlreadyReported);
  // Any category but "sync" counts as "export".
  EXPECT_EQ(sender.reportFileOnce("doc1", file, "zva"), Zv::UAEventSender::kQueued);
  EXPECT_EQ(sender.reportFileOnce("doc1", file, "export"), Zv::UAEventSender::kAlreadyReported);
  // A key whose file has no size is still recorded.
  EXPECT_EQ(sender.reportFileOnce("doc2", missing, "sync"), Zv::UAEventSender::kNoSize);
  EXPECT_EQ(sender.reportFileOnce("doc2", file, "sync"), Zv::UAEventSender::kAlreadyReported);
  ASSERT_EQ(sender.stop(30s), Zv::UAEventSender::kQueued);

  // The action follows the category, not the file name: scene.c4d reported as "zva" goes out as
  // zva_file_size. One byte is 0 whole MiB and falls into the smallest bucket, 5.
  EXPECT_EQ(formsReceived(), (std::vector<std::string>{
                                 expectedForm("ea=c4d_file_size&ec=sync&el=5&ev=0"),
                                 expectedForm("ea=zva_file_size&ec=export&el=5&ev=0"),
                             }));
}

TEST_F(UAEventSenderTest, QueuesNothingBeforeStartButStillRecordsFileKeys) {
  zv::test::TempDir folder;
  const std::u16string file = std::filesystem::path(folder.write("scene.c4d", "x")).u16string();
  EXPECT_EQ(sender.report("sync", "start"), Zv::UAEventSender::kNotStarted);
  EXPECT_EQ(sender.reportVersions(), Zv::UAEventSender::kNotStarted);
  EXPECT_EQ(sender.reportFileSize("sync", file), Zv::UAEventSender::kNotStarted);
  // The key is recorded although nothing is queued, so a file first reported before start() counts
  // as already reported afterwards.
  EXPECT_EQ(sender.reportFileOnce("doc", file, "sync"), Zv::UAEventSender::kNotStarted);
  EXPECT_EQ(sender.reportFileOnce("doc", file, "sync"), Zv::UAEventSender::kAlreadyReported);
  // Stopping a sender that was not started changes nothing, and start() still works below.
  EXPECT_EQ(sender.stop(), Zv::UAEventSender::kNotStarted);

  // Started afterwards, only what is reported from then on goes out.
  start();
  sender.report("sync", "stop");
  ASSERT_EQ(sender.stop(30s), Zv::UAEventSender::kQueued);
  EXPECT_EQ(formsReceived(), std::vector<std::string>{expectedForm("ea=stop&ec=sync")});
}

TEST(UAEventQueueTest, KeepsAtMostItsCapacityOfLiveEventsButAlwaysTheStopMarker) {
  Zv::UAEventQueue queue;
  // Two more than the 1024 live events the queue holds: 0 to 1023 stay, 1024 and 1025 are dropped.
  for (int i = 0; i < 1026; ++i) queue.push(Zv::UAEvent{.category = "c", .action = std::to_string(i)});
  // Pushed while the queue is full. If the marker counted against the capacity, a stop request
  // could be lost just when the backlog is greatest.
  queue.push(Zv::UAEvent{.live = false});
  EXPECT_EQ(queue.dropped(), 2u);  // the two newest events, not the stop marker
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(queue.pop(false).action, std::to_string(i));
}

TEST(UAEventSenderCallers, ReportReturnsWhileTheCollectorHasNotAnswered) {
  // The collector holds its answer, and the client would wait for it, far longer than the test
  // may run: a report that waited for the network would never return here.
  zv::test::FakeHttpServer server;
  server.reply("/collect", {.status = 200, .delay = 10min});
  Zv::UACollector collector = collectorAt(server.url());
  collector.readTimeout = 10min;
  Zv::UAEventSender sender(collector);
  ASSERT_EQ(sender.start("S24", "3.0.0.0020", kClientId), Zv::UAEventSender::kQueued);

  EXPECT_EQ(sender.report("sync", "start"), Zv::UAEventSender::kQueued);
  EXPECT_EQ(sender.report("sync", "stop"), Zv::UAEventSender::kQueued);
  // Once the first post has arrived, exactly one is in flight and the second event is still
  // waiting, so the single request counted at the end shows that the backlog was dropped.
  ASSERT_TRUE(server.waitForRequests(1, 30s));
  // Past its deadline, stop() drops the backlog and cuts the unanswered post short.
  EXPECT_EQ(sender.stop(100ms), Zv::UAEventSender::kQueued);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(UAEventSenderCallers, AnUnusableCollectorAddressLosesEventsQuietly) {
  // start() does not report that this address cannot be used. kQueued means only that an event was
  // accepted, not that it was delivered.
  Zv::UAEventSender sender(collectorAt("ftp://127.0.0.1:1"));
  ASSERT_EQ(sender.start("S24", "3.0.0.0020", kClientId), Zv::UAEventSender::kQueued);
  EXPECT_EQ(sender.report("sync", "start"), Zv::UAEventSender::kQueued);
  EXPECT_EQ(sender.stop(30s), Zv::UAEventSender::kQueued);
}

TEST(UAEventSenderStop, EndsWithinItsDeadlineAgainstACollectorThatNeverAnswers) {
  zv::test::BlackHoleServer blackHole;
  Zv::UAEventSender sender(collectorAt(blackHole.url()));
  ASSERT_EQ(sender.start("S24", "3.0.0.0020", kClientId), Zv::UAEventSender::kQueued);
  // Stays below the queue's capacity of 1024, so the full 1000 are waiting or in flight. Letting
  // each run into its own time-out in turn would far exceed the bound below.
  for (int i = 0; i < 1000; ++i) sender.report("sync", "sync");

  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(sender.stop(1s), Zv::UAEventSender::kQueued);
  // A generous bound: the deadline plus, at worst, one post ended by its own time-outs.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
}

TEST(UAEventSenderStop, EndsWithinItsDeadlineWhileTheCollectorsNameLookupHangs) {
  zv::test::StalledNameLookups stalled;
  Zv::UAEventSender sender(collectorAt("http://collect" + std::string(zv::test::StalledNameLookups::stalledDomain)));
  ASSERT_EQ(sender.start("S24", "3.0.0.0020", kClientId), Zv::UAEventSender::kQueued);
  for (int i = 0; i < 10; ++i) sender.report("sync", "sync");
  // Waits until a lookup has begun, so that stop() really meets a sender held up in the resolver.
  ASSERT_TRUE(stalled.waitForLookups(1, 10s));

  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(sender.stop(100ms), Zv::UAEventSender::kQueued);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);  // not the stall's minute
}

TEST(UAEventSenderStop, DestroyingAStartedSenderStopsIt) {
  zv::test::BlackHoleServer blackHole;
  const auto begin = std::chrono::steady_clock::now();
  {
    Zv::UAEventSender sender(collectorAt(blackHole.url()));
    // There is no call to stop() here; leaving the block is what ends the sender. The time
    // measured also includes its construction and the reports.
    sender.start("S24", "3.0.0.0020", kClientId);
    for (int i = 0; i < 100; ++i) sender.report("sync", "sync");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
}

}  // namespace
