// The stand-in's renderer behaviour, run on a thread of the test and driven over a real socket
// and real shared memory with hand-built plug-in bytes.
#include "renderer_process.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "in_process_renderer.h"
#include "plugin_side.h"
#include "wire_bytes.h"

using nlohmann::json;
using zv::test::eventually;
using zv::test::InProcessRenderer;
using zv::test::PluginClient;
using zv::test::WireBytes;

namespace {

// The bytes of one attach: the message number 3, then the path as a counted string.
WireBytes attachMessage(const std::u16string& path) { return WireBytes().i32(3).wstr(path); }

// Has to be checked before back() is called on the list, which is not allowed on an empty array.
bool hasAttach(const json& record) { return !record["attach"].empty(); }

// A good attach on a connection of its own, as proof that the stand-in still serves.
void expectStillServing(InProcessRenderer& renderer) {
  zv::test::sendAlone(renderer.port(), attachMessage(u"/still/alive.c4d"));
  // Looks at the last attach because the case under test may have added one of its own before
  // this.
  renderer.recordWhen([](const json& r) { return hasAttach(r) && r["attach"].back()["path"] == "/still/alive.c4d"; });
}

}  // namespace

TEST(RendererLifecycle, PublishesPortAndBecomesReadyThenAttachesTheDocument) {
  InProcessRenderer renderer;
  const uint16_t port = renderer.port();
  // Status 1 has to be seen before the attach goes out, since the attach moves it on to 4 and this
  // check could then miss it.
  ASSERT_TRUE(eventually([] { return zv::test::rendererStatus() == 1; }));
  EXPECT_EQ(zv::test::publishedPort(), port);

  // The path mixes a letter outside ASCII with a character outside the 16-bit range. The latter
  // takes two UTF-16 units, d83d and de00, which the expected JSON below spells out as a pair.
  zv::test::sendAlone(port, attachMessage(u"/docs/Szene \u00e4 \U0001F600.c4d"));

  ASSERT_TRUE(eventually([] { return zv::test::rendererStatus() == 4; }));
  // The mapping already shows 4, but the record is written separately, so the test waits for the
  // record to catch up before comparing it.
  const json record = renderer.recordWhen([](const json& r) { return r["statusHistory"].back() == 4; });
  EXPECT_EQ(record["attach"], json::parse(R"([{"path": "/docs/Szene \u00e4 \ud83d\ude00.c4d"}])"));
  EXPECT_EQ(record["statusHistory"], json::parse("[0, 1, 4]"));
  EXPECT_EQ(record["launch"]["pluginFile"], "/docs/scene.c4d");
  EXPECT_EQ(record["errors"], json::array());
}

TEST(RendererLifecycle, RemovesItsMappingsWhenStopped) {
  InProcessRenderer renderer;
  renderer.port();
  // Makes sure that the mapping exists while the renderer runs. Without this the checks after
  // stop() would also pass if it had never been created.
  ASSERT_TRUE(zv::test::rendererStatus().has_value());
  EXPECT_EQ(renderer.stop(), 0);
  EXPECT_FALSE(zv::test::rendererStatus().has_value());
  EXPECT_FALSE(zv::test::publishedPort().has_value());
  // Looks at the whole namespace, so an object left behind under another name is caught as well.
  EXPECT_TRUE(renderer.shm().objectsUnderPrefix().empty());
}

// The statuses a script steps through are all written, in order, before the first connection is
// served; "ignore" keeps the attach from adding a status of its own.
TEST(RendererLifecycle, StepsThroughTheScriptedStatuses) {
  struct Case {
    const char* script;
    const char* history;
  };
  // Every history begins with 0. Scripted statuses follow in order, and then comes 1, or 2 with
  // "busyRendering", or nothing more with "neverReady". The sequence 3, 5 therefore gives [0, 3,
  // 5, 1].
  const Case cases[] = {
      {R"({})", "[0, 1]"},
      {R"({"statusSequence": [{"status": 3, "holdMs": 1}, {"status": 5}]})", "[0, 3, 5, 1]"},
      {R"({"busyRendering": true})", "[0, 2]"},
      {R"({"neverReady": true, "statusSequence": [{"status": 3}]})", "[0, 3]"},
      {R"({"neverReady": true})", "[0]"},
  };
  for (const auto& c : cases) {
    json script = json::parse(c.script);
    script["attachResponse"] = "ignore";
    InProcessRenderer renderer(script);
    zv::test::sendAlone(renderer.port(), attachMessage(u"/a.c4d"));
    // Once the attach is in the record the history is complete, so no separate wait for the
    // statuses is needed.
    const json record = renderer.recordWhen(hasAttach);
    EXPECT_EQ(record["statusHistory"], json::parse(c.history)) << c.script;
    // The last recorded status must also be the one that is visible in shared memory.
    EXPECT_EQ(zv::test::rendererStatus(), record["statusHistory"].back().get<int16_t>()) << c.script;
  }
}

