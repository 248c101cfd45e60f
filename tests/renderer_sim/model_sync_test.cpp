// Model syncs against the stand-in: the handshake and the data phase played by hand over a real
// socket, with the blocks in a real bulk mapping, as the plug-in plays them.
#include "model_sync.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "in_process_renderer.h"
#include "os/shared_memory.h"
#include "plugin_side.h"
#include "wire_bytes.h"

using nlohmann::json;
using zv::os::SharedMemory;
using zv::test::InProcessRenderer;
using zv::test::PluginClient;
using zv::test::WireBytes;

namespace {

// Size of the bulk mapping in bytes. It must hold the largest single block, not the whole scene,
// because each block overwrites the one before. The record reports it too, so expectedSync() uses
// the same constant.
constexpr size_t bulkSize = 4096;
const std::u16string header =
    u"{\"dccPluginInfo\":\"C4D_3.0.0.0020\",\"materialVersion\":2,\"model_file_path\":\"/docs/scene.c4d\","
    u"\"textureFolder\":\"\",\"triangleCount\":2}";
// The two matrices differ, so instances that were swapped or read from a wrong offset would show
// in the record. This one carries its translation 1, 2, 3 in elements 12 to 14.
const std::vector<float> translated = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
const std::vector<float> scaled = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
// Three vertices of three floats each. The count sent over TCP is the number of floats, 9, not the
// number of vertices.
const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const std::vector<float> uvs = {0, 0, 1, 0, 0, 1};

// One step of the data phase: what goes into the bulk mapping first, what then goes over TCP,
// and how many acknowledgements follow.
struct Step {
  // Empty when the step leaves the mapping as it is, which is the case for counts of zero and for
  // items that travel over TCP alone.
  std::optional<WireBytes> bulk;
  WireBytes tcp;
  int acks;
};

// The test scene: materials Red and Blue, two instances of the mesh "Cube" (one triangle without
// normals), ending as command 7 or 11 ends.
std::vector<Step> sceneSteps(int32_t command) {
  // The order is fixed: version and header, materials, instances, the used-mesh count, then for
  // the mesh its name, positions, normals, uvs, an extra block and indices. A block with count 0
  // puts nothing in the mapping but is still acknowledged. These nine steps bring seven
  // acknowledgements: one for materials, one for instances and five for the mesh.
  std::vector<Step> steps = {
      {std::nullopt, WireBytes().i32(11).wstr(header), 0},
      {WireBytes().wstr(u"Red").wstr(u"<Material><Name>Red</Name></Material>").wstr(u"Blue").wstr(u"<M/>"),
       WireBytes().i32(2), 1},
      {WireBytes().wstr(u"Cube").wstr(u"Red").floats(translated).wstr(u"Cube").wstr(u"Blue").floats(scaled),
       WireBytes().i32(2), 1},
      {std::nullopt, WireBytes().i32(1).wstr(u"Cube"), 0},
      {WireBytes().floats(positions), WireBytes().i32(9), 1},
      {std::nullopt, WireBytes().i32(0), 1},
      {WireBytes().floats(uvs), WireBytes().i32(6), 1},
      {std::nullopt, WireBytes().i32(0), 1},
      {WireBytes().ints({0, 1, 2}), WireBytes().i32(3), 1},
  };
  // Command 7 sends nothing more and gets one last acknowledgement, 8 in all. Command 11 sends the
  // instance paths with the marker 1 and gets two, 9 in all.
  if (command == 7) steps.push_back({std::nullopt, WireBytes(), 1});
  else steps.push_back({WireBytes().wstr(u"{\"instance_paths\":[\"Cube.1/Red\",\"Cube.2/Blue\"]}"), WireBytes().i32(1), 2});
  return steps;
}

// Plays `steps`; returns the acknowledgements received before the first one that did not come.
int play(PluginClient& client, SharedMemory& bulk, const std::vector<Step>& steps) {
  int acks = 0;
  for (const Step& step : steps) {
    if (step.bulk) zv::test::putInBulk(bulk, *step.bulk);
    client.send(step.tcp);
    for (int i = 0; i < step.acks; ++i) {
      // Stops on a value other than 0 as well as on a closed or silent connection, since an empty
      // optional also compares unequal to 0.
      if (client.receiveInt32() != 0) return acks;
      ++acks;
    }
  }
  return acks;
}

// Sends the command and the sync name, then returns the answer. 0 lets the data phase begin, and
// an empty result means that the connection ended without four bytes of answer.
std::optional<int32_t> handshake(PluginClient& client, int32_t command) {
  client.send(WireBytes().i32(command).wstr(u"/docs/scene.c4d"));
  return client.receiveInt32();
}

// Builds the full record of a sync of sceneSteps(). The numbers may be written as integers here
// because the JSON library compares them with floating-point values by value.
json expectedSync(int32_t command, int acks) {
  json sync = json::parse(R"({
    "syncName": "/docs/scene.c4d", "answer": 0, "outcome": "complete", "complete": true, "formatVersion": 11,
    "header": {"dccPluginInfo": "C4D_3.0.0.0020", "materialVersion": 2, "model_file_path": "/docs/scene.c4d",
               "textureFolder": "", "triangleCount": 2},
    "materials": [{"name": "Red", "xml": "<Material><Name>Red</Name></Material>"}, {"name": "Blue", "xml": "<M/>"}],
    "instances": [{"mesh": "Cube", "material": "Red", "matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 1,2,3,1]},
                  {"mesh": "Cube", "material": "Blue", "matrix": [2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1]}],
    "usedMeshCount": 1,
    "meshes": [{"name": "Cube", "positions": [0,0,0, 1,0,0, 0,1,0], "normals": [], "uvs": [0,0, 1,0, 0,1],
                "extraCount": 0, "indices": [0,1,2]}]})");
  sync["command"] = command;
  sync["acks"] = acks;
  sync["bulkSize"] = bulkSize;
  // Command 7 must have no such key at all. The tests compare whole objects, so a stray
  // "instancePaths" would fail them.
  if (command == 11) sync["instancePaths"] = json::parse(R"({"instance_paths": ["Cube.1/Red", "Cube.2/Blue"]})");
  return sync;
}

// A sync is in the record before it has ended, so this waits for its outcome rather than its mere
// presence. It looks at the first sync only, which suits tests that run one sync per renderer.
json firstSyncWhen(const InProcessRenderer& renderer, const char* outcome) {
  return renderer.recordWhen([&](const json& r) { return !r["syncs"].empty() && r["syncs"][0]["outcome"] == outcome; })
      ["syncs"][0];
}

}  // namespace

