/*
 * Checks how a host document is measured, walked and gathered for a sync. The cases go from unit
 * factors, through the two tree walks and the visibility rule, to collecting polygon objects and
 * the per-object change stamp. Two fixtures hold the shared state: one a small tree and the
 * objects visited in it, the other a map from instanced objects to the instances that point at
 * them, which grows over the collect calls of a test. Expected results are mostly lists of names,
 * so order counts as well as content.
 */
#include "conversion/document_walk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "conversion/units.h"
#include "document_builder.h"
#include "host_text.h"
#include "session/sync_session.h"

namespace {

using cinema::BaseDocument;
using cinema::HostObject;
using cinema::RenderMode;
using namespace conversion_test;

// Keeps order and duplicates, so comparing the result also checks the sequence of a walk and shows
// readable names on failure.
std::vector<std::string> names(const std::vector<HostObject*>& objects) {
  std::vector<std::string> out;
  for (const HostObject* object : objects) out.push_back(Zv::toUtf8String(object->name()));
  return out;
}

// The result is the scale times the factor of its unit: {2, 2} gives 2 * 100 = 200. An unlisted
// unit such as 99 counts as factor 1, so {2.5, 99} stays 2.5.
TEST(UnitScale, CentimetresPerDocumentUnit) {
  struct Case {
    std::optional<cinema::UnitScaleData> unit;
    double expected;
  };
  const Case cases[] = {
      {std::nullopt, 1.0},   {cinema::UnitScaleData{1, 3}, 1.0},      {cinema::UnitScaleData{1, 2}, 100.0},
      {cinema::UnitScaleData{2, 2}, 200.0}, {cinema::UnitScaleData{1, 7}, 160934.0}, {cinema::UnitScaleData{1, 4}, 0.1},
      {cinema::UnitScaleData{2.5, 99}, 2.5}, {cinema::UnitScaleData{1, 10}, 2.54},
      {cinema::UnitScaleData{1, 1}, 100000.0}, {cinema::UnitScaleData{1, 5}, 1e-4},
      {cinema::UnitScaleData{1, 6}, 1e-7}, {cinema::UnitScaleData{1, 8}, 91.44}, {cinema::UnitScaleData{1, 9}, 30.48},
  };
  for (const Case& c : cases) {
    BaseDocument document;
    // Without a unit the parameter is left unset, which exercises the fallback of 1.0; a null
    // document gets the same answer below.
    if (c.unit) document.SetParameter(cinema::documentUnitScale, cinema::GeData(*c.unit));
    EXPECT_DOUBLE_EQ(Zv::unitScaleToCentimeters(&document), c.expected) << (c.unit ? c.unit->unit : 0);
  }
  EXPECT_EQ(Zv::unitScaleToCentimeters(nullptr), 1.0);
}

// 1e39 does not fit in a float and becomes the largest finite one, with the sign kept. NaN must
// come through as NaN, not as one of the ends.
TEST(UnitScale, DoublesBeyondTheFloatRangeClampToItsEnds) {
  EXPECT_EQ(Zv::clampToFloat(1e39), 3.4028234663852886e38f);
  EXPECT_EQ(Zv::clampToFloat(-1e39), -3.4028234663852886e38f);
  EXPECT_EQ(Zv::clampToFloat(-2.5), -2.5f);
  EXPECT_TRUE(std::isnan(Zv::clampToFloat(std::nan(""))));
}

class WalkTest : public testing::Test {
 protected:
  // A (A1, A2), B (B1)
  WalkTest() {
    a_ = addObject(document_, cinema::objectNull, "A");
    addObject(document_, cinema::objectNull, "A1", a_);
    addObject(document_, cinema::objectNull, "A2", a_);
    b_ = addObject(document_, cinema::objectNull, "B");
    addObject(document_, cinema::objectNull, "B1", b_);
  }
  std::vector<HostObject*> visited_;
  // Returns true for each object, with which both walks go on to cover the whole tree.
  Zv::VisitFunction record_ = [this](HostObject& object) {
    visited_.push_back(&object);
    return true;
  };
  BaseDocument document_;
  HostObject* a_;
  HostObject* b_;
};

// Starting at A, the walk first takes the level A, B. It then goes into B, the last one, giving
// B1, and only afterwards into A, giving A1 and A2. A null start returns false without a single
// call.
TEST_F(WalkTest, HierarchyTakesAWholeLevelBeforeTheChildrenOfItsLastObject) {
  EXPECT_TRUE(Zv::walkHierarchy(a_, record_));
  EXPECT_EQ(names(visited_), (std::vector<std::string>{"A", "B", "B1", "A1", "A2"}));
  visited_.clear();
  EXPECT_FALSE(Zv::walkHierarchy(nullptr, record_));
  EXPECT_TRUE(visited_.empty());
}

TEST_F(WalkTest, TreeVisitsDescendantsDepthFirstAndNoSiblings) {
  addObject(document_, cinema::objectNull, "A11", a_->firstChild());
  // The last argument decides whether the start object itself is visited: true puts A at the head
  // of the list. B is its sibling and stays out.
  Zv::walkTree(a_, record_, true);
  EXPECT_EQ(names(visited_), (std::vector<std::string>{"A", "A1", "A11", "A2"}));
}

TEST_F(WalkTest, DeepHierarchiesDoNotExhaustTheStack) {
  HostObject* parent = b_;
  // Each new object goes under the one before, making a chain 100000 levels deep below B. A walk
  // recursing once per level would need as many stack frames.
  for (int depth = 0; depth < 100000; ++depth) parent = addObject(document_, cinema::objectNull, "n", parent);
  size_t count = 0;
  // The callback counts and, as the count is above zero after the increment, returns true each
  // time. The total is the 5 fixture objects plus 100000.
  Zv::walkHierarchy(a_, [&](HostObject&) { return ++count > 0; });
  EXPECT_EQ(count, 100005u);
  count = 0;
  // With false the start object is left out: B1 and the 100000 chained objects make 100001,
  // without B.
  Zv::walkTree(b_, [&](HostObject&) { return ++count > 0; }, false);
  EXPECT_EQ(count, 100001u);
}

// An object's own On or Off decides first; Undefined leaves the decision to its ancestors. Each
// row builds a fresh three-level document, so no mode carries over to the next.
TEST(Visibility, RenderModesThroughParentsAndTheViewFilter) {
  struct Case {
    RenderMode grandparent, parent, object;
    bool visible;
  };
  const Case cases[] = {
      {RenderMode::Undefined, RenderMode::Undefined, RenderMode::Undefined, true},
      {RenderMode::Off, RenderMode::On, RenderMode::Undefined, false},  // any switched-off ancestor hides
      {RenderMode::On, RenderMode::On, RenderMode::Undefined, true},
      {RenderMode::Off, RenderMode::Off, RenderMode::On, true},          // on wins over the parents
      {RenderMode::On, RenderMode::On, RenderMode::Off, false},
  };
  for (const Case& c : cases) {
    BaseDocument document;
    HostObject* grandparent = addObject(document, cinema::objectNull, "g");
    HostObject* parent = addObject(document, cinema::objectNull, "p", grandparent);
    HostObject* object = addObject(document, cinema::objectNull, "o", parent);
    grandparent->setRenderMode(c.grandparent);
    parent->setRenderMode(c.parent);
    object->setRenderMode(c.object);
    EXPECT_EQ(Zv::isObjectVisible(document, *object), c.visible)
        << static_cast<int>(c.grandparent) << static_cast<int>(c.parent) << static_cast<int>(c.object);
  }
  BaseDocument document;
  HostObject* object = addObject(document, cinema::objectNull, "o");
  // Categories and view filter are compared as bits: 2 & 1 is 0, so the object is hidden, while 2
  // & 3 is 2, so it shows. With no active view nothing is filtered.
  object->setFilterCategories(2);
  document.setActiveView(cinema::ViewSettings{1});
  EXPECT_FALSE(Zv::isObjectVisible(document, *object));
  document.setActiveView(cinema::ViewSettings{3});
  EXPECT_TRUE(Zv::isObjectVisible(document, *object));
  document.setActiveView(std::nullopt);
  EXPECT_TRUE(Zv::isObjectVisible(document, *object));
}

class CollectTest : public testing::Test {
 protected:
  // The list is new on each call, while `sources_` keeps what earlier calls recorded. `force` also
  // takes objects that carry the control bit.
  std::vector<std::string> collect(HostObject& object, bool force) {
    Zv::ObjectList list;
    Zv::collectPolygonObjects(object, cinema::objectPolygon, list, {&sources_, true}, force);
    return names(list);
  }
  // A source that was never recorded and one with an empty list both read as empty here, so a test
  // that must tell them apart checks the size of `sources_`.
  std::vector<std::string> instancesOf(HostObject* source) {
    const Zv::ObjectList* list = sources_.find(source);
    return list ? names(*list) : std::vector<std::string>{};
  }
  BaseDocument document_;
  Zv::OrderedMap<HostObject*, Zv::ObjectList> sources_;
};

TEST_F(CollectTest, GeneratorsGiveTheirCacheThenTheirChildren) {
  HostObject* generator = addObject(document_, cinema::objectNull, "gen");
  auto cache = std::make_unique<HostObject>(cinema::objectNull, text("cache"));
  cache->appendChild(std::make_unique<HostObject>(cinema::objectPolygon, text("c1")));
  auto consumed = std::make_unique<HostObject>(cinema::objectPolygon, text("c2"));
  // The bit marks c2 as used up by another object: it is skipped by the plain collect and returned
  // by the forced one. The cache root is a null object and appears in neither list.
  consumed->setBit(cinema::bitControlObject, true);
  cache->appendChild(std::move(consumed));
  generator->setCache(std::move(cache));
  addQuad(document_, "child", generator);
  EXPECT_EQ(collect(*generator, false), (std::vector<std::string>{"c1", "child"}));
  EXPECT_EQ(collect(*generator, true), (std::vector<std::string>{"c1", "c2", "child"}));

  // A deform cache takes the place of the cache; a deformer yields nothing at all.
  auto deformed = std::make_unique<HostObject>(cinema::objectPolygon, text("deformed"));
  // The ordinary cache is still set, yet c1 disappears from the result. The child remains, because
  // only the cache part is replaced.
  generator->setDeformCache(std::move(deformed));
  EXPECT_EQ(collect(*generator, false), (std::vector<std::string>{"deformed", "child"}));
  generator->setInfo(cinema::infoDeformer);
  EXPECT_TRUE(collect(*generator, true).empty());
}

TEST_F(CollectTest, InstanceChainsAreRecordedLinkByLinkAndCyclesEnd) {
  HostObject* cube = addQuad(document_, "cube");
  HostObject* inner = addInstance(document_, "inner", cube);
  HostObject* outer = addInstance(document_, "outer", inner);
  HostObject* empty = addInstance(document_, "empty", nullptr);
  // Following outer records it under inner, and going on from there records inner under cube. The
  // empty instance has no target and adds no entry, which the size of 2 confirms.
  collect(*outer, false);
  collect(*empty, false);
  EXPECT_EQ(instancesOf(inner), (std::vector<std::string>{"outer"}));
  EXPECT_EQ(instancesOf(cube), (std::vector<std::string>{"inner"}));
  EXPECT_EQ(sources_.size(), 2u);

  // Clears the links recorded above so the cycle is judged by itself.
  sources_ = {};
  HostObject* first = addInstance(document_, "first", nullptr);
  HostObject* second = addInstance(document_, "second", first);
  // Closes the loop: `second` had to exist before `first` could point at it. The collect must end
  // with each of the two recorded once under the other.
  first->setParameter(cinema::instanceLink, cinema::GeData(cinema::LinkValue{second}));
  collect(*first, false);
  EXPECT_EQ(instancesOf(second), (std::vector<std::string>{"first"}));
  EXPECT_EQ(instancesOf(first), (std::vector<std::string>{"second"}));
}

TEST(CollectForSync, HiddenAndDisabledObjectsRecordNothing) {
  BaseDocument document;
  Zv::SyncSession session;
  session.document = &document;
  HostObject* shown = addQuad(document, "shown");
  HostObject* hidden = addQuad(document, "hidden");
  hidden->setRenderMode(RenderMode::Off);
  HostObject* disabled = addQuad(document, "disabled");
  disabled->setParameter(cinema::objectEnabled, cinema::GeData(int32_t{0}));
  Zv::DocumentCollection collection;
  // The collector's return value goes straight back to the walk, as in any other visitor.
  Zv::walkHierarchy(document.firstObject(),
                    [&](HostObject& object) { return Zv::collectObjectForSync(session, collection, object); });
  EXPECT_EQ(collection.walkedObjects.size(), 1u);
  // Walked objects are looked up by GUID, polygon lists by object pointer.
  ASSERT_NE(collection.walkedObjects.find(shown->guid()), nullptr);
  EXPECT_EQ(*collection.polygonLists.find(shown), (Zv::ObjectList{shown}));
}

// The stamp counts the matrix (2), data (4), cache (16) and children (64) flags, and no others.
TEST(CollectForSync, StampCountsMatrixDataCacheAndChildrenChanges) {
  BaseDocument document;
  Zv::SyncSession session;
  session.document = &document;
  HostObject* object = addQuad(document, "object");
  // A fresh collection on each call means a difference between two stamps comes from the object,
  // not from leftovers of an earlier collect.
  const auto stamp = [&] {
    Zv::DocumentCollection collection;
    Zv::collectObjectForSync(session, collection, *object);
    return collection.walkedObjects.find(object->guid())->stamp;
  };
  const std::pair<uint32_t, int32_t> cases[] = {{1, 0}, {2, 1}, {4, 1}, {8, 0}, {16, 1}, {32, 0}, {64, 1}, {128, 0}};
  for (const auto& [flag, change] : cases) {
    // The same object is used for all flags and its changes add up, so each flag is measured
    // against the stamp just before it is raised.
    const int32_t before = stamp();
    object->raiseDirty(flag);
    EXPECT_EQ(stamp() - before, change) << flag;
  }
}

}  // namespace
