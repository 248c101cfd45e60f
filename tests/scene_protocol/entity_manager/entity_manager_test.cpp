/*
 * Drives EntityManager through the cycle of a syncing client: add entities, collect what has to be
 * sent, then call clearDirtyFlags() as after a successful send. Each path has a record with an
 * order number and the checksums of the last add, so adding equal content again is no change.
 * Geometry whose shape changed is collected whole, geometry that only moved as a Transform copy,
 * and other entities as themselves. Checksums of geometry are computed in jobs that collecting and
 * clearing wait for, which the last cases test with gates, several threads and a single scheduler
 * thread.
 */
#include "entity_manager/entity_manager.h"

#include "../mesh/mesh_test_util.h"
#include "entities/light.h"
#include "hang_guard.h"
#include "mesh/mesh.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using zv::test::setArray;

// Two calls with the same path give separate objects with equal content, so adding the second is
// an update without a change.
std::shared_ptr<ms::Mesh> mesh(const std::string& path) {
  auto m = zv::test::triangleMesh();
  m->path = path;
  m->position = {0, 0, 0};
  return m;
}

std::shared_ptr<ms::Light> light(const std::string& path) {
  auto l = ms::Light::create();
  l->path = path;
  l->position = {0, 0, 0};
  return l;
}

std::vector<std::string> pathsOf(const std::vector<ms::EntityPtr>& entities) {
  std::vector<std::string> paths;
  for (const auto& entity : entities) paths.push_back(entity->path);
  return paths;
}

// The cast is unchecked and holds only for entities derived from Transform, as all those added in
// these tests are.
std::int32_t orderOf(const ms::EntityPtr& entity) {
  return std::static_pointer_cast<ms::Transform>(entity)->order;
}

using Paths = std::vector<std::string>;
using Entities = std::vector<ms::EntityPtr>;

TEST(EntityManager, NewPathsAreNumberedAndEveryListComesInPathOrder) {
  ms::EntityManager manager;
  auto b = mesh("/b");
  // A transform whose every value is 0 sums to checksum 0, the value a new record starts with:
  // it is new all the same.
  auto a = ms::Transform::create();
  a->path = "/a";
  a->position = {0, 0, 0};
  a->rotation = {0, 0, 0, 0};
  a->scale = {0, 0, 0};
  a->visibility = 0;
  ASSERT_EQ(a->transformChecksum(), 0u);
  auto c = mesh("/c");
  manager.add(b);
  manager.add(a);
  manager.add(c);
  // Numbers start at 1 and follow the order of adding, while the lists below follow the path: "/b"
  // has number 1 but comes second.
  EXPECT_EQ(b->order, 1);
  EXPECT_EQ(a->order, 2);
  EXPECT_EQ(c->order, 3);

  EXPECT_EQ(pathsOf(manager.collectAll()), (Paths{"/a", "/b", "/c"}));
  EXPECT_EQ(pathsOf(manager.collectDirtyGeometries()), (Paths{"/b", "/c"}));
  EXPECT_EQ(manager.collectDirtyTransforms(), Entities{a});  // not geometry: the entity itself
}

