/*
 * Runs the sender against a local scene server that records each request, then compares the record
 * with the lists the sender was given. A batch is a start fence, the set messages, at most one
 * delete message and an end fence, all numbered from one running counter. The tests fill the
 * sender's public lists, start a batch and wait for it before they read the record, the callbacks'
 * order or what is left in the lists. Several tests send more than one batch through the same
 * sender, because entity ids and the message counter carry over, and some script a failing or
 * delayed request by its position.
 */
#include "transport/async_scene_sender.h"

#include "scene_server_fixture.h"

#include "assets/material.h"
#include "entities/transform.h"
#include "mesh/mesh.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using zv::test::SceneServerFixture;

std::shared_ptr<ms::Transform> transform(const std::string& path, std::int32_t order = 0) {
  auto entity = ms::Transform::create();
  entity->path = path;
  entity->order = order;
  return entity;
}

std::shared_ptr<ms::Material> material(const std::string& name) {
  auto asset = ms::Material::create();
  asset->name = name;
  return asset;
}

// A sender pointed at `server` whose callbacks write their names into `calls`.
struct RecordingSender {
  // The callbacks capture this, so a RecordingSender must stay where it was built and not be
  // copied or moved. The fixed session id 42 is what the fence messages are checked for.
  explicit RecordingSender(const SceneServerFixture& server) : sender(42) {
    sender.serverSettings = server.settings();
    sender.onPrepare = [this] { calls.push_back("prepare"); };
    sender.onBeforeSend = [this] { calls.push_back("beforeSend"); };
    sender.onSuccess = [this] { calls.push_back("success"); };
    sender.onError = [this] { calls.push_back("error"); };
    sender.onComplete = [this] { calls.push_back("complete"); };
  }
  // Waits for the batch to end, so a test can read calls and the server's record afterwards
  // without racing the callbacks.
  void send() {
    sender.startSend();
    sender.wait();
  }
  ms::AsyncSceneSender sender;
  std::vector<std::string> calls;
};

// Gives a batch of 12 requests: the start fence, nine sets, one delete and the end fence. The two
// single assets go out as a set each, while materials and transforms share one. Every asset has
// its own name, so a test can tell which list a request came from.
void fillEveryList(ms::AsyncSceneSender& sender) {
  sender.assets = {material("asset")};
  sender.singleAssets = {material("single1"), material("single2")};
  sender.propertyInfos = {ms::PropertyInfo::create()};
  sender.propertyInfos[0]->name = "DCC_CONFIG";
  auto mesh = ms::Mesh::create();
  mesh->path = "/Mesh";
  sender.geometries = {mesh};
  sender.materials = {material("Red")};
  sender.transforms = {transform("/T")};
  sender.extraEntities = {transform("/Extra")};
  sender.instanceInfos = {ms::InstanceInfo::create()};
  sender.instanceInfos[0]->path = "/Mesh";
  sender.trailingAssets = {material("trailing")};
  sender.deletedEntities = {{"/Gone", -1}};
  sender.deletedSecond = {{"/Second", 2}};
  sender.deletedThird = {{"/Third", 3}};
}

// The member has to be present in every entry, since operator[] on a const json object does not
// allow a missing key.
std::vector<std::string> names(const json& list, const char* member) {
  std::vector<std::string> result;
  for (const json& entry : list) result.push_back(entry[member]);
  return result;
}

TEST(AsyncSceneSender, OneTransformAndOneDeleteGiveFourRequestsWithConsecutiveIds) {
  SceneServerFixture server;
  RecordingSender recording(server);
  // Starting at 7 rather than 0 shows that the ids continue from the counter: four requests take 7
  // to 10 and leave it at 11.
  recording.sender.messageCounter = 7;
  recording.sender.sceneName = "/docs/a.c4d";
  recording.sender.fenceFlag = true;
  recording.sender.serverSettings.tag = "tag";
  recording.sender.transforms = {transform("/A")};
  recording.sender.deletedEntities = {{"/Gone", -1}};
  recording.send();

  EXPECT_EQ(server.targets(), (std::vector<std::string>{"fence", "set", "delete", "fence"}));
  const json record = server.record();
  // Timestamps change from run to run and are taken out before the comparison. The first fence,
  // type 1, carries the tag, the scene name and the flag.
  EXPECT_EQ(zv::test::withoutTimestamps(record["fences"])[0], json::parse(R"({"messageId": 7, "sessionId": 42, "type": 1, "tag": "tag",
                                                 "sceneName": "/docs/a.c4d", "flag": true})"));
  EXPECT_EQ(record["sets"][0]["messageId"], 8);
  EXPECT_EQ(record["sets"][0]["entities"], json::parse(R"([{"kind": "transform", "path": "/A", "id": 1}])"));
  EXPECT_EQ(record["deletes"][0]["messageId"], 9);
  EXPECT_EQ(record["deletes"][0]["entities"], json::parse(R"([{"path": "/Gone", "id": -1}])"));
  // The closing fence, type 2, has an empty tag and scene name and a false flag, although all
  // three are set on the sender.
  EXPECT_EQ(zv::test::withoutTimestamps(record["fences"])[1], json::parse(R"({"messageId": 10, "sessionId": 42, "type": 2, "tag": "",
                                                 "sceneName": "", "flag": false})"));
  EXPECT_EQ(recording.sender.messageCounter, 11);
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"prepare", "beforeSend", "success", "complete"}));
  // A sent batch empties these lists, so the next batch does not repeat them.
  EXPECT_TRUE(recording.sender.transforms.empty());
  EXPECT_TRUE(recording.sender.deletedEntities.empty());
}