TEST(ModelSync, ReadsEveryBlockAndAcknowledgesAsEachFormEnds) {
  struct Case {
    int32_t command;
    int acks;  // materials, instances, five per mesh, then one final (7) or two (11)
  };
  for (const Case c : {Case{11, 9}, Case{7, 8}}) {
    InProcessRenderer renderer;
    auto bulk = SharedMemory::create(zv::test::bulkMapping, bulkSize);
    ASSERT_TRUE(bulk);
    PluginClient client(renderer.port());
    ASSERT_EQ(handshake(client, c.command), 0);
    // Equality proves only that no expected acknowledgement is missing. The count in the record,
    // checked through expectedSync(), would show one too many.
    EXPECT_EQ(play(client, *bulk, sceneSteps(c.command)), c.acks);
    client.close();

    EXPECT_EQ(firstSyncWhen(renderer, "complete"), expectedSync(c.command, c.acks)) << c.command;
    EXPECT_EQ(renderer.record()["errors"], json::array());
  }
}

// With "brief" the arrays give way to their lengths: 9 position floats, 6 uv floats and 3 indices
// for the one triangle.
TEST(ModelSync, BriefRecordKeepsOnlyTheMeshCounts) {
  InProcessRenderer renderer(json{{"brief", true}});
  auto bulk = SharedMemory::create(zv::test::bulkMapping, bulkSize);
  PluginClient client(renderer.port());
  ASSERT_EQ(handshake(client, 11), 0);
  play(client, *bulk, sceneSteps(11));
  client.close();
  EXPECT_EQ(firstSyncWhen(renderer, "complete")["meshes"],
            json::parse(R"([{"name": "Cube", "positionCount": 9, "normalCount": 0, "uvCount": 6, "extraCount": 0,
                             "indexCount": 3}])"));
}

TEST(ModelSync, AnswersTheHandshakeAsScripted) {
  struct Case {
    // A number is sent as an int32, while a word selects a special behaviour. The record must show
    // the same value in the same type.
    json answer;
    std::vector<uint8_t> received;  // everything the plug-in gets before the end
    const char* outcome;
  };
  // A numeric answer arrives as four little-endian bytes, so -7 becomes F9 FF FF FF. "garbage"
  // yields only two bytes, too few for an int32, and "hangup" yields none.
  const Case cases[] = {
      {1, {1, 0, 0, 0}, "refused"},
      {2, {2, 0, 0, 0}, "refused"},
      {3, {3, 0, 0, 0}, "refused"},
      {-7, {0xF9, 0xFF, 0xFF, 0xFF}, "refused"},
      {"garbage", {0x5A, 0xA5}, "garbage answer"},
      {"hangup", {}, "hung up"},
  };
  for (const auto& c : cases) {
    InProcessRenderer renderer(json{{"handshakeAnswer", c.answer}});
    PluginClient client(renderer.port());
    client.send(WireBytes().i32(11).wstr(u"/docs/scene.c4d"));
    client.finishSending();  // a refused plug-in closes; the stand-in waits for that
    EXPECT_EQ(client.receiveUntilEnd(), c.received) << c.answer;
    const json sync = firstSyncWhen(renderer, c.outcome);
    EXPECT_EQ(sync["answer"], c.answer);
    EXPECT_FALSE(sync["complete"].get<bool>());
  }
}

