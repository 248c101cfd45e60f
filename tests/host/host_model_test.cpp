// The document model of the stand-in: selections, the object tree, matrices, caches, dirty
// counts, parameter values, phong normals, the parallel loop, and time: host times, rotations,
// tracks, cameras and the document's evaluation.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base_document.h"
#include "diagnostic_output.h"
#include "host_camera.h"
#include "host_parallel.h"
#include "host_rotation.h"

namespace cinema {
namespace {

using Ranges = std::vector<SelectionRange>;

// Feeds the ranges to selectRange one at a time, in the order given, so a case can pass unsorted,
// overlapping or reversed ranges. The result holds whatever runs selectRange made of them, not a
// copy of the list.
PolygonSelection selectionOf(const Ranges& ranges) {
  PolygonSelection selection;
  for (const SelectionRange& range : ranges) selection.selectRange(range.first, range.last);
  return selection;
}

// ---- PolygonSelection ----

TEST(PolygonSelection, SelectingKeepsSortedDisjointRunsAndJoinsTouchingOnes) {
  struct Case {
    const char* what;
    Ranges selected;  // selectRange calls in this order
    Ranges ranges;
  };
  for (const Case& c : std::vector<Case>{
           {"nothing", {}, {}},
           {"reversed range selects nothing", {{5, 3}}, {}},
           {"one index", {{4, 4}}, {{4, 4}}},
           {"touching runs join", {{0, 2}, {3, 5}}, {{0, 5}}},
           {"gap of one stays", {{0, 2}, {4, 5}}, {{0, 2}, {4, 5}}},
           {"out of order", {{10, 12}, {0, 1}, {5, 6}}, {{0, 1}, {5, 6}, {10, 12}}},
           {"filling a gap joins three", {{0, 1}, {5, 6}, {2, 4}}, {{0, 6}}},
           {"overlap spanning several", {{0, 1}, {4, 5}, {8, 9}, {1, 8}}, {{0, 9}}},
           {"contained", {{0, 9}, {3, 4}}, {{0, 9}}},
       }) {
    // Ranges are compared as a whole list, so both the order of the runs and the joining count.
    // For example {0,1}, {5,6} and then {2,4} has to end as the single run {0,6}, since 2 touches
    // 1 and 4 touches 5.
    const PolygonSelection selection = selectionOf(c.selected);
    EXPECT_EQ(selection.ranges(), c.ranges) << c.what;
  }

  PolygonSelection single;
  // The order makes single indices join on both sides: after 7, 3 and 5 there are three runs, 4
  // bridges 3 and 5 into {3,5}, and 6 then bridges that run and 7 into {3,7}.
  for (int32_t index : {7, 3, 5, 4, 6}) single.select(index);
  EXPECT_EQ(single.ranges(), (Ranges{{3, 7}}));
  EXPECT_EQ(single.count(), 5);
  EXPECT_TRUE(single.isSelected(3));
  EXPECT_TRUE(single.isSelected(7));
  // 2 and 8 lie just outside the run, so an error of one at either end of the lookup shows here.
  EXPECT_FALSE(single.isSelected(2));
  EXPECT_FALSE(single.isSelected(8));
}

TEST(PolygonSelection, SelectAllReplacesTheSetAndNonPositiveCountsEmptyIt) {
  // Starts with a range outside 0 to 3, so that selectAll(4) has something to drop. If it added to
  // the set instead of replacing it, {20,30} would still be listed.
  PolygonSelection selection = selectionOf({{20, 30}});
  selection.selectAll(4);
  EXPECT_EQ(selection.ranges(), (Ranges{{0, 3}}));
  selection.selectAll(0);
  EXPECT_TRUE(selection.ranges().empty());
  // A negative count has to be handled like zero. Taken literally, -3 would ask for the run
  // {0,-4}, whose end lies before its start.
  selection.selectAll(-3);
  EXPECT_EQ(selection.count(), 0);
}

TEST(PolygonSelection, MergeAndSubtractWorkOnRanges) {
  struct Case {
    const char* what;
    Ranges left, right, merged, subtracted;
  };
  // Each row gives both results for one pair. In the row cut at both ends, {2,8} loses 2 and 3 to
  // {0,3} and loses 7 and 8 to {7,12}, which leaves {4,6}; merging the same pair bridges
  // everything into {0,12}.
  for (const Case& c : std::vector<Case>{
           {"empty right", {{1, 3}}, {}, {{1, 3}}, {{1, 3}}},
           {"empty left", {}, {{1, 3}}, {{1, 3}}, {}},
           {"touching", {{0, 2}}, {{3, 4}}, {{0, 4}}, {{0, 2}}},
           {"hole in the middle", {{0, 9}}, {{3, 5}}, {{0, 9}}, {{0, 2}, {6, 9}}},
           {"cut at both ends", {{2, 8}}, {{0, 3}, {7, 12}}, {{0, 12}}, {{4, 6}}},
           {"one cut over two ranges", {{0, 3}, {6, 9}}, {{2, 7}}, {{0, 9}}, {{0, 1}, {8, 9}}},
           {"interleaved", {{0, 0}, {4, 4}, {8, 8}}, {{2, 2}, {6, 6}}, {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}},
            {{0, 0}, {4, 4}, {8, 8}}},
           {"everything removed", {{3, 5}, {9, 9}}, {{0, 20}}, {{0, 20}}, {}},
       }) {
    PolygonSelection merged = selectionOf(c.left);
    merged.merge(selectionOf(c.right));
    EXPECT_EQ(merged.ranges(), c.merged) << c.what;
    // Built anew from the left side, because merge changes its object in place and the merged set
    // would give a different difference.
    PolygonSelection subtracted = selectionOf(c.left);
    subtracted.subtract(selectionOf(c.right));
    EXPECT_EQ(subtracted.ranges(), c.subtracted) << c.what;
  }
}

// Alternating indices are the worst case for a list of runs: no two touch, so a million indices
// need 500,000 runs on each side. No time limit is asserted; work that grew with the product of
// the two lists would take some 250 billion steps and show as a test that hardly ends.
TEST(PolygonSelection, AHalfMillionRunCheckerboardMergesAndSubtractsQuickly) {
  constexpr int32_t size = 1'000'000;
  PolygonSelection even, odd;
  // Indices come in ascending order, so each new run belongs at the end of the list.
  for (int32_t index = 0; index < size; index += 2) even.select(index);
  for (int32_t index = 1; index < size; index += 2) odd.select(index);
  ASSERT_EQ(even.ranges().size(), 500'000u);
  ASSERT_EQ(odd.ranges().size(), 500'000u);
  EXPECT_TRUE(even.isSelected(999'998));
  EXPECT_FALSE(even.isSelected(999'999));

  // Works on a copy, so that even stays as the reference for the comparison after the round trip.
  PolygonSelection all = even;
  // Each odd index fills the gap between two even ones, so a million separate runs collapse into
  // one. The subtraction below does the reverse and has to split that one run into 500,000 again.
  all.merge(odd);
  EXPECT_EQ(all.ranges(), (Ranges{{0, size - 1}}));
  all.subtract(odd);
  EXPECT_EQ(all, even);
  EXPECT_EQ(all.count(), size / 2);
}

// ---- Object tree ----

// Counts its own destructions, to show who frees what.
struct Counted : HostObject {
  explicit Counted(std::atomic<int>& freed, const char* name = "")
      : HostObject(objectNull, String(name)), freed_(freed) {}
  ~Counted() override { ++freed_; }
  // Held by reference, so the counter must outlive the objects that count into it. It is atomic,
  // and the destructor is the place where it goes up.
  std::atomic<int>& freed_;
};

// Follows next() and checks at each step that previous() names the object just left, so both
// directions of the links are tested by one walk. It must start at the first sibling, whose
// previous() has to be null; a null start gives an empty list.
std::vector<HostObject*> siblingsFrom(HostObject* first) {
  std::vector<HostObject*> list;
  HostObject* last = nullptr;
  for (HostObject* object = first; object; object = object->next()) {
    EXPECT_EQ(object->previous(), last);
    list.push_back(object);
    last = object;
  }
  return list;
}

TEST(HostObject, TopLevelInsertAndRemoveKeepOrderAndHandOwnershipBack) {
  std::atomic<int> freed{0};
  {
    // The inner block ends the document's life before the last count is read, so what its
    // destructor frees is included.
    BaseDocument document;
    EXPECT_EQ(document.firstObject(), nullptr);
    // The document takes ownership and returns a plain pointer for later use. Without a second
    // argument the object goes to the end, with one it goes right behind that object: a, then c,
    // then b behind a, then d behind c gives a, b, c, d.
    HostObject* a = document.insertObject(std::make_unique<Counted>(freed));
    HostObject* c = document.insertObject(std::make_unique<Counted>(freed));
    HostObject* b = document.insertObject(std::make_unique<Counted>(freed), a);
    HostObject* d = document.insertObject(std::make_unique<Counted>(freed), c);
    EXPECT_EQ(siblingsFrom(document.firstObject()), (std::vector<HostObject*>{a, b, c, d}));
    for (HostObject* object : {a, b, c, d}) EXPECT_EQ(object->parent(), nullptr);

    // remove() hands ownership back to the caller, so b stays alive and its pointer may still be
    // used below. The result has to be kept for that: a dropped unique_ptr would destroy the
    // object at once.
    std::unique_ptr<HostObject> removed = b->remove();
    EXPECT_EQ(removed.get(), b);
    EXPECT_EQ(siblingsFrom(document.firstObject()), (std::vector<HostObject*>{a, c, d}));
    EXPECT_EQ(b->next(), nullptr);
    EXPECT_EQ(b->previous(), nullptr);
    EXPECT_EQ(b->remove(), nullptr);  // held by nothing now: stays with its owner

    // Taking out the first object also has to move the document's own entry point to the next one,
    // here from a to c, since b has already gone.
    std::unique_ptr<HostObject> first = a->remove();
    EXPECT_EQ(document.firstObject(), c);
    EXPECT_EQ(siblingsFrom(document.firstObject()), (std::vector<HostObject*>{c, d}));
    first.reset();
    EXPECT_EQ(freed, 1);

    // Children of a top-level object go with it.
    c->appendChild(std::make_unique<Counted>(freed))->appendChild(std::make_unique<Counted>(freed));
    EXPECT_EQ(freed, 1);
  }
  // The document freed c (with two descendants) and d; b went with `removed`.
  EXPECT_EQ(freed, 6);
}

TEST(HostObject, ChildrenKeepOrderAndRemovalRaisesDirtyChildrenOnTheParent) {
  std::atomic<int> freed{0};
  auto parent = std::make_unique<Counted>(freed);
  // Later counts are compared with this starting value, so the test does not depend on what a new
  // object's counter holds.
  const uint32_t before = parent->dirtyCount(dirtyChildren);
  HostObject* x = parent->appendChild(std::make_unique<Counted>(freed));
  HostObject* z = parent->appendChild(std::make_unique<Counted>(freed));
  // Covers both places for an insertion behind a sibling: y goes between x and z, while w goes
  // behind z, which is last, and so becomes the new end of the list.
  HostObject* y = parent->insertChildAfter(std::make_unique<Counted>(freed), x);
  HostObject* w = parent->insertChildAfter(std::make_unique<Counted>(freed), z);
  EXPECT_EQ(siblingsFrom(parent->firstChild()), (std::vector<HostObject*>{x, y, z, w}));
  for (HostObject* child : {x, y, z, w}) EXPECT_EQ(child->parent(), parent.get());
  // Four insertions raise the counter by one each, whichever method made them. The two removals
  // further down raise it again, to six in all.
  EXPECT_EQ(parent->dirtyCount(dirtyChildren), before + 4);

  std::unique_ptr<HostObject> middle = y->remove();
  // x is the first child, so the parent's first pointer has to move on. With y already gone, the
  // new first child is z.
  std::unique_ptr<HostObject> head = x->remove();
  EXPECT_EQ(siblingsFrom(parent->firstChild()), (std::vector<HostObject*>{z, w}));
  EXPECT_EQ(middle->parent(), nullptr);
  EXPECT_EQ(parent->dirtyCount(dirtyChildren), before + 6);

  // Many siblings are freed without deep recursion.
  for (int i = 0; i < 100'000; ++i) parent->appendChild(std::make_unique<Counted>(freed));
  // Frees the parent, its children z and w, and the 100,000 appended ones. The removed x and y are
  // held by head and middle, so they are not in this count and are added when those two are reset.
  parent.reset();
  EXPECT_EQ(freed, 1 + 2 + 100'000);
  middle.reset();
  head.reset();
  EXPECT_EQ(freed, 1 + 4 + 100'000);
}

// Sets the offset and leaves the axes at their defaults, which are the unit axes, so the result is
// a pure move. The tests rely on that when they add offsets by hand.
HostMatrix offsetBy(double x, double y, double z) {
  HostMatrix m;
  m.off = {x, y, z};
  return m;
}

TEST(HostObject, GlobalMatrixComposesThroughParentsAndThroughTheGeneratorOfACache) {
  BaseDocument document;
  HostObject* top = document.insertObject(std::make_unique<HostObject>(objectNull));
  HostMatrix turned;  // a quarter turn about z, then moved
  turned.off = {1, 0, 0};
  turned.x = {0, 1, 0};
  turned.y = {-1, 0, 0};
  top->setLocalMatrix(turned);
  HostObject* child = top->appendChild(std::make_unique<HostObject>(objectNull));
  child->setLocalMatrix(offsetBy(2, 0, 0));
  // The child's offset of 2 along x is carried by the parent's turned x axis (0,1,0), giving
  // (0,2,0), and the parent's own offset adds (1,0,0). Whole numbers and axes of 0 and 1 keep the
  // result exact, so plain equality will do.
  EXPECT_EQ(child->globalMatrix().off, (Vec3{1, 2, 0}));
  EXPECT_EQ(child->globalMatrix().x, (Vec3{0, 1, 0}));

  HostObject* generator = child->appendChild(std::make_unique<HostObject>(objectCloner));
  generator->setLocalMatrix(offsetBy(0, 0, 5));
  auto cacheRoot = std::make_unique<HostObject>(objectNull);
  cacheRoot->setLocalMatrix(offsetBy(0, 1, 0));
  HostObject* inCache = cacheRoot->appendChild(std::make_unique<HostObject>(objectPolygon));
  inCache->setLocalMatrix(offsetBy(3, 0, 0));
  // The generator takes ownership of the cache and returns its root. That root has no parent, so
  // its global matrix has to go on through the generator; without that step the cached objects
  // would land near the origin.
  HostObject* root = generator->setCache(std::move(cacheRoot));
  EXPECT_EQ(root->parent(), nullptr);
  // generator at (1,2,5) with the turn; root adds (0,1,0) -> (-1,0,0); inCache adds (3,0,0) -> (0,3,0).
  EXPECT_EQ(root->globalMatrix().off, (Vec3{0, 2, 5}));
  EXPECT_EQ(inCache->globalMatrix().off, (Vec3{0, 5, 5}));
}

TEST(HostObject, EveryObjectOfACacheReportsItsGeneratorIncludingOnesAddedLater) {
  BaseDocument document;
  HostObject* generator = document.insertObject(std::make_unique<HostObject>(objectArray));
  EXPECT_EQ(generator->cacheParent(), nullptr);

  auto cache = std::make_unique<HostObject>(objectNull);
  HostObject* branch = cache->appendChild(std::make_unique<HostObject>(objectNull));
  HostObject* leaf = branch->appendChild(std::make_unique<HostObject>(objectPolygon));
  // Taken before setCache, so that the check sees one rise for setting the cache and not one for
  // each object in it.
  const uint32_t before = generator->dirtyCount(dirtyCache);
  HostObject* root = generator->setCache(std::move(cache));
  EXPECT_EQ(generator->dirtyCount(dirtyCache), before + 1);
  // branch and leaf were attached before the cache was handed over, so setCache has to reach the
  // whole subtree, not just the root it receives.
  for (HostObject* member : {root, branch, leaf}) EXPECT_EQ(member->cacheParent(), generator);

  // Appended later, a subtree joins the cache too.
  auto late = std::make_unique<HostObject>(objectNull);
  HostObject* lateChild = late->appendChild(std::make_unique<HostObject>(objectPolygon));
  // The new subtree hangs below leaf, two levels under the cache root, and brings a child of its
  // own. Both have to report the generator, so the insertion must look up as well as down.
  HostObject* lateRoot = leaf->appendChild(std::move(late));
  EXPECT_EQ(lateRoot->cacheParent(), generator);
  EXPECT_EQ(lateChild->cacheParent(), generator);

  HostObject* deformed = generator->setDeformCache(std::make_unique<HostObject>(objectPolygon));
  EXPECT_EQ(deformed->cacheParent(), generator);
  EXPECT_EQ(generator->deformCache(), deformed);
  // Two rises in all: one for the cache and one for the deform cache. Appending the late subtree
  // inside the cache did not raise this counter on the generator.
  EXPECT_EQ(generator->dirtyCount(dirtyCache), before + 2);

  // Taken out of the cache, an object belongs to no generator.
  std::unique_ptr<HostObject> out = branch->remove();
  EXPECT_EQ(out->cacheParent(), nullptr);
  // leaf was not removed itself; it left as part of branch's subtree. The answer has to change for
  // the descendants too, while root, which stays behind, keeps its generator.
  EXPECT_EQ(leaf->cacheParent(), nullptr);
  EXPECT_EQ(root->cacheParent(), generator);
}

// ---- Nodes: dirty counts, tags, parameters ----

TEST(HostNode, DirtyCountOfAMaskSumsTheCountersOfItsFlags) {
  HostObject object(objectPolygon);
  constexpr uint32_t mask = dirtyMatrix | dirtyData | dirtyCache | dirtyChildren;
  // Ties the named flags to the number 86, which is 2 + 4 + 16 + 64. A changed flag value stops
  // the build here.
  static_assert(mask == 86);
  struct Step {
    const char* what;
    // A plain function pointer is enough because none of the lambdas captures anything. They work
    // on one shared object and so depend on their order: the step that removes a tag finds the one
    // added just before it.
    void (*change)(HostObject&);
    uint32_t maskChange;  // how much dirtyCount(86) moves
  };
  for (const Step& step : std::vector<Step>{
           {"raise data", [](HostObject& o) { o.raiseDirty(dirtyData); }, 1},
           {"raise select (not in the mask)", [](HostObject& o) { o.raiseDirty(dirtySelect); }, 0},
           {"raise matrix and cache", [](HostObject& o) { o.raiseDirty(dirtyMatrix | dirtyCache); }, 2},
           {"set a parameter", [](HostObject& o) { o.setParameter(objectEnabled, GeData(int32_t(1))); }, 1},
           {"rename", [](HostObject& o) { o.setName(String("n")); }, 1},
           {"container value", [](HostObject& o) { o.setContainerValue(1, GeData(1.0)); }, 1},
           {"move", [](HostObject& o) { o.setLocalMatrix(offsetBy(1, 0, 0)); }, 1},
           {"render mode", [](HostObject& o) { o.setRenderMode(RenderMode::Off); }, 1},
           {"bit", [](HostObject& o) { o.setBit(bitControlObject, true); }, 1},
           {"add a tag", [](HostObject& o) { o.addTag(std::make_unique<PointTag>()); }, 1},
           {"remove a tag", [](HostObject& o) { o.removeTag(o.findTag(tagPoints)); }, 1},
           {"append a child", [](HostObject& o) { o.appendChild(std::make_unique<HostObject>(objectNull)); }, 1},
           {"unique data (not a change)", [](HostObject& o) { o.setUniqueData(7, "x"); }, 0},
       }) {
    // The counters keep growing from step to step, so each change is measured against the value
    // right before it. Raising two flags at once moves two counters, which is why that row expects
    // 2.
    const uint32_t before = object.dirtyCount(mask);
    step.change(object);
    EXPECT_EQ(object.dirtyCount(mask), before + step.maskChange) << step.what;
    // Adding a flag to the mask must add exactly that flag's counter. This holds after each step,
    // whichever counters the step moved.
    EXPECT_EQ(object.dirtyCount(mask | dirtySelect), object.dirtyCount(mask) + object.dirtyCount(dirtySelect));
  }
  // One step raised this flag and no other step touched it, so 1 also shows that the counter
  // started at zero.
  EXPECT_EQ(object.dirtyCount(dirtySelect), 1u);
  EXPECT_EQ(object.dirtyCount(0), 0u);
}

TEST(HostNode, GuidsAreDrawnUniqueAndNonZeroUnlessGiven) {
  std::vector<uint64_t> seen;
  for (int i = 0; i < 1000; ++i) seen.push_back(HostNode(objectNull).guid());
  // Sorting brings equal ids next to each other, where adjacent_find sees them, and puts the
  // smallest first, so one test of the front element against zero covers all 1,000.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_NE(seen.front(), 0u);
  EXPECT_EQ(HostNode(objectNull, String(), 42).guid(), 42u);
}

TEST(HostNode, ParametersContainerAndUniqueDataAreAbsentUntilSet) {
  HostMaterial material(String("m"));
  // Filled with 9 beforehand to show that a failed lookup returns false and leaves the caller's
  // value alone. The form without an output argument reports the same absence as Nil.
  GeData out(int32_t(9));
  EXPECT_FALSE(material.parameter(5, out));
  EXPECT_EQ(out, GeData(int32_t(9)));
  EXPECT_EQ(material.parameter(5).GetType(), GeDataType::Nil);
  EXPECT_EQ(material.container(), nullptr);
  EXPECT_EQ(material.uniqueData(1), std::nullopt);

  material.setParameter(5, GeData(Vec3{1, 2, 3}));
  material.setContainerValue(2, GeData(String("s")));
  // The explicit length of 2 keeps the leading zero byte; built from the literal alone, the string
  // would end before it. Unique data has to come back with all its bytes.
  material.setUniqueData(1, std::string("\0b", 2));
  ASSERT_TRUE(material.parameter(5, out));
  EXPECT_EQ(out.GetVector(), (Vec3{1, 2, 3}));
  // container() stays null until a first value is set. ASSERT ends the test on null, before the
  // next line follows the pointer.
  ASSERT_NE(material.container(), nullptr);
  EXPECT_EQ(material.container()->at(2), GeData(String("s")));
  EXPECT_EQ(material.uniqueData(1), std::string("\0b", 2));
}

TEST(GeData, NumbersConvertAsTheHostDoesAndOtherTypesReadEmpty) {
  struct Case {
    GeData value;
    int32_t asInt;
    double asFloat;
  };
  // Floats lose their fraction towards zero, so -2.9 gives -2 and not -3. Values beyond the 32-bit
  // range stop at its limits, and NaN gives 0; a bare C++ cast of these would be undefined.
  for (const Case& c : std::vector<Case>{{GeData(2.9), 2, 2.9},
                                         {GeData(-2.9), -2, -2.9},
                                         {GeData(1e12), INT32_MAX, 1e12},
                                         {GeData(-1e12), INT32_MIN, -1e12},
                                         {GeData(std::nan("")), 0, 0},  // NaN: only the integer is checked
                                         {GeData(int32_t(-7)), -7, -7.0},
                                         {GeData(String("3")), 0, 0.0},
                                         {GeData(Vec3{1, 2, 3}), 0, 0.0},
                                         {GeData(), 0, 0.0}}) {
    EXPECT_EQ(c.value.GetInt32(), c.asInt);
    // A NaN is not equal to itself, so this comparison skips the float check for that row alone.
    if (c.value.GetFloat() == c.value.GetFloat()) {
      EXPECT_EQ(c.value.GetFloat(), c.asFloat);
    }
  }
  EXPECT_EQ(GeData(UnitScaleData{2.0, 4}).GetUnitScale(), (UnitScaleData{2.0, 4}));
  EXPECT_EQ(GeData(1.0).GetUnitScale(), UnitScaleData{});
}

TEST(GeData, ALinkIsNoRecordOrARecordPointingNowhereOrATarget) {
  BaseDocument document;
  HostMaterial* material = document.addMaterial(std::make_unique<HostMaterial>(String("red")));
  EXPECT_EQ(document.materials().size(), 1u);
  // A node of another type for the link below. It is declared before the tag and so outlives it,
  // since locals are destroyed in reverse order.
  HostObject notAMaterial(objectNull);

  TextureTag tag;
  // No record: the parameter holds no link at all.
  EXPECT_EQ(tag.parameter(textureMaterialLink).GetType(), GeDataType::Nil);
  // material() returns null both for no record and for a record without a target. Code that has to
  // tell the two apart must look at the parameter's type, Nil or Link, as the checks around this
  // one do.
  EXPECT_EQ(tag.material(), nullptr);
  // A record that points nowhere.
  tag.setMaterial(nullptr);
  EXPECT_EQ(tag.parameter(textureMaterialLink).GetType(), GeDataType::Link);
  EXPECT_EQ(tag.parameter(textureMaterialLink).GetLink().target, nullptr);
  EXPECT_EQ(tag.material(), nullptr);
  // A target.
  tag.setMaterial(material);
  EXPECT_EQ(tag.parameter(textureMaterialLink).GetLink().target, material);
  EXPECT_EQ(tag.material(), material);
  // A link to a node that is no material reads as no material.
  tag.setParameter(textureMaterialLink, GeData(LinkValue{&notAMaterial}));
  EXPECT_EQ(tag.material(), nullptr);
  // A link read as another type is empty, and another type read as a link is a null record.
  EXPECT_EQ(GeData(LinkValue{material}).GetInt32(), 0);
  EXPECT_EQ(GeData(int32_t(1)).GetLink(), LinkValue{});
}

TEST(HostTags, TextureTagPlacementAndPhongAngleAndGeometryTags) {
  TextureTag texture;
  texture.setPlacement(0.25, 0.5, 2, 3);
  ASSERT_NE(texture.container(), nullptr);
  // Comparing the whole map also shows that no fifth entry is written. The tile counts passed as 2
  // and 3 are expected back as the floats 2.0 and 3.0.
  EXPECT_EQ(*texture.container(), (std::map<int32_t, GeData>{{textureOffsetU, GeData(0.25)},
                                                             {textureOffsetV, GeData(0.5)},
                                                             {textureTilesU, GeData(2.0)},
                                                             {textureTilesV, GeData(3.0)}}));
  texture.setRestriction(String("front"));
  EXPECT_EQ(texture.restriction(), String("front"));

  const PhongTag phong(0.5);
  EXPECT_EQ(phong.type(), tagPhong);
  EXPECT_EQ(phong.parameter(phongAngle), GeData(0.5));

  HostObject object(objectPolygon);
  // Without the geometry tags, the pointers are null and the counts are zero, so a caller can ask
  // any object and loop over nothing.
  EXPECT_EQ(object.points(), nullptr);
  EXPECT_EQ(object.pointCount(), 0);
  EXPECT_EQ(object.polygons(), nullptr);
  EXPECT_EQ(object.polygonCount(), 0);
  // Added ahead of the geometry tags so that findTag has to go by type; returning the first tag
  // would fail below.
  object.addTag(std::make_unique<SelectionTag>(String("front")));
  auto* points = object.addTag(std::make_unique<PointTag>());
  points->points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  auto* polygons = object.addTag(std::make_unique<PolygonTag>());
  // A triangle is stored as four indices with the third one repeated, which is what IsTriangle
  // recognises.
  polygons->polygons = {{0, 1, 2, 2}};
  EXPECT_EQ(object.findTag(tagPoints), points);
  EXPECT_EQ(object.findTag(tagNormals), nullptr);
  EXPECT_EQ(object.pointCount(), 3);
  EXPECT_EQ(object.points()[1], (Vec3{1, 0, 0}));
  EXPECT_EQ(object.polygonCount(), 1);
  EXPECT_TRUE(object.polygons()[0].IsTriangle());
  // The points live in the tag, so taking it out brings the count back to zero. The selection and
  // polygon tags remain, hence the two tags below.
  object.removeTag(points);
  EXPECT_EQ(object.pointCount(), 0);
  EXPECT_EQ(object.tags().size(), 2u);
}

// ---- Phong normals ----

// A cube of side 2 around the origin; point i has x = bit 0, y = bit 1, z = bit 2 (0 -> -1).
// Every face is wound so its normal points outwards.
std::unique_ptr<HostObject> cube(double phongAngleDegrees) {
  auto object = std::make_unique<HostObject>(objectPolygon);
  auto* points = object->addTag(std::make_unique<PointTag>());
  for (int i = 0; i < 8; ++i) points->points.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
  auto* polygons = object->addTag(std::make_unique<PolygonTag>());
  // The order -z, +z, -y, +y, -x, +x is shared with the list of expected face normals in the cube
  // test, so change both together. First face: 0 to 2 runs along +y and 2 to 3 along +x, and the
  // cross product of the two points to -z, outwards.
  polygons->polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // The tag holds its angle in radians, while this helper takes degrees.
  object->addTag(std::make_unique<PhongTag>(phongAngleDegrees * M_PI / 180.0));
  return object;
}

// Compares each component within 1e-9, for results that pass through roots or trigonometry and so
// cannot be matched exactly. The text names the failing case, as many cases share these three
// lines.
void expectNear(const Vec3& actual, const Vec3& expected, const std::string& where) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << where;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << where;
  EXPECT_NEAR(actual.z, expected.z, 1e-9) << where;
}

TEST(PhongNormals, ACubeIsSmoothAboveItsEdgeAngleAndHardBelow) {
  const std::vector<Vec3> faceNormals = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  // Neighbouring faces of a cube stand at 90 degrees. A limit of 80 keeps the edges hard and one
  // of 100 smooths across them, so the pair covers both sides of the comparison.
  for (const double angle : {80.0, 100.0}) {
    const std::unique_ptr<HostObject> object = cube(angle);
    const std::vector<CornerVectors> normals = computePhongNormals(*object);
    ASSERT_EQ(normals.size(), 6u);
    for (int p = 0; p < 6; ++p) {
      const Polygon4& poly = object->polygons()[p];
      const int32_t corners[4] = {poly.a, poly.b, poly.c, poly.d};
      // At point 7 the faces +x, +y and +z meet. Their normals add up to (1,1,1), whose length is
      // the root of 3, so each component becomes about 0.577; the point's own coordinates divided
      // by that root give the same.
      for (int k = 0; k < 4; ++k) {
        // Smooth: the three faces at a corner average to the direction of the corner itself.
        const Vec3 expected = angle > 90 ? object->points()[corners[k]] * (1 / std::sqrt(3.0)) : faceNormals[p];
        expectNear(normals[p][k], expected, "angle " + std::to_string(angle) + " polygon " +
                                                std::to_string(p) + " corner " + std::to_string(k));
      }
    }
  }
}

TEST(PhongNormals, NoneWithoutAPhongTagAndTrianglesRepeatTheirThirdCornerAndBadIndicesGiveZeros) {
  auto object = std::make_unique<HostObject>(objectPolygon);
  auto* points = object->addTag(std::make_unique<PointTag>());
  points->points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  auto* polygons = object->addTag(std::make_unique<PolygonTag>());
  // Two good triangles share the diagonal from 0 to 2. The other two polygons each hold one index
  // outside the four points, 99 above and -1 below.
  polygons->polygons = {{0, 1, 2, 2}, {0, 2, 3, 3}, {0, 1, 99, 2}, {-1, 0, 1, 1}};
  // Points and polygons are already there, so the missing phong tag is the one reason for an empty
  // result.
  EXPECT_TRUE(computePhongNormals(*object).empty());

  object->addTag(std::make_unique<PhongTag>(0.1));
  const std::vector<CornerVectors> normals = computePhongNormals(*object);
  ASSERT_EQ(normals.size(), 4u);
  // Both triangles lie in the plane z = 0 and face the same way, so even the small limit of 0.1
  // smooths them to (0,0,1). The loop runs to the fourth corner, which has to repeat the third.
  for (int p = 0; p < 2; ++p) {
    for (int k = 0; k < 4; ++k) expectNear(normals[p][k], {0, 0, 1}, "triangle " + std::to_string(p));
  }
  // Bad polygons keep their places in the result, so it can still be indexed by polygon number.
  // They also share points with the good triangles, whose normals must not change because of them.
  for (int p = 2; p < 4; ++p) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(normals[p][k], Vec3{}) << "bad polygon " << p;
  }

  HostObject noPolygons(objectPolygon);
  noPolygons.addTag(std::make_unique<PhongTag>(1.0));
  EXPECT_TRUE(computePhongNormals(noPolygons).empty());
}

// ---- parallelLoop ----

class ParallelLoop : public ::testing::TestWithParam<int32_t> {
 protected:
  // The worker count is global to the process. Without this reset, later tests would run with the
  // 1 or 4 workers of the last case.
  void TearDown() override { setWorkerCount(0); }
};

TEST_P(ParallelLoop, CoversEveryIndexOnceWithWorkerIndicesInRange) {
  setWorkerCount(GetParam());
  ASSERT_EQ(workerCount(), GetParam());
  // Not a multiple of the chunk size 64: 156 full chunks cover 9,984 indices and 23 are left over,
  // so the end of the range cannot be a full chunk.
  constexpr int32_t count = 10'007;
  // One atomic counter for each index, because chunks may run at the same time. An index that is
  // skipped stays at 0 and one handed out twice reaches 2.
  std::vector<std::atomic<int>> hits(count);
  std::atomic<int> badWorker{0}, offCaller{0}, oversized{0};
  const std::thread::id caller = std::this_thread::get_id();
  parallelLoop(count, 64, [&](int32_t begin, int32_t end, int32_t worker) {
    // Callers may use the worker number to pick storage of their own, so it has to stay from 0 to
    // workerCount() - 1.
    if (worker < 0 || worker >= workerCount()) ++badWorker;
    if (std::this_thread::get_id() != caller) ++offCaller;
    if (end - begin > 64 || end <= begin) ++oversized;
    for (int32_t i = begin; i < end; ++i) ++hits[i];
  });
  // Reading the counters here relies on parallelLoop returning after the last chunk has finished.
  // ASSERT stops at the first wrong index instead of printing thousands of failures.
  for (int32_t i = 0; i < count; ++i) ASSERT_EQ(hits[i], 1) << i;
  EXPECT_EQ(badWorker, 0);
  EXPECT_EQ(oversized, 0);
  // A single worker means the calling thread itself. With four, nothing is asserted about threads,
  // since how the chunks are spread depends on scheduling.
  if (GetParam() == 1) {
    EXPECT_EQ(offCaller, 0);
  }

  // A plain int is enough, because for a zero or negative count the body must not run at all.
  int calls = 0;
  parallelLoop(0, 8, [&](int32_t, int32_t, int32_t) { ++calls; });
  parallelLoop(-5, 8, [&](int32_t, int32_t, int32_t) { ++calls; });
  EXPECT_EQ(calls, 0);

  // An exception that left a worker thread's function would end the process. The loop therefore
  // has to catch it there and throw it again in the caller, and it has to do so with one worker as
  // well as with four.
  EXPECT_THROW(parallelLoop(1000, 10,
                            [](int32_t begin, int32_t, int32_t) {
                              // Works because chunks start at multiples of the chunk size: with
                              // 10, one of them begins at exactly 500. With a size that does not
                              // divide 500, nothing would be thrown.
                              if (begin == 500) throw std::runtime_error("chunk failed");
                            }),
               std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Workers, ParallelLoop, ::testing::Values(1, 4));

TEST(ParallelLoopWorkers, ZeroReturnsToTheProcessorsTheProcessMayUse) {
  // Sets a fixed number first, so that the zero below has something to undo.
  setWorkerCount(3);
  EXPECT_EQ(workerCount(), 3);
  setWorkerCount(0);
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  // The expected number comes from the affinity mask, not from the processors present: a process
  // bound to 2 of 8 should get 2 workers.
  EXPECT_EQ(workerCount(), CPU_COUNT(&allowed));
}

// ---- Diagnostics ----

TEST(DiagnosticOutput, RecordsLinesInOrderUntilCleared) {
  // The lines are kept for the whole process, so what earlier tests printed has to go first.
  clearDiagnostics();
  printDiagnostic(String("first"));
  // The two escaped bytes are one letter in UTF-8 and must come back unchanged.
  printDiagnostic(String("zweite \xc3\xbc"));
  EXPECT_EQ(diagnosticLines(), (std::vector<std::string>{"first", "zweite \xc3\xbc"}));
  clearDiagnostics();
  EXPECT_TRUE(diagnosticLines().empty());
}

// A long session keeps the last 1,000 lines and counts the ones it dropped, until cleared.
TEST(DiagnosticOutput, KeepsTheLastLinesAndCountsTheDroppedOnes) {
  clearDiagnostics();
  for (int i = 0; i < 1003; ++i) printDiagnostic(String("line " + std::to_string(i)));
  const std::vector<std::string> lines = diagnosticLines();
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines.front(), "line 3");
  EXPECT_EQ(lines.back(), "line 1002");
  EXPECT_EQ(droppedDiagnosticLines(), 3u);
  clearDiagnostics();
  EXPECT_EQ(droppedDiagnosticLines(), 0u);
}

// ---- Time, rotations, tracks, cameras and evaluation ----

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
// Converts component by component. For rotations x is heading, y is pitch and z is bank.
Vec3 radians(const Vec3& degrees) { return {radians(degrees.x), radians(degrees.y), radians(degrees.z)}; }

// Checks the offset and the three axes one after the other and adds the part's name to the text,
// so a failure tells which vector is off.
void expectNear(const HostMatrix& actual, const HostMatrix& expected, const std::string& what) {
  expectNear(actual.off, expected.off, what + " offset");
  expectNear(actual.x, expected.x, what + " x");
  expectNear(actual.y, expected.y, what + " y");
  expectNear(actual.z, expected.z, what + " z");
}

TEST(HostTime, ComparesByCrossMultiplyingAndFlooring) {
  struct Case {
    const char* what;
    HostTime a, b;
    // Both false means the same instant. Frame 1 at 30 fps against 1001/30000 compares 1 * 30000
    // with 1001 * 30, that is 30000 with 30030, so the first comes earlier and no division is
    // needed.
    bool aBefore, bBefore;
  };
  // 29.97 fps is 30000/1001: frame n lies at {n * 1001, 30000}.
  for (const Case& c : std::vector<Case>{
           {"one frame apart", frameTime(1, 30), frameTime(2, 30), true, false},
           {"the same time", frameTime(3, 30), frameTime(3, 30), false, false},
           {"one instant written twice", frameTime(1, 30), frameTime(2, 60), false, false},
           {"30 fps frame 1 before 29.97 fps frame 1", frameTime(1, 30), {1001, 30000}, true, false},
           {"29.97 fps written twice", {1001, 30000}, {2002, 60000}, false, false},
           {"29.97 fps frame 30 after one second", {30030, 30000}, {1, 1}, false, true},
           {"fractions within one unit floor away", {0.5, 1}, {0.9, 1}, false, false},
           {"negative before zero", frameTime(-1, 30), {0, 1}, true, false},
       }) {
    EXPECT_EQ(c.a < c.b, c.aBefore) << c.what;
    EXPECT_EQ(c.b < c.a, c.bBefore) << c.what;
    EXPECT_EQ(c.a > c.b, c.bBefore) << c.what;
    // Defined by what is not later, so two times that count as the same instant pass in both
    // directions even when their numbers differ.
    EXPECT_EQ(c.a <= c.b, !c.bBefore) << c.what;
  }
  // Equality looks at the stored numbers and not at the instant. Two times can therefore be
  // unequal while neither is before the other, as 1/30 and 2/60 are.
  EXPECT_EQ(frameTime(3, 30), (HostTime{3, 30}));
  EXPECT_NE(frameTime(1, 30), frameTime(2, 60));  // equal seconds, different numbers
  EXPECT_DOUBLE_EQ((frameTime(1, 30) + frameTime(1, 60)).seconds(), 0.05);
  EXPECT_DOUBLE_EQ((frameTime(1, 30) - frameTime(1, 60)).seconds(), 1.0 / 60);
  // A zero denominator reads as 0 seconds instead of dividing by zero.
  EXPECT_EQ((HostTime{5, 0}).seconds(), 0.0);
}

TEST(HostRotation, MatrixToHpbInvertsComposeWhateverTheScaleAndZeroesBankAtRightAnglePitch) {
  struct Case {
    Vec3 hpb;       // degrees
    Vec3 scale;
    // Equal to the input except in the three rows at exactly ±90 pitch. There 30 and 10 come back
    // as heading 40 for +90 and as 20 for -90, with bank 0.
    Vec3 expected;  // degrees
  };
  for (const Case& c : std::vector<Case>{
           {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
           {{30, 0, 0}, {1, 1, 1}, {30, 0, 0}},
           {{0, 45, 0}, {1, 1, 1}, {0, 45, 0}},
           {{0, 0, 60}, {1, 1, 1}, {0, 0, 60}},
           {{30, -45, 60}, {1, 1, 1}, {30, -45, 60}},
           {{-170, 89, 179}, {1, 1, 1}, {-170, 89, 179}},
           {{120, -89.9, -45}, {1, 1, 1}, {120, -89.9, -45}},
           {{30, -45, 60}, {2, 3, 0.5}, {30, -45, 60}},
           {{-100, 20, 135}, {0.01, 100, 7}, {-100, 20, 135}},
           // At ±90 degrees heading and bank turn about one axis: the turn goes into heading.
           // RotX(+90) takes z to +y, so RotX(90) * RotZ(B) = RotY(B) * RotX(90) and the
           // heading is H + B; RotX(-90) takes z to -y, a turn about -y, so it is H - B.
           {{30, 90, 10}, {1, 1, 1}, {40, 90, 0}},
           {{30, -90, 10}, {1, 1, 1}, {20, -90, 0}},
           {{30, 90, 10}, {4, 5, 6}, {40, 90, 0}},
       }) {
    const std::string what = "hpb " + std::to_string(c.hpb.x) + " " + std::to_string(c.hpb.y) + " " +
                             std::to_string(c.hpb.z) + " scale " + std::to_string(c.scale.x);
    const HostMatrix composed = composeMatrix({1, 2, 3}, radians(c.hpb), c.scale);
    EXPECT_EQ(composed.off, (Vec3{1, 2, 3})) << what;
    // Scale is the length of an axis. matrixToHpb has to divide it out before it reads angles, or
    // the rows with uneven scale would give wrong ones.
    EXPECT_NEAR(length(composed.y), c.scale.y, 1e-12) << what;
    expectNear(matrixToHpb(composed), radians(c.expected), what);
    // Either way the same rotation: recomposing what came back gives the matrix again.
    expectNear(composeMatrix({1, 2, 3}, matrixToHpb(composed), c.scale), composed, what);
  }
}

TEST(HostRotation, AxesTurnAsTheReadmeStatesAndObjectsReportTheirLocalRotation) {
  // Fixes the sign of each turn by one quarter turn: heading takes x to +z, pitch takes z to +y
  // and bank takes x to -y. A round trip alone would not notice a sign flipped in both directions.
  const HostMatrix heading = hpbToMatrix({radians(90), 0, 0});
  expectNear(heading.x, {0, 0, 1}, "H = 90 turns x");
  expectNear(heading.z, {-1, 0, 0}, "H = 90 turns z");
  expectNear(hpbToMatrix({0, radians(90), 0}).z, {0, 1, 0}, "P = 90 turns z");  // looks up
  expectNear(hpbToMatrix({0, 0, radians(90)}).x, {0, -1, 0}, "B = 90 turns x");

  HostObject camera(objectCamera);
  EXPECT_EQ(camera.rotation(), (Vec3{0, 0, 0}));
  // The offset and the scale of 2 are there to show that neither gets into the reported angles.
  camera.setLocalMatrix(composeMatrix({5, 0, 0}, radians({10, 20, 30}), {2, 2, 2}));
  expectNear(camera.rotation(), radians({10, 20, 30}), "object rotation");
}

TEST(AnimationTrack, InterpolatesLinearlyBySecondsAndHoldsTheEndValuesOutside) {
  AnimationTrack track;
  // The keys are in ascending time and unevenly spaced, 10 and then 20 frames apart. Frame 30 is
  // therefore halfway from 4 to -4 and gives 0, while frame 35 at 60 fps is frame 17.5 here, three
  // quarters of the way from 2 to 4, and gives 3.5.
  track.keys = {{frameTime(10, 30), 2}, {frameTime(20, 30), 4}, {frameTime(40, 30), -4}};
  struct Case {
    HostTime at;
    double value;
  };
  for (const Case& c : std::vector<Case>{
           {frameTime(-5, 30), 2},    // before the first key
           {frameTime(10, 30), 2},
           {frameTime(15, 30), 3},
           {{1, 2}, 3},               // frame 15 as half a second
           {frameTime(20, 30), 4},
           {frameTime(30, 30), 0},
           {frameTime(35, 60), 3.5},  // another frame rate: seconds decide
           {frameTime(40, 30), -4},
           {frameTime(900, 30), -4},  // after the last key
       }) {
    EXPECT_NEAR(track.valueAt(c.at), c.value, 1e-12) << c.at.num << "/" << c.at.den;
  }
  // One key leaves no pair to interpolate between, so its value holds at all times, before and
  // after it.
  AnimationTrack single;
  single.keys = {{frameTime(5, 30), 7}};
  EXPECT_EQ(single.keyCount(), 1);
  EXPECT_EQ(single.valueAt({0, 1}), 7);
  EXPECT_EQ(single.valueAt({100, 1}), 7);
}

TEST(HostCamera, ApertureAndFocalLengthReadTheirParametersAsFloatsOr36) {
  HostObject camera(objectCamera);
  // A new camera has neither parameter set, so both calls fall back to 36.
  EXPECT_EQ(apertureWidth(camera), 36.0);
  EXPECT_EQ(focalLength(camera), 36.0);
  camera.setParameter(cameraAperture, GeData(24.5));
  camera.setParameter(cameraFocalLength, GeData(int32_t(50)));  // an int widens
  EXPECT_EQ(apertureWidth(camera), 24.5);
  EXPECT_EQ(focalLength(camera), 50.0);
  EXPECT_TRUE(isCameraObject(camera));
  EXPECT_TRUE(isCameraObject(HostObject(objectCameraAlt)));
  EXPECT_FALSE(isCameraObject(HostObject(objectLight)));
}

// Fills a track in one expression. The parameter id matters for Parameter tracks; the others leave
// it at 0.
AnimationTrack track(TrackTarget target, std::vector<TrackKey> keys, int32_t parameterId = 0) {
  return {.target = target, .parameterId = parameterId, .keys = std::move(keys)};
}

TEST(BaseDocument, TimeIsParameter1000AndZeroUntilSet) {
  BaseDocument document;
  // The default has denominator 1, so it is a valid zero that can be compared and interpolated.
  EXPECT_EQ(document.time(), (HostTime{0, 1}));
  document.setTime(frameTime(12, 25));
  EXPECT_EQ(document.time(), frameTime(12, 25));
  GeData stored;
  // Time is kept as an ordinary parameter, so reading it by id has to agree with time(). Equality
  // is by numbers, which shows that 12 and 25 are stored as given, not turned into seconds.
  ASSERT_TRUE(document.GetParameter(documentTime, stored));
  EXPECT_EQ(stored, GeData(frameTime(12, 25)));
  EXPECT_EQ(stored.GetType(), GeDataType::Time);
}

TEST(BaseDocument, EvaluateMovesAnimatedObjectsAndRestoresThemWhenTimeIsSetBack) {
  BaseDocument document;
  // These values match the first keys of the camera's tracks: x -2 and heading -90. That is why
  // the early time at the end, where the first keys hold, can bring back this same matrix.
  const HostMatrix start = composeMatrix({-2, 1, 0}, {radians(-90), 0, 0}, {2, 2, 2});
  // A camera with its own tracks, one moved only by its tag's track, and an editor camera.
  auto owned = std::make_unique<HostObject>(objectCamera);
  owned->setLocalMatrix(start);
  owned->addTrack(track(TrackTarget::PositionX, {{frameTime(10, 30), -2}, {frameTime(40, 30), 2}}));
  owned->addTrack(track(TrackTarget::RotationH, {{frameTime(10, 30), radians(-90)}, {frameTime(40, 30), 0}}));
  owned->addTrack(track(TrackTarget::Parameter, {{frameTime(10, 30), 50}, {frameTime(40, 30), 80}}, cameraFocalLength));
  // The document owns the camera from here on and the unique_ptr is empty, so the rest of the test
  // goes through the returned pointer.
  HostObject* camera = document.insertObject(std::move(owned));
  HostObject* tagged = camera->appendChild(std::make_unique<HostObject>(objectCameraAlt));
  HostTag* target = tagged->addTag(std::make_unique<HostTag>(5676));
  // A transform track on a tag moves the object that carries the tag, while a Parameter track on
  // the tag, as in the next line, writes to the tag itself.
  target->addTrack(track(TrackTarget::ScaleY, {{frameTime(0, 30), 1}, {frameTime(30, 30), 3}}));
  target->addTrack(track(TrackTarget::Parameter, {{frameTime(0, 30), 0}, {frameTime(30, 30), 6}}, 1151));
  auto editorOwned = std::make_unique<HostObject>(objectCamera);
  editorOwned->addTrack(track(TrackTarget::PositionZ, {{frameTime(0, 30), 0}, {frameTime(30, 30), -30}}));
  HostObject* editor = document.setEditorCamera(std::move(editorOwned));
  EXPECT_EQ(document.firstObject(), camera);
  EXPECT_EQ(camera->next(), nullptr);  // the editor camera is not in the tree

  // Frame 25 is halfway between the camera's keys at 10 and 40, and five sixths of the way from 0
  // to 30 for the others. Setting the time comes first; evaluate() then applies the tracks for it.
  document.setTime(frameTime(25, 30));
  document.evaluate();
  EXPECT_EQ(document.evaluationCount(), 1);
  // y stays at 1 because no track drives it. Evaluation changes the one component a track targets
  // and keeps the rest of the matrix, including the scale of 2 checked below.
  expectNear(camera->localMatrix().off, {0, 1, 0}, "moved halfway");
  expectNear(camera->rotation(), {radians(-45), 0, 0}, "turned halfway");
  EXPECT_NEAR(length(camera->localMatrix().x), 2, 1e-12);  // scale kept
  EXPECT_EQ(camera->parameter(cameraFocalLength), GeData(65.0));
  EXPECT_NEAR(focalLength(*camera), 65, 1e-12);
  // Scale y runs from 1 to 3 over 30 frames, so frame 25 gives 1 + 2 * 25/30, about 2.67.
  expectNear(tagged->localMatrix().y, {0, 25.0 / 15 + 1, 0}, "scaled by the tag's track");
  EXPECT_NEAR(target->parameter(1151).GetFloat(), 5, 1e-12);
  expectNear(editor->localMatrix().off, {0, 0, -25}, "editor camera");

  // Evaluating again at the same time writes nothing.
  const uint32_t matrixChanges = camera->dirtyCount(dirtyMatrix);
  const uint32_t dataChanges = camera->dirtyCount(dirtyData);
  document.evaluate();
  EXPECT_EQ(camera->dirtyCount(dirtyMatrix), matrixChanges);
  EXPECT_EQ(camera->dirtyCount(dirtyData), dataChanges);

  // Time zero lies before the camera's first key at frame 10, so its first values hold. The other
  // tracks have their first key at exactly this time, with values 1 and 0, which gives default
  // matrices.
  document.setTime({0, 1});
  document.evaluate();
  EXPECT_EQ(document.evaluationCount(), 3);
  EXPECT_EQ(camera->localMatrix(), start);
  EXPECT_EQ(camera->parameter(cameraFocalLength), GeData(50.0));
  EXPECT_EQ(tagged->localMatrix(), HostMatrix{});
  EXPECT_EQ(editor->localMatrix(), HostMatrix{});
}

TEST(BaseDocument, EvaluateReachesTheBottomOfAVeryDeepTree) {
  BaseDocument document;
  HostObject* deepest = document.insertObject(std::make_unique<HostObject>(objectNull));
  // At 100,000 levels, a walk that called itself once per level could exhaust the stack. The same
  // goes for freeing the tree when the document ends.
  for (int level = 0; level < 100'000; ++level) {
    deepest = deepest->appendChild(std::make_unique<HostObject>(objectNull));
  }
  deepest->addTrack(track(TrackTarget::PositionY, {{{0, 1}, 0}, {{1, 1}, 10}}));
  // Half a second is midway between the keys at 0 and 1, so y becomes 5. The track sits on the
  // deepest object, so a walk that gives up early leaves it at 0.
  document.setTime({1, 2});
  document.evaluate();
  EXPECT_EQ(deepest->localMatrix().off, (Vec3{0, 5, 0}));
}

TEST(BaseDocument, TheEditorCameraIsOwnedAndReplacingItKeepsTheViewOnTheNewOne) {
  BaseDocument document;
  std::atomic<int> freed{0};
  HostObject* first = document.setEditorCamera(std::make_unique<Counted>(freed));
  EXPECT_EQ(document.editorCamera(), first);
  // The view refers to the camera without owning it. Replacing the camera destroys the first one,
  // so setEditorCamera has to point the view at the new one or the pointer would dangle.
  document.setActiveView(ViewSettings{.displayFilter = 0, .camera = first});
  HostObject* second = document.setEditorCamera(std::make_unique<HostObject>(objectCamera));
  // The old camera is freed during the replacement and not at the document's end. That matters for
  // the counter as well: it is declared after the document, is destroyed before it, and by then no
  // Counted object may be left.
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(document.activeView()->camera, second);
  EXPECT_EQ(document.firstObject(), nullptr);
}

}  // namespace
}  // namespace cinema