TEST(AsyncSceneSender, SendsEveryListInItsPlace) {
  SceneServerFixture server;
  RecordingSender recording(server);
  recording.sender.settings.scaleFactor = 100;
  fillEveryList(recording.sender);
  recording.send();

  const json sets = server.record()["sets"];
  // Ten lists give nine sets: singleAssets needs two messages, while materials and transforms
  // travel together in sets[5]. Geometries go out before the materials.
  ASSERT_EQ(sets.size(), 9u);
  EXPECT_EQ(names(sets[0]["assets"], "name"), std::vector<std::string>{"asset"});
  EXPECT_EQ(names(sets[1]["assets"], "name"), std::vector<std::string>{"single1"});
  EXPECT_EQ(names(sets[2]["assets"], "name"), std::vector<std::string>{"single2"});
  EXPECT_EQ(names(sets[3]["propertyInfos"], "name"), std::vector<std::string>{"DCC_CONFIG"});
  EXPECT_EQ(names(sets[4]["entities"], "path"), std::vector<std::string>{"/Mesh"});
  EXPECT_EQ(names(sets[5]["assets"], "name"), std::vector<std::string>{"Red"});
  EXPECT_EQ(names(sets[5]["entities"], "path"), std::vector<std::string>{"/T"});
  EXPECT_EQ(names(sets[6]["extraEntities"], "path"), std::vector<std::string>{"/Extra"});
  EXPECT_EQ(names(sets[7]["instanceInfos"], "path"), std::vector<std::string>{"/Mesh"});
  EXPECT_EQ(names(sets[8]["assets"], "name"), std::vector<std::string>{"trailing"});
  // The settings are repeated in every set message, not just in the first.
  for (const json& set : sets) EXPECT_EQ(set["settings"]["scaleFactor"], 100.0);
  const json deletes = server.record()["deletes"];
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0]["entities"], json::parse(R"([{"path": "/Gone", "id": -1}])"));
  // The record holds only the sizes of the second and third delete lists. All three lists travel
  // in one delete message.
  EXPECT_EQ(deletes[0]["secondList"], 1);
  EXPECT_EQ(deletes[0]["thirdList"], 1);
  // Ids by path in the order transforms, geometries, extra entities.
  EXPECT_EQ(sets[5]["entities"][0]["id"], 1);
  // The mesh is sent before the transform yet has the higher id, because ids are handed out before
  // sending and in another order than the messages.
  EXPECT_EQ(sets[4]["entities"][0]["id"], 2);
  EXPECT_EQ(sets[6]["extraEntities"][0]["id"], 3);
  // What the sender keeps for every later batch.
  EXPECT_EQ(recording.sender.propertyInfos.size(), 1u);
  EXPECT_EQ(recording.sender.extraEntities.size(), 1u);
}

TEST(AsyncSceneSender, SortsByOrderAndKeepsEachPathsId) {
  SceneServerFixture server;
  RecordingSender recording(server);
  // Ids follow the list as filled, so /a, /b and /c get 1, 2 and 3. Sorting by order (-1, 3, 5)
  // then sends /b, /c, /a with those ids unchanged.
  recording.sender.transforms = {transform("/a", 5), transform("/b", -1), transform("/c", 3)};
  recording.send();
  // Both have order 0 and stay in list order. /a keeps id 1 from the first batch, and the new path
  // /d gets the next one, 4.
  recording.sender.transforms = {transform("/d"), transform("/a")};
  recording.send();

  const json sets = server.record()["sets"];
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]["entities"], json::parse(R"([{"kind": "transform", "path": "/b", "id": 2},
    {"kind": "transform", "path": "/c", "id": 3}, {"kind": "transform", "path": "/a", "id": 1}])"));
  EXPECT_EQ(sets[1]["entities"], json::parse(R"([{"kind": "transform", "path": "/d", "id": 4},
    {"kind": "transform", "path": "/a", "id": 1}])"));
}