TEST(RendererLifecycle, CancelOnAttachRaisesTheCancelFlagAndStaysReady) {
  InProcessRenderer renderer(json{{"attachResponse", "cancel"}});
  zv::test::sendAlone(renderer.port(), attachMessage(u"/a.c4d"));
  // The flag is the second 16-bit word of the status mapping, next to the status itself, so each
  // can change without the other.
  ASSERT_TRUE(eventually([] { return zv::test::cancelFlag() == 1; }));
  EXPECT_EQ(zv::test::rendererStatus(), 1);
}

TEST(RendererLifecycle, PublishesTheOverriddenPortButListensOnItsOwn) {
  // The port mapping is read as a signed 16-bit word, in which 65535 appears as -1.
  // publishedPort() converts it back to unsigned, so the largest port tests that path too.
  InProcessRenderer renderer(json{{"portOverride", 65535}});
  const uint16_t port = renderer.port();
  EXPECT_EQ(zv::test::publishedPort(), 65535);
  EXPECT_NE(port, 65535);
  EXPECT_EQ(renderer.record()["launch"]["publishedPort"], 65535);
}

TEST(RendererLifecycle, ExitAfterAttachEndsTheRunAndRemovesTheMappings) {
  InProcessRenderer renderer(json{{"exitAfterAttach", true}});
  zv::test::sendAlone(renderer.port(), attachMessage(u"/a.c4d"));
  // Nothing calls stop() here: the attach alone has to end the run.
  ASSERT_TRUE(renderer.waitUntilFinished());
  EXPECT_EQ(renderer.exitCode(), 0);
  EXPECT_EQ(renderer.record()["attach"].size(), 1u);
  EXPECT_FALSE(zv::test::rendererStatus().has_value());
}

TEST(RendererLifecycle, CountsConnectionsClosedBeforeAnyByte) {
  InProcessRenderer renderer;
  zv::test::sendAlone(renderer.port(), WireBytes());
  const json record = renderer.recordWhen([](const json& r) { return r["emptyConnections"] == 1; });
  // Such a connection is counted in a field of its own and is not treated as a malformed peer.
  EXPECT_EQ(record["errors"], json::array());
}