// A mesh added again after a send, changed (or not) in one way.
TEST(EntityManager, AMeshAddedAgainIsSentWholeTransformOnlyOrNotAtAll) {
  struct Case {
    const char* name;
    std::function<void(ms::Mesh&)> change;
    bool markAll;
    bool geometry;   // sent whole
    bool transform;  // sent as a Transform copy
  };
  const Case cases[] = {
      {"unchanged", [](ms::Mesh&) {}, false, false, false},
      {"unchanged, every update a change", [](ms::Mesh&) {}, true, true, false},
      {"points moved", [](ms::Mesh& m) { m.points[2] = {0, 2, 0}; }, false, true, false},
      {"points and transform moved",
       [](ms::Mesh& m) {
         m.points[2] = {0, 2, 0};
         m.position = {4, 5, 6};
       },
       false, true, false},
      {"transform moved", [](ms::Mesh& m) { m.position = {4, 5, 6}; }, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ms::EntityManager manager;
    manager.add(mesh("/m"));
    manager.clearDirtyFlags();
    // Set after the first add was cleared, so that only the second add is affected.
    manager.setMarkAllChanged(c.markAll);
    auto again = mesh("/m");
    c.change(*again);
    manager.add(again);
    // The record keeps the number of its first add, so an update never renumbers the entity.
    EXPECT_EQ(again->order, 1);

    // The whole mesh carries its transform along, so a mesh listed here must not be in the
    // transform list too, even when both parts changed.
    EXPECT_EQ(manager.collectDirtyGeometries(), c.geometry ? Entities{again} : Entities{});
    EXPECT_EQ(manager.collectDirtyTransforms().size(), c.transform ? 1u : 0u);

    // Both checksums were stored: the same mesh once more is no change.
    manager.clearDirtyFlags();
    // Switched off again, as otherwise the repeated add would count as a change whatever the
    // checksums say.
    manager.setMarkAllChanged(false);
    manager.add(again);
    EXPECT_TRUE(manager.collectDirtyGeometries().empty());
    EXPECT_TRUE(manager.collectDirtyTransforms().empty());
  }
}

// A light in between stores no geometry checksum, so the mesh after it is new geometry again.
TEST(EntityManager, AMeshAfterALightOfTheSamePathIsSentWhole) {
  ms::EntityManager manager;
  auto first = mesh("/x");
  // A record without a geometry checksum could not be told from this mesh if its checksum were 0,
  // and the test would show nothing.
  ASSERT_NE(first->geometryChecksum(), 0u);
  manager.add(first);
  manager.clearDirtyFlags();
  manager.add(light("/x"));
  manager.clearDirtyFlags();
  // Equal in content to the first mesh: were its checksum still in the record, nothing would be
  // sent.
  auto again = mesh("/x");
  manager.add(again);
  EXPECT_EQ(manager.collectDirtyGeometries(), Entities{again});
}

// Only the transform differs from what was cleared, so a plain Transform goes out in place of the
// mesh, without points. It must bring along path, values, reference path, order and properties.
TEST(EntityManager, AMovedMeshGoesAsAPooledTransformCopy) {
  ms::EntityManager manager;
  manager.add(mesh("/m"));
  manager.clearDirtyFlags();
  auto moved = mesh("/m");
  moved->position = {4, 5, 6};
  moved->referencePath = "/src";
  moved->properties.resize(1);
  moved->properties[0].setInt(7);
  manager.add(moved);

  const auto transforms = manager.collectDirtyTransforms();
  ASSERT_EQ(transforms.size(), 1u);
  ASSERT_EQ(transforms[0]->getType(), ms::EntityType::Transform);
  const auto& copy = static_cast<const ms::Transform&>(*transforms[0]);
  EXPECT_EQ(copy.path, "/m");
  EXPECT_EQ(copy.position.x, 4);
  EXPECT_EQ(copy.position.z, 6);
  EXPECT_EQ(copy.referencePath, "/src");
  EXPECT_EQ(copy.order, 1);
  ASSERT_EQ(copy.properties.size(), 1u);
  // The copy needs payload memory of its own, so that it does not depend on how long the mesh
  // lives.
  EXPECT_NE(copy.properties[0].payload.data(), moved->properties[0].payload.data());
  EXPECT_TRUE(manager.collectDirtyGeometries().empty());
}

// A light has no geometry part: its transform checksum alone decides, and the light itself is
// collected rather than a copy.
TEST(EntityManager, ALightIsComparedByItsTransform) {
  struct Case {
    const char* name;
    bool move;
    bool markAll;
    bool sent;
  };
  const Case cases[] = {
      {"unchanged", false, false, false},
      {"unchanged, every update a change", false, true, true},
      {"moved", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ms::EntityManager manager;
    manager.add(light("/l"));
    manager.clearDirtyFlags();
    manager.setMarkAllChanged(c.markAll);
    auto again = light("/l");
    if (c.move) again->position = {1, 0, 0};
    manager.add(again);
    EXPECT_EQ(manager.collectDirtyTransforms(), c.sent ? Entities{again} : Entities{});
    EXPECT_TRUE(manager.collectDirtyGeometries().empty());
  }
}

TEST(EntityManager, ErasingAPathReportsItDeletedUntilItIsAddedAgain) {
  ms::EntityManager manager;
  // Erasing an unknown path returns false and reports no deletion, as there was no record to
  // remove.
  EXPECT_FALSE(manager.eraseByPath("/never"));
  EXPECT_TRUE(manager.collectDeleted().empty());

  manager.add(mesh("/a"));
  manager.add(mesh("/b"));
  EXPECT_TRUE(manager.eraseByPath("/a"));
  EXPECT_TRUE(manager.eraseByPath("/b"));
  EXPECT_EQ(manager.collectDeleted(), (std::vector<ms::Identifier>{{"/a", -1}, {"/b", -1}}));
  EXPECT_EQ(pathsOf(manager.collectAll()), Paths{});

  auto again = mesh("/a");
  manager.add(again);
  // Erasing drops the record together with its number 1. The path comes back as new and gets the
  // next free number, 3, after "/a" and "/b" took 1 and 2.
  EXPECT_EQ(again->order, 3);
  EXPECT_EQ(manager.collectDeleted(), (std::vector<ms::Identifier>{{"/b", -1}}));
  EXPECT_EQ(pathsOf(manager.collectDirtyGeometries()), Paths{"/a"});
}

std::shared_ptr<ms::Transform> instance(const std::string& path) {
  auto t = ms::Transform::create();
  t->path = path;
  t->referencePath = "/src";
  return t;
}

// As the document conversion syncs instances: each sync erases the instance names of the last
// one, erases its source mesh and adds it again, and adds each instance under a new name. While
// the sends fail nothing is cleared, so the list names every path the server may hold, once each.
TEST(EntityManager, RenamedInstancesAreDeletedOnceEachHoweverManySendsFail) {
  ms::EntityManager manager;
  const auto name = [](int sync, char which) { return "/i" + std::to_string(sync) + which; };
  // One round of the conversion. Erasing "/src" puts it on the deleted list and adding it right
  // after takes it off again, so it never shows up in the lists expected below.
  const auto sync = [&](int number) {
    if (number > 0)
      for (char which : {'a', 'b'}) manager.eraseByPath(name(number - 1, which));
    manager.eraseByPath("/src");
    manager.add(mesh("/src"));
    for (char which : {'a', 'b'}) manager.add(instance(name(number, which)));
  };
  sync(0);
  manager.clearDirtyFlags();  // that send succeeded
  // Round 1 erases the names of round 0, round 2 those of round 1 and round 3 those of round 2.
  // Nothing is cleared in between, so 3 * 2 = 6 names add up.
  for (int failed = 1; failed <= 3; ++failed) sync(failed);
  EXPECT_EQ(manager.collectDeleted(), (std::vector<ms::Identifier>{
                                          {"/i0a", -1}, {"/i0b", -1}, {"/i1a", -1}, {"/i1b", -1}, {"/i2a", -1}, {"/i2b", -1}}));

  // A name that comes back leaves the list; erased again, it is the last one removed.
  manager.add(instance("/i1a"));
  EXPECT_EQ(manager.collectDeleted(),
            (std::vector<ms::Identifier>{{"/i0a", -1}, {"/i0b", -1}, {"/i1b", -1}, {"/i2a", -1}, {"/i2b", -1}}));
  manager.eraseByPath("/i1a");
  EXPECT_EQ(manager.collectDeleted().back(), (ms::Identifier{"/i1a", -1}));
  EXPECT_EQ(manager.collectDeleted().size(), 6u);
  EXPECT_EQ(pathsOf(manager.collectAll()), (Paths{"/i3a", "/i3b", "/src"}));
}

// Both add() and touch() mark a path as seen, and clearDirtyFlags() starts a new round in which
// nothing is seen yet. "/kept" survives by the touch, "/readded" by the second add, and "/gone" is
// erased and reported with its secondaryId 9.
TEST(EntityManager, EraseUnseenRemovesWhatWasNeitherAddedNorTouched) {
  ms::EntityManager manager;
  auto kept = mesh("/kept");
  auto gone = light("/gone");
  gone->secondaryId = 9;
  manager.add(kept);
  manager.add(gone);
  manager.add(mesh("/readded"));
  manager.clearDirtyFlags();

  manager.touch("/kept");
  // Touching an unknown path must not create a record, or it would appear in the list of all
  // entities below.
  manager.touch("/unknown");
  manager.add(mesh("/readded"));
  manager.eraseUnseen();
  EXPECT_EQ(pathsOf(manager.collectAll()), (Paths{"/kept", "/readded"}));
  EXPECT_EQ(manager.collectDeleted(), (std::vector<ms::Identifier>{{"/gone", 9}}));
  EXPECT_TRUE(manager.collectDirtyGeometries().empty());  // touching changes nothing
}

// clear() drops the records and the list of deletions but not the counter: "/a" and "/b" took 1
// and 2, so the next entity gets 3 even though its path was used before.
TEST(EntityManager, ClearForgetsEverythingButTheNumbering) {
  ms::EntityManager manager;
  manager.add(mesh("/a"));
  manager.add(light("/b"));
  manager.eraseByPath("/b");
  manager.clear();
  EXPECT_TRUE(manager.collectAll().empty());
  EXPECT_TRUE(manager.collectDeleted().empty());
  auto next = mesh("/a");
  manager.add(next);
  EXPECT_EQ(next->order, 3);
}

TEST(EntityManager, ClearDirtyFlagsForgetsChangesAndDeletions) {
  ms::EntityManager manager;
  manager.add(mesh("/a"));
  manager.add(light("/b"));
  manager.add(light("/c"));
  manager.eraseByPath("/c");
  manager.clearDirtyFlags();
  EXPECT_TRUE(manager.collectDirtyGeometries().empty());
  EXPECT_TRUE(manager.collectDirtyTransforms().empty());
  EXPECT_TRUE(manager.collectDeleted().empty());
  // The clearing also reset the seen marks, so "/a" and "/b" both go. "/c" is not counted: its
  // record was erased earlier and its deletion already cleared.
  manager.eraseUnseen();  // nothing was seen since
  EXPECT_EQ(manager.collectDeleted().size(), 2u);
}

// Geometry whose checksum job waits for a gate, so a test can hold a job while it runs.
class GatedGeometry : public ms::Transform {
 public:
  GatedGeometry(std::uint64_t checksum, std::shared_future<void> gate)
      : checksum_(checksum), gate_(std::move(gate)) {
    path = "/gated";
  }
  // Makes the manager treat this as geometry and ask for geometryChecksum(), where the job then
  // blocks.
  bool isGeometry() const override { return true; }
  // Blocks whichever thread runs the job until the gate opens, so a gate that never opens would
  // hang every wait for this job.
  std::uint64_t geometryChecksum() const override {
    gate_.wait();
    return checksum_;
  }

 private:
  std::uint64_t checksum_;
  std::shared_future<void> gate_;
};

// The promise ends with this function, but the shared state lives on in the returned future with
// its value set, so waiting on it returns at once.
std::shared_future<void> openGate() {
  std::promise<void> open;
  open.set_value();
  return open.get_future().share();
}

// The job for the second entity finds checksum 2 where the record has 1, which is a change. If
// clearDirtyFlags() returned before that job was done, the job would mark the record afterwards
// and the final collect would list it.
TEST(EntityManager, ClearDirtyFlagsLetsTheRunningChecksumJobsFinishFirst) {
  ms::EntityManager manager;
  manager.add(std::make_shared<GatedGeometry>(1, openGate()));
  manager.clearDirtyFlags();

  std::promise<void> gate;
  manager.add(std::make_shared<GatedGeometry>(2, gate.get_future().share()));
  // The gate opens once clearDirtyFlags has returned; if it waits for the job (as it must), it
  // cannot return, and the gate opens after a grace period instead.
  std::promise<void> returned;
  // The wait ends either with the signal from the main thread or after 100 ms. A clearDirtyFlags()
  // that waits gets the second way out, and so the test cannot deadlock.
  std::thread opener([&gate, done = returned.get_future()] {
    done.wait_for(std::chrono::milliseconds(100));
    gate.set_value();
  });
  manager.clearDirtyFlags();
  returned.set_value();
  // The thread uses the gate by reference, so it has to end before the promise does.
  opener.join();
  EXPECT_TRUE(manager.collectDirtyGeometries().empty());
}

// Adds 4 * 16 = 64 meshes at once. Afterwards each must be there, the paths strictly ascending,
// and the numbers 1 to 64 given out exactly once.
TEST(EntityManager, SeveralThreadsMayAddDifferentPaths) {
  ms::EntityManager manager;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 16;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&manager, t] {
      // Paths of different threads never meet because 16 is less than 100: thread 2 adds "/200" to
      // "/215".
      for (int i = 0; i < kPerThread; ++i) manager.add(mesh("/" + std::to_string(t * 100 + i)));
    });
  }
  for (auto& thread : threads) thread.join();
  const auto all = manager.collectAll();
  ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
  // One element more than there are entities, as numbers start at 1 and index 0 stays unused.
  std::vector<bool> orderSeen(kThreads * kPerThread + 1, false);
  for (size_t i = 0; i < all.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(all[i - 1]->path, all[i]->path);
    }
    const std::int32_t order = orderOf(all[i]);
    // These two checks stop the test before a number out of range is used as an index.
    ASSERT_GE(order, 1);
    ASSERT_LE(order, kThreads * kPerThread);
    EXPECT_FALSE(orderSeen[order]);
    orderSeen[order] = true;
  }
}