// A path's id lasts as long as the server may hold the path: only a batch that deleted it and
// succeeded lets it go, and the path sent after that is a new one with the next id.
TEST(AsyncSceneSender, ForgetsAPathsIdOnlyOnceABatchThatDeletedItSucceeded) {
  // Each case sends /a and /b, deletes /a, then sends both again. The id of /a in the third batch
  // shows whether the sender had let it go.
  struct Case {
    const char* name;
    int failing;  // the request that fails; batch 1 is requests 1 to 3, batch 2 (the delete) 4 to 6
    std::int32_t idOfA;  // in batch 3
  };
  const Case cases[] = {
      {"the delete went through", 0, 3},
      {"the delete failed", 5, 1},
      {"the end fence failed after the delete", 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty script makes no request fail. Otherwise the server answers the request at that
    // position, counted over all batches, with status 500.
    const json script =
        c.failing == 0 ? json::object() : json{{"faults", {{{"at", c.failing}, {"do", "status"}, {"status", 500}}}}};
    SceneServerFixture server(script);
    RecordingSender recording(server);
    recording.sender.transforms = {transform("/a"), transform("/b")};
    recording.send();
    recording.sender.deletedEntities = {{"/a", -1}};
    recording.send();
    recording.sender.transforms = {transform("/a"), transform("/b")};
    recording.send();

    // The last set belongs to batch 3, whatever happened to the delete. /a is either still 1 or
    // new with 3, since 1 and 2 were already given out. /b must stay 2 in every case.
    const json entities = server.record()["sets"].back()["entities"];
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0]["id"], c.idOfA);
    EXPECT_EQ(entities[1]["id"], 2);
  }
}

TEST(AsyncSceneSender, PathsRenamedOnEveryBatchKeepOnlyTheirLatestIds) {
  SceneServerFixture server;
  RecordingSender recording(server);
  // Every batch sends a new path and deletes the one before it, so without forgetting the table
  // would grow by one entry per batch.
  for (int batch = 0; batch < 5; ++batch) {
    recording.sender.transforms = {transform("/" + std::to_string(batch))};
    if (batch > 0) recording.sender.deletedEntities = {{"/" + std::to_string(batch - 1), -1}};
    recording.send();
  }
  EXPECT_EQ(recording.sender.entityIds.size(), 1u);
  // The fifth path has id 5: the ids of forgotten paths are not handed out again while the count
  // is still rising.
  EXPECT_EQ(recording.sender.entityIds.find("/4"), 5);
  EXPECT_EQ(recording.sender.entityIds.lastId(), 5);
}

// "path id" of each entity of the record's set messages, in order.
std::vector<std::string> entityIdsOf(const json& record) {
  // Only the sets' entities are listed. Extra entities and deletes have their own members and are
  // left out.
  std::vector<std::string> list;
  for (const json& set : record["sets"])
    for (const json& entity : set["entities"])
      list.push_back(entity["path"].get<std::string>() + " " + std::to_string(entity["id"].get<std::int64_t>()));
  return list;
}

// The record without what differs between two runs of the same batches: the server's address,
// the timestamps and the entities' ids.
json withoutAddressTimesAndIds(json record) {
  record.erase("address");
  for (const char* list : {"fences", "sets", "deletes"}) record[list] = zv::test::withoutTimestamps(record[list]);
  for (json& set : record["sets"])
    for (json& entity : set["entities"]) entity.erase("id");
  return record;
}