// Closing after an accepted handshake is a normal end and not an error. The sync gets the outcome
// "no data" and never gains a format version.
TEST(ModelSync, WithoutInstancesThePluginClosesAfterTheHandshake) {
  InProcessRenderer renderer;
  PluginClient client(renderer.port());
  ASSERT_EQ(handshake(client, 11), 0);
  client.close();
  const json sync = firstSyncWhen(renderer, "no data");
  EXPECT_FALSE(sync.contains("formatVersion"));
  EXPECT_EQ(renderer.record()["errors"], json::array());
}

TEST(ModelSync, AcknowledgesAsTheAckModeSays) {
  struct Case {
    json script;
    int acks;
    const char* outcome;
  };
  // With a limit of 3 the acknowledgements for materials, instances and positions arrive, and the
  // connection closes where the one for the normals is due. A limit of 0 closes before the first.
  const Case cases[] = {
      {{{"ackMode", "normal"}}, 9, "complete"},
      {{{"ackMode", "late"}, {"ackDelayMs", 2}}, 9, "complete"},
      {{{"ackMode", "partial"}, {"ackLimit", 3}}, 3, "closed after 3 acks"},
      {{{"ackMode", "partial"}, {"ackLimit", 0}}, 0, "closed after 0 acks"},
  };
  for (const auto& c : cases) {
    InProcessRenderer renderer(c.script);
    auto bulk = SharedMemory::create(zv::test::bulkMapping, bulkSize);
    PluginClient client(renderer.port());
    ASSERT_EQ(handshake(client, 11), 0);
    EXPECT_EQ(play(client, *bulk, sceneSteps(11)), c.acks) << c.script;
    client.close();
    EXPECT_EQ(firstSyncWhen(renderer, c.outcome)["acks"], c.acks) << c.script;
  }
}

TEST(ModelSync, MissingAcksKeepTheConnectionUntilThePluginCloses) {
  InProcessRenderer renderer(json{{"ackMode", "missing"}});
  auto bulk = SharedMemory::create(zv::test::bulkMapping, bulkSize);
  PluginClient client(renderer.port());
  ASSERT_EQ(handshake(client, 11), 0);
  // The material is placed by hand because play() would wait for an acknowledgement that never
  // comes.
  zv::test::putInBulk(*bulk, WireBytes().wstr(u"Red").wstr(u"<M/>"));
  client.send(WireBytes().i32(11).wstr(header).i32(1));
  client.finishSending();
  EXPECT_TRUE(client.receiveUntilEnd().empty());
  const json sync = firstSyncWhen(renderer, "acks withheld");
  EXPECT_EQ(sync["acks"], 0);
  // Withholding the acknowledgement does not skip the reading: the block was taken from the
  // mapping and recorded.
  EXPECT_EQ(sync["materials"], json::parse(R"([{"name": "Red", "xml": "<M/>"}])"));
}

// A sync that ended without data counts towards the limit too, so a handshake alone is enough to
// end the run.
TEST(ModelSync, ExitAfterSyncsEndsTheRun) {
  InProcessRenderer renderer(json{{"exitAfterSyncs", 1}});
  PluginClient client(renderer.port());
  ASSERT_EQ(handshake(client, 7), 0);
  client.close();
  ASSERT_TRUE(renderer.waitUntilFinished());
  EXPECT_EQ(renderer.record()["syncs"][0]["outcome"], "no data");
}