// With one scheduler thread (one processor, an affinity of one CPU, a cap on the scheduler) no
// worker ever takes a job: the thread that waits must run it, whichever thread started it.
TEST(EntityManager, ChecksumJobsEndWithOneSchedulerThreadWhicheverThreadStartedThem) {
  // The limit holds as long as this object lives, so it covers both cases below.
  const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  const zv::test::HangGuard guard(std::chrono::seconds(60),
                                  "EntityManager: a wait for a checksum job hangs with one scheduler thread");
  using Run = std::function<void(const std::function<void()>&)>;
  const Run here = [](const std::function<void()>& body) { body(); };
  // Joins before it returns: the thread that started the jobs has ended by the time they are
  // collected, and a result written in the body can be read right after.
  const Run elsewhere = [](const std::function<void()>& body) { std::thread(body).join(); };
  struct Case {
    const char* name;
    Run add, collect;
  };
  const Case cases[] = {
      {"started here, waited for on another thread (the sender's task)", here, elsewhere},
      {"started on a thread that has ended, waited for here", elsewhere, here},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ms::EntityManager manager;
    c.add([&manager] {
      manager.add(mesh("/b"));
      manager.add(mesh("/a"));
    });
    // Declared out here because the collecting may run on another thread; the join in between
    // makes reading it afterwards free of a race.
    Entities geometries;
    c.collect([&] { geometries = manager.collectDirtyGeometries(); });
    EXPECT_EQ(pathsOf(geometries), (Paths{"/a", "/b"}));
  }
}

}  // namespace