// Three batches from a new sender and from one whose count is about to run out (set just below
// the top after the first batch): past the top the ids go round to 1 and skip those the server's
// paths still have (/b's until the batch that deletes it has gone through), and nothing else on
// the wire differs.
TEST(AsyncSceneSender, AtTheTopOfTheCountIdsGoRoundPastThoseOfHeldPaths) {
  const auto run = [](std::optional<std::int32_t> lastId) {
    SceneServerFixture server;
    RecordingSender recording(server);
    ms::AsyncSceneSender& sender = recording.sender;
    sender.transforms = {transform("/a"), transform("/b")};
    recording.send();
    // Set after the first batch, so /a and /b already hold 1 and 2 when the count jumps.
    if (lastId) sender.entityIds.setLastId(*lastId);
    sender.transforms = {transform("/a"), transform("/c"), transform("/d"), transform("/e")};
    // /b is still held while this batch hands out its ids, because the delete counts only once the
    // batch has succeeded. Its id 2 is therefore not free for /d.
    sender.deletedEntities = {{"/b", 2}};
    recording.send();
    sender.transforms = {transform("/b"), transform("/f")};
    recording.send();
    EXPECT_EQ(sender.entityIds.size(), 6u);  // /b forgotten and then sent again
    return server.record();
  };
  const json usual = run(std::nullopt);
  // Starting from 2147483646, /c takes 2147483647 and the count goes round. 1 is held by /a and 2
  // by /b, so /d gets 3 and /e gets 4. In the third batch /b gets 5 and not its old 2, since the
  // search goes on from the last id.
  const json nearTop = run(std::numeric_limits<std::int32_t>::max() - 1);

  EXPECT_EQ(entityIdsOf(usual),
            (std::vector<std::string>{"/a 1", "/b 2", "/a 1", "/c 3", "/d 4", "/e 5", "/b 6", "/f 7"}));
  EXPECT_EQ(entityIdsOf(nearTop),
            (std::vector<std::string>{"/a 1", "/b 2", "/a 1", "/c 2147483647", "/d 3", "/e 4", "/b 5", "/f 6"}));
  // Apart from the ids, the two runs must put the same messages in the same order, so going round
  // adds no extra request.
  EXPECT_EQ(withoutAddressTimesAndIds(nearTop), withoutAddressTimesAndIds(usual));
}

TEST(AsyncSceneSender, AFailedRequestEndsTheBatchAndClearsTheLists) {
  // fence, 9 sets, delete, fence: a failure at each of them in turn.
  for (int failing = 1; failing <= 12; ++failing) {
    SCOPED_TRACE("request " + std::to_string(failing) + " fails");
    SceneServerFixture server(json{{"faults", {{{"at", failing}, {"do", "status"}, {"status", 500}}}}});
    RecordingSender recording(server);
    fillEveryList(recording.sender);
    recording.send();
    // The server has seen the failing request and nothing after it. Not even the end fence is sent
    // once a request has failed.
    EXPECT_EQ(server.targets().size(), static_cast<size_t>(failing));
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"prepare", "beforeSend", "error", "complete"}));
    // A failed request uses up its message id too: if the third one fails, ids 0, 1 and 2 are gone
    // and the counter stands at 3.
    EXPECT_EQ(recording.sender.messageCounter, failing);
    const ms::AsyncSceneSender& sender = recording.sender;
    // The lists are dropped on failure as well, so whoever fills them has to add the entries again
    // for a retry. Property infos and extra entities stay.
    EXPECT_TRUE(sender.assets.empty() && sender.singleAssets.empty() && sender.materials.empty() &&
                sender.transforms.empty() && sender.geometries.empty() && sender.trailingAssets.empty() &&
                sender.instanceInfos.empty() && sender.deletedEntities.empty() && sender.deletedSecond.empty() &&
                sender.deletedThird.empty());
    EXPECT_EQ(sender.propertyInfos.size(), 1u);
    EXPECT_EQ(sender.extraEntities.size(), 1u);
  }
}

TEST(AsyncSceneSender, AnyOneListAloneMakesABatch) {
  using Fill = void (*)(ms::AsyncSceneSender&);
  // A batch leaves out the messages it has no content for: a list of the first kind gives one set
  // and no delete, a delete list gives one delete and no set.
  const std::vector<std::string> set = {"fence", "set", "fence"};
  const std::vector<std::string> deletion = {"fence", "delete", "fence"};
  // The captureless lambdas convert to the plain function pointer Fill, so each row can fill
  // exactly one list.
  const struct {
    const char* list;
    Fill fill;
    std::vector<std::string> targets;
  } cases[] = {
      {"assets", [](ms::AsyncSceneSender& s) { s.assets = {material("a")}; }, set},
      {"singleAssets", [](ms::AsyncSceneSender& s) { s.singleAssets = {material("a")}; }, set},
      {"materials", [](ms::AsyncSceneSender& s) { s.materials = {material("a")}; }, set},
      {"transforms", [](ms::AsyncSceneSender& s) { s.transforms = {transform("/a")}; }, set},
      {"geometries", [](ms::AsyncSceneSender& s) { s.geometries = {ms::Mesh::create()}; }, set},
      {"trailingAssets", [](ms::AsyncSceneSender& s) { s.trailingAssets = {material("a")}; }, set},
      {"instanceInfos", [](ms::AsyncSceneSender& s) { s.instanceInfos = {ms::InstanceInfo::create()}; }, set},
      {"extraEntities", [](ms::AsyncSceneSender& s) { s.extraEntities = {transform("/a")}; }, set},
      {"deletedEntities", [](ms::AsyncSceneSender& s) { s.deletedEntities = {{"/a", -1}}; }, deletion},
      {"deletedSecond", [](ms::AsyncSceneSender& s) { s.deletedSecond = {{"/a", -1}}; }, deletion},
      {"deletedThird", [](ms::AsyncSceneSender& s) { s.deletedThird = {{"/a", -1}}; }, deletion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    // A new server and sender per row, so that extra entities, which outlive a batch, cannot turn
    // up in the rows after them.
    SceneServerFixture server;
    RecordingSender recording(server);
    c.fill(recording.sender);
    recording.send();
    EXPECT_EQ(server.targets(), c.targets);
  }
}

// onPrepare runs before the sender looks for pending work, which lets it fill the lists. Without
// work the batch ends there, with neither success nor complete reported.
TEST(AsyncSceneSender, WithNothingPendingSendsNothingAndCallsOnlyPrepare) {
  SceneServerFixture server;
  RecordingSender recording(server);
  recording.send();
  // Property infos do not start a batch by themselves, unlike extra entities. They wait for a
  // batch that something else starts.
  recording.sender.propertyInfos = {ms::PropertyInfo::create()};
  recording.send();
  EXPECT_EQ(server.targets(), std::vector<std::string>{});
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"prepare", "prepare"}));
  EXPECT_EQ(recording.sender.propertyInfos.size(), 1u);
}