// A data phase the stand-in cannot follow ends with an error in the sync and in "errors", the
// connection closed (so the plug-in's next receive sees the end), and the stand-in serving on.
TEST(ModelSync, MalformedDataPhaseCostsOnlyItsConnection) {
  struct Case {
    const char* name;
    bool createBulk;
    WireBytes bulk;
    WireBytes tcp;  // after the format version and header
    const char* errorPart;
  };
  // Each case breaks one rule at a different point. The leading zeros in the later ones stand for
  // no materials and no instances, which moves the fault on to the meshes or the instance paths.
  // For the float block, 2000 floats need 8000 bytes, far more than the 64 bytes the mapping is
  // created with.
  const Case cases[] = {
      {"no bulk mapping", false, WireBytes(), WireBytes().i32(1), "bulk mapping cannot be opened"},
      {"more materials than the mapping holds", true, WireBytes().wstr(u"Red").wstr(u"<M/>"), WireBytes().i32(1000),
       "bulk mapping"},
      {"string count past the mapping's end", true, WireBytes().i32(5000), WireBytes().i32(1), "bulk mapping"},
      {"negative material count", true, WireBytes(), WireBytes().i32(-1), "negative material count"},
      {"float block larger than the mapping", true, WireBytes(),
       WireBytes().i32(0).i32(0).i32(1).wstr(u"M").i32(2000), "float block"},
      {"negative used-mesh count", true, WireBytes(), WireBytes().i32(0).i32(0).i32(-2), "negative used mesh"},
      {"instance paths without their marker", true, WireBytes(), WireBytes().i32(0).i32(0).i32(0).i32(2),
       "expected int32 1"},
      {"cut inside a mesh name", true, WireBytes(), WireBytes().i32(0).i32(0).i32(1).i32(4).raw(u"C", 2),
       "inside an item"},
  };
  for (const auto& c : cases) {
    InProcessRenderer renderer(json{{"attachResponse", "ignore"}});
    std::optional<SharedMemory> bulk;
    if (c.createBulk) bulk = SharedMemory::create(zv::test::bulkMapping, 64);
    if (bulk) zv::test::putInBulk(*bulk, c.bulk);
    {
      PluginClient client(renderer.port());
      ASSERT_EQ(handshake(client, 11), 0);
      client.send(WireBytes().i32(11).wstr(header));
      client.send(c.tcp);
      client.finishSending();
      client.receiveUntilEnd();  // the acks of the blocks that were fine, then the end
    }
    const json sync = firstSyncWhen(renderer, "error");
    EXPECT_NE(sync["error"].get<std::string>().find(c.errorPart), std::string::npos) << c.name << ": " << sync["error"];
    // Exactly one entry, so a single fault must not set off further errors.
    EXPECT_EQ(renderer.record()["errors"].size(), 1u) << c.name;

    zv::test::sendAlone(renderer.port(), WireBytes().i32(3).wstr(u"/next.c4d"));
    renderer.recordWhen([](const json& r) { return !r["attach"].empty(); });
  }
}

TEST(ModelSync, KeepsAHeaderThatIsNotJsonAsTextAndGoesOn) {
  InProcessRenderer renderer;
  auto bulk = SharedMemory::create(zv::test::bulkMapping, bulkSize);
  PluginClient client(renderer.port());
  ASSERT_EQ(handshake(client, 11), 0);
  auto steps = sceneSteps(11);
  // Only the header text changes. The version stays valid, so the remaining steps can run and
  // bring all 9 acknowledgements.
  steps[0].tcp = WireBytes().i32(11).wstr(u"{not json");
  EXPECT_EQ(play(client, *bulk, steps), 9);
  client.close();
  const json sync = firstSyncWhen(renderer, "complete");
  // The raw text goes under a key of its own, so "header" is present only when it could be parsed.
  EXPECT_EQ(sync["headerText"], "{not json");
  EXPECT_FALSE(sync.contains("header"));
  EXPECT_EQ(renderer.record()["errors"], json::parse(R"(["model sync: the header is not JSON"])"));
}

TEST(ModelSync, BytesAfterTheDataPhaseAreAnErrorButTheSyncStaysComplete) {
  InProcessRenderer renderer;
  auto bulk = SharedMemory::create(zv::test::bulkMapping, bulkSize);
  PluginClient client(renderer.port());
  ASSERT_EQ(handshake(client, 7), 0);
  EXPECT_EQ(play(client, *bulk, sceneSteps(7)), 8);
  // One int32 after the last acknowledgement of command 7 makes the 4 bytes named in the error.
  client.send(WireBytes().i32(11));
  client.close();
  // Waits for the error and not for the outcome, because "complete" alone would not show that the
  // trailing bytes had been noticed.
  const json record = renderer.recordWhen([](const json& r) { return !r["errors"].empty(); });
  EXPECT_EQ(record["syncs"][0]["outcome"], "complete");
  EXPECT_EQ(record["errors"], json::parse(R"(["model sync: 4 unexpected bytes after the data phase"])"));
}

TEST(ModelSync, StoppingTheRendererMidSyncRecordsItAndRemovesTheMappings) {
  InProcessRenderer renderer;
  PluginClient client(renderer.port());
  ASSERT_EQ(handshake(client, 11), 0);
  // The recorded answer proves that the handshake is over. The client stays open and sends no
  // data, so stop() meets the sync in the middle.
  renderer.recordWhen([](const json& r) { return !r["syncs"].empty() && r["syncs"][0]["answer"] == 0; });
  EXPECT_EQ(renderer.stop(), 0);
  EXPECT_EQ(renderer.record()["syncs"][0]["outcome"], "stopped");
  EXPECT_TRUE(renderer.shm().objectsUnderPrefix().empty());
}