TEST(Notifications, AreDecodedIntoTheRecord) {
  struct Case {
    WireBytes message;
    const char* expected;
  };
  // Nine floats in the order position, forward, up. The three vectors differ, so a mix-up between
  // them would show in the record.
  const std::vector<float> camera = {1, 2, 3, 0, 0, 1, 0, 1, 0};
  // In message 4 the count says how many cameras follow, each with id, name, the nine floats and
  // the field of view. Message 5 carries a single camera without id or name and puts the sync name
  // last. The value 45.5 is exact in a float, so it compares equal to the JSON number.
  const Case cases[] = {
      {WireBytes().i32(4).wstr(u"Scene").i32(2)
           .wstr(u"00000000000000AB").wstr(u"Cam A").floats(camera).f32(45.5f)
           .wstr(u"00000000000000CD").wstr(u"Cam B").floats(camera).f32(60),
       R"({"message": 4, "sceneName": "Scene", "items": [
            {"id": "00000000000000AB", "name": "Cam A", "position": [1,2,3], "forward": [0,0,1], "up": [0,1,0], "fov": 45.5},
            {"id": "00000000000000CD", "name": "Cam B", "position": [1,2,3], "forward": [0,0,1], "up": [0,1,0], "fov": 60}]})"},
      {WireBytes().i32(4).wstr(u"Empty").i32(0), R"({"message": 4, "sceneName": "Empty", "items": []})"},
      {WireBytes().i32(5).floats(camera).f32(30).wstr(u"/docs/scene.c4d"),
       R"({"message": 5, "position": [1,2,3], "forward": [0,0,1], "up": [0,1,0], "fov": 30, "syncName": "/docs/scene.c4d"})"},
      {WireBytes().i32(6).wstr(u"/docs/scene.c4d").wstr(u"<Lights/>"),
       R"({"message": 6, "path": "/docs/scene.c4d", "xml": "<Lights/>"})"},
      {WireBytes().i32(14).wstr(u"{\"model_file_path\":\"/d.c4d\"}"),
       R"({"message": 14, "json": {"model_file_path": "/d.c4d"}})"},
      {WireBytes().i32(18).wstr(u"{\"CameraAnimations\":null}"),
       R"({"message": 18, "json": {"CameraAnimations": null}})"},
  };
  for (const auto& c : cases) {
    InProcessRenderer renderer;
    zv::test::sendAlone(renderer.port(), c.message);
    const json record = renderer.recordWhen([](const json& r) { return !r["notifications"].empty(); });
    // The expected value is an array of one, so a message that was recorded twice would fail too.
    EXPECT_EQ(record["notifications"], json::array({json::parse(c.expected)}));
    EXPECT_EQ(record["errors"], json::array()) << c.expected;
  }
}

// Whatever a peer sends, the stand-in records an error, drops that connection, and serves the
// next one.
TEST(MalformedPeer, CostsOnlyItsConnection) {
  struct Case {
    const char* name;
    WireBytes bytes;
    const char* errorPart;
  };
  // Where the data stops decides the error. Ending between two items gives "more was due", as when
  // the path is missing altogether, while ending within one gives "inside an item", as when a
  // count of 10 is followed by only 4 bytes. Counts that are negative or too large are refused by
  // their value.
  const Case cases[] = {
      {"unknown message", WireBytes().i32(99), "unknown message 99"},
      {"attach cut inside the path", WireBytes().i32(3).i32(10).raw(u"ab", 4), "inside an item"},
      {"attach without its path", WireBytes().i32(3), "more was due"},
      {"negative string count", WireBytes().i32(3).i32(-1), "out of range"},
      {"string count beyond the limit", WireBytes().i32(6).i32(0x7FFFFFFF), "out of range"},
      {"attach with bytes after it", attachMessage(u"/x.c4d").i32(7), "unexpected bytes"},
      {"scene cameras with a negative count", WireBytes().i32(4).wstr(u"S").i32(-3), "negative item count"},
      {"view camera cut short", WireBytes().i32(5).f32(1).f32(2), "inside an item"},
      {"lights JSON that is not JSON", WireBytes().i32(14).wstr(u"{oops"), "not JSON"},
  };
  for (const auto& c : cases) {
    // With "ignore" an attach has no effect on the status, so the attaches sent in this test
    // change nothing but the record.
    InProcessRenderer renderer(json{{"attachResponse", "ignore"}});
    zv::test::sendAlone(renderer.port(), c.bytes);
    const json record = renderer.recordWhen([](const json& r) { return !r["errors"].empty(); });
    EXPECT_NE(record["errors"][0].get<std::string>().find(c.errorPart), std::string::npos)
        << c.name << ": " << record["errors"][0];
    expectStillServing(renderer);
  }
}

TEST(MalformedPeer, ThatStaysSilentIsDroppedAfterTheIdleTimeOut) {
  // The short limit of 50 ms keeps the test quick. It applies to the good attach below as well,
  // which sends its whole message at once.
  InProcessRenderer renderer(json{{"idleTimeoutMs", 50}, {"attachResponse", "ignore"}});
  // Stays open to the end of the test, so the connection can end only through the time-out and not
  // because the peer closed it.
  PluginClient silent(renderer.port());
  silent.send(WireBytes().i32(3));  // the path never follows
  const json record = renderer.recordWhen([](const json& r) { return !r["errors"].empty(); });
  EXPECT_NE(record["errors"][0].get<std::string>().find("sent nothing"), std::string::npos);
  expectStillServing(renderer);
}