TEST(AsyncSceneSender, AnExceptionInTheBatchReportsClearsAndTheNextBatchStartsClean) {
  SceneServerFixture server;
  RecordingSender recording(server);
  // Replaces the recording callback, so it notes its own name before it throws. It runs ahead of
  // the first fence, which is why the server sees no request.
  recording.sender.onBeforeSend = [&] {
    recording.calls.push_back("beforeSend");
    throw std::runtime_error("callback failed");
  };
  recording.sender.transforms = {transform("/A")};
  // The exception does not come out of wait(). It is reported through onError followed by
  // onComplete, as a failed request is.
  recording.send();
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"prepare", "beforeSend", "error", "complete"}));
  EXPECT_TRUE(recording.sender.transforms.empty());
  EXPECT_EQ(server.targets(), std::vector<std::string>{});

  // An empty callback is allowed and skipped. The second batch must then run in full, with no
  // error state left from the first.
  recording.sender.onBeforeSend = nullptr;
  recording.sender.transforms = {transform("/B")};
  recording.send();
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"fence", "set", "fence"}));
}

TEST(AsyncSceneSender, StartSendWaitsForTheRunningBatch) {
  // The first request is held back, so the first batch is still running at the second start.
  SceneServerFixture server(json::parse(R"({"faults": [{"at": 1, "do": "delay", "ms": 50}]})"));
  RecordingSender recording(server);
  // Atomic because onComplete may run on the sender's thread while the test reads the count.
  std::atomic<int> completed = 0;
  recording.sender.onComplete = [&] { ++completed; };
  // The first batch clears the transforms, so onPrepare puts one back at each start. Without it
  // the second batch would have nothing to send.
  recording.sender.onPrepare = [&] { recording.sender.transforms = {transform("/A")}; };
  recording.sender.startSend();
  EXPECT_TRUE(recording.sender.isSending());
  // Returns only once the first batch is over, its onComplete included, so two batches never work
  // on the lists at the same time.
  recording.sender.startSend();
  EXPECT_EQ(completed, 1);
  recording.sender.wait();
  EXPECT_FALSE(recording.sender.isSending());
  EXPECT_EQ(completed, 2);
  // Two batches of fence, set and fence. A start that was dropped instead of waiting would leave
  // three requests.
  EXPECT_EQ(server.targets().size(), 6u);
}

TEST(AsyncSceneSender, DrawsARandomSessionIdForMinusOne) {
  std::vector<std::int32_t> drawn;
  // Each sender is a temporary that sends nothing. The id is drawn in the constructor.
  for (int i = 0; i < 8; ++i) drawn.push_back(ms::AsyncSceneSender(-1).sessionId);
  for (const std::int32_t id : drawn) {
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 0x70000000);
  }
  // Asks only that not all eight draws are equal, since two of them may coincide by chance. A
  // constant id would fail.
  EXPECT_NE(std::count(drawn.begin(), drawn.end(), drawn[0]), 8);
  // Any id other than the -1 marker is meant to be used as given, shown here with 12.
  EXPECT_EQ(ms::AsyncSceneSender(12).sessionId, 12);
}

}  // namespace
