/*
 * Fills a sync engine with meshes, placed instances and materials, runs a cycle against a sender
 * that records each send, and compares what was sent with what the engine still holds. For the
 * time of a send a cycle may swap in baked mesh copies, add placeholder instances or build a
 * merged copy. Most tests therefore look at two sides: the recorded send must show these changes,
 * and the engine's bundle must show none of them afterwards. The instances returned on placing are
 * the engine's own objects, so a test can watch them being changed back.
 */
#include "engine/zv_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "recording_sender.h"
#include "util/string_utils.h"
#include "temp_dir.h"
#include "engine/zv_material.h"

using namespace Zv;
using zv::test::RecordingSender;

namespace {

// The translation sits in the last row of these matrices, so each row before it is the image of an
// axis. Here the y axis leans towards x: the vertex (0, 1, 0) lands on (0.5, 1, 0).
const Matrix4 sheared = {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Scaled alike on all axes and without shear: the control case, which must be sent with its matrix
// untouched.
const Matrix4 uniformScale = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
// The axes stay perpendicular, so only the factor of 200 along x can cause this one to be baked.
const Matrix4 extremeScale = {200, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A material whose XML cannot be made: memory runs out.
class ExhaustedMaterial final : public IZvMaterial {
 public:
  std::u16string name() const override { return u"Exhausted"; }
  std::u16string toXml() const override { throw std::bad_alloc(); }
};

class ZvSyncTest : public testing::Test {
 protected:
  ZvSyncTest() { engine_.setSender(&sender_); }

  // A right triangle in the plane z = 0 with legs of length 1 and its corner at (x, 0, 0). A large
  // x moves it to where neighbouring floats lie far apart.
  Mesh triangle(const std::u16string& name, float x = 0) {
    return Mesh{name, {x, 0, 0, x + 1, 0, 0, x, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {}, {0, 1, 2}};
  }

  std::shared_ptr<Instance> place(const Mesh& mesh, const Matrix4& matrix, const std::u16string& material = u"M",
                                  const std::u16string& name = u"i") {
    // Placing a second instance of a mesh reuses the stored one. The engine gets a copy, because
    // the caller's mesh is still needed for the placement below and for later ones.
    if (!engine_.bundle().hasMesh(mesh.name)) engine_.storeMesh(Mesh(mesh));
    return engine_.placeInstance(mesh, material, matrix, name);
  }

  ZvSync engine_;
  RecordingSender sender_;
};

}  // namespace

// Having nothing to send counts as success. No instance uses the mesh, so a cycle that ran to its
// end would have dropped it; that it stays shows the early exit.
TEST_F(ZvSyncTest, ABundleWithoutInstancesSendsNothing) {
  engine_.addMaterial(u"M", u"<M/>");
  engine_.storeMesh(triangle(u"t"));
  EXPECT_TRUE(engine_.syncRaw(true));
  EXPECT_TRUE(sender_.sends.empty());
  EXPECT_EQ(engine_.bundle().meshes.size(), 1u);  // the cycle ended before it tidies up
}

// Baking replaces an instance's mesh by a copy with transformed vertices and its matrix by the
// identity, for the send only. The number in a copy's name counts the copies and not the
// instances: "shear" is the second instance but gets 0, because "keep" is not baked.
TEST_F(ZvSyncTest, OnlyShearedOrExtremeMatricesAreBakedAndRestoredAfterwards) {
  const auto keep = place(triangle(u"keep"), uniformScale, u"M", u"a");
  const auto shear = place(triangle(u"shear"), sheared, u"M", u"b");
  const auto scale = place(triangle(u"scale"), extremeScale, u"M", u"c");
  ASSERT_TRUE(engine_.syncRaw(false));

  ASSERT_EQ(sender_.sends.size(), 1u);
  const auto& sent = sender_.sends[0];
  EXPECT_FALSE(sent.withPaths);
  EXPECT_EQ(sent.instances[0].mesh, u"keep");
  EXPECT_EQ(sent.instances[0].matrix, uniformScale);
  EXPECT_EQ(sent.instances[1].mesh, u"@zvfix@0shear");
  EXPECT_EQ(sent.instances[1].matrix, identityMatrix);
  EXPECT_EQ(sent.instances[2].mesh, u"@zvfix@1scale");
  // The copy holds world-space positions: the second vertex (1, 0, 0) scaled by 200 in x.
  const auto copy = std::find(sent.meshes.begin(), sent.meshes.end(), u"@zvfix@1scale") - sent.meshes.begin();
  // The positions run parallel to the mesh names, so the index found by name serves for both. A
  // vertex takes three floats, which makes element 3 the x of the second vertex: 1 * 200 = 200.
  EXPECT_EQ(sent.positions[copy][3], 200.0f);

  EXPECT_EQ(shear->mesh->name, u"shear");
  EXPECT_EQ(shear->matrix, sheared);
  EXPECT_EQ(scale->matrix, extremeScale);
  // The three stored meshes remain and the two numbered copies are gone.
  EXPECT_EQ(engine_.bundle().meshes.size(), 3u);
}

// Both instances share one stored mesh but need different world positions, so they cannot share a
// copy. The number keeps the two names apart although the mesh name is the same.
TEST_F(ZvSyncTest, TwoInstancesOfOneMeshGetTwoNumberedCopies) {
  const Mesh mesh = triangle(u"t");
  place(mesh, sheared);
  place(mesh, extremeScale);
  ASSERT_TRUE(engine_.syncRaw(false));
  EXPECT_EQ(sender_.sends[0].instances[0].mesh, u"@zvfix@0t");
  EXPECT_EQ(sender_.sends[0].instances[1].mesh, u"@zvfix@1t");
}

TEST_F(ZvSyncTest, UnusedMaterialsTravelOnPlaceholderInstancesThatLeaveNoTrace) {
  // Near 100000 neighbouring floats are 0.0078125 apart, so adding a step such as 0.001 gives the
  // same number again and the placeholder triangle would collapse to a line.
  place(triangle(u"t", 100000), identityMatrix, u"M");
  engine_.addMaterial(u"Unused1", u"<U1/>");
  engine_.addMaterial(u"Unused2", u"<U2/>");
  ASSERT_TRUE(engine_.syncRawWithPaths(true));

  const auto& sent = sender_.sends.at(0);
  EXPECT_TRUE(sent.withPaths);
  // One real instance and three placeholders, which is one more than the two unused materials.
  ASSERT_EQ(sent.instances.size(), 4u);
  EXPECT_EQ(sent.instances[0].name, u"i");
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(sent.instances[i].name, u"@zv@gen@");
    EXPECT_EQ(sent.instances[i].mesh, u"@g@m@zv_");
  }
  const auto placeholder = std::find(sent.meshes.begin(), sent.meshes.end(), u"@g@m@zv_") - sent.meshes.begin();
  const auto& p = sent.positions[placeholder];
  EXPECT_EQ(p[0], 100000.0f);
  EXPECT_GE(p[3] - p[0], 0.002f) << "the step grows until the triangle has an area";
  // Element 7 is the y of the third vertex. Around y = 0 a tiny step would survive rounding, yet
  // this edge has to reach the same minimum as the one along x.
  EXPECT_GE(p[7] - p[1], 0.002f);

  EXPECT_EQ(engine_.bundle().instances.size(), 1u);
  EXPECT_FALSE(engine_.bundle().hasMesh(u"@g@m@zv_"));
}

TEST_F(ZvSyncTest, MaterialNamesReadSlashAsAtAndEmptyAsNoMaterial) {
  // Both spellings lead to one key, so the second call adds no further entry.
  engine_.addMaterial(u"Metal/Steel", u"<first/>");
  engine_.addMaterial(u"Metal@Steel", u"<second/>");
  EXPECT_EQ(engine_.bundle().materials.size(), 1u);
  EXPECT_TRUE(engine_.hasMaterialName(u"Metal/Steel"));

  // The empty name is filed under "No Material", while the XML of that entry calls itself DEFAULT;
  // the key for the lookup and the name sent differ.
  place(triangle(u"t"), identityMatrix, u"");
  const auto noMaterial = engine_.bundle().getMaterial(u"No Material");
  ASSERT_NE(noMaterial, nullptr);
  EXPECT_EQ(noMaterial->toXml().substr(0, 30), u"<Material><Name>DEFAULT</Name>");

  // Has to be set before the placement, because placing an instance with an unknown material name
  // creates the material, and this setting decides its type.
  engine_.materialVersion = ZvSync::propertyMaterials;
  place(triangle(u"t"), identityMatrix, u"New");
  EXPECT_NE(dynamic_cast<ZvMaterial*>(engine_.bundle().getMaterial(u"New").get()), nullptr);
}

// However the data phase fails, even by throwing, the cycle reports it and the engine's bundle is
// given back as filled: baked matrices restored, placeholders gone, the merged copy discarded.
TEST_F(ZvSyncTest, AFailedDataPhaseIsReportedAndTheBundleStillRestored) {
  struct Case {
    const char* name;
    RecordingSender::Outcome outcome;
    // A pointer to the cycle's method, so that one loop body checks all three cycles.
    bool (ZvSync::*cycle)(bool);
  };
  const Case cases[] = {
      {"refused, raw", RecordingSender::Outcome::Fail, &ZvSync::syncRaw},
      {"thrown, raw", RecordingSender::Outcome::Throw, &ZvSync::syncRaw},
      {"thrown, with paths", RecordingSender::Outcome::Throw, &ZvSync::syncRawWithPaths},
      {"thrown, merged", RecordingSender::Outcome::Throw, &ZvSync::syncMerged},
  };
  for (const Case& c : cases) {
    ZvSync engine;
    RecordingSender sender;
    engine.setSender(&sender);
    sender.outcome = c.outcome;
    const Mesh mesh = triangle(u"t");
    engine.storeMesh(Mesh(mesh));
    // One instance that needs baking, one that does not, both on the same mesh, and below them a
    // material no instance uses: the raw cycles thus have a swapped mesh, a changed matrix and
    // placeholders to undo.
    const auto baked = engine.placeInstance(mesh, u"M", sheared, u"baked");
    const auto plain = engine.placeInstance(mesh, u"M", identityMatrix, u"plain");
    engine.addMaterial(u"Unused", u"<U/>");

    // Starts as true, so a cycle that throws before it returns also fails the check for false.
    bool result = true;
    EXPECT_NO_THROW(result = (engine.*c.cycle)(true)) << c.name;
    EXPECT_FALSE(result) << c.name;
    // The one recorded send proves that the cycle got as far as the data phase and was not ended
    // by an earlier check.
    EXPECT_EQ(sender.sends.size(), 1u) << c.name;
    EXPECT_EQ(baked->matrix, sheared) << c.name;
    EXPECT_EQ(baked->mesh->name, u"t") << c.name;
    // Compares pointers: the same objects in the same order, not merely equal ones.
    EXPECT_EQ(engine.bundle().instances, (std::vector<std::shared_ptr<Instance>>{baked, plain})) << c.name;
    ASSERT_EQ(engine.bundle().meshes.size(), 1u) << c.name;
    EXPECT_TRUE(engine.bundle().hasMesh(u"t")) << c.name;
  }
}

TEST_F(ZvSyncTest, StaleInstancesLeaveAtTheNextCycle) {
  const auto stale = place(triangle(u"t"), identityMatrix, u"M", u"old");
  place(triangle(u"u"), identityMatrix, u"M", u"new");
  // The set holds plain pointers. Instances are matched by identity, so another one with the same
  // name would stay.
  engine_.removedInstances.insert(stale.get());
  ASSERT_TRUE(engine_.syncRaw(false));
  ASSERT_EQ(sender_.sends[0].instances.size(), 1u);
  EXPECT_EQ(sender_.sends[0].instances[0].name, u"new");
  EXPECT_TRUE(engine_.removedInstances.empty());
  // The stale instance was the only user of this mesh, so the mesh leaves with it.
  EXPECT_FALSE(engine_.bundle().hasMesh(u"t"));
}

// The merged cycle sends the single-use meshes of a material as one world-space instance, yet
// leaves the engine's own bundle as it was, less the stale instances and unused meshes.
TEST_F(ZvSyncTest, SyncMergedSendsAMergedCopyAndKeepsTheEnginesInstances) {
  // A move by 10 along x; the offset stands in the last row.
  const Matrix4 moved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  const auto first = place(triangle(u"a"), identityMatrix, u"M", u"first");
  const auto second = place(triangle(u"b"), moved, u"M", u"second");
  const auto stale = place(triangle(u"c"), identityMatrix, u"M", u"stale");
  // Marked before the cycle, so it must be gone before merging starts. Otherwise the nine floats
  // of triangle "c" would show up in the merged positions.
  engine_.removedInstances.insert(stale.get());
  ASSERT_TRUE(engine_.syncMerged(true));

  ASSERT_EQ(sender_.sends.size(), 1u);
  const auto& sent = sender_.sends[0];
  EXPECT_FALSE(sent.withPaths);
  ASSERT_EQ(sent.instances.size(), 2u);
  EXPECT_EQ(sent.instances[0].mesh, u"M_zv_merged");
  EXPECT_EQ(sent.instances[0].material, u"M");
  EXPECT_EQ(sent.instances[0].matrix, identityMatrix);
  EXPECT_EQ(sent.instances[1].name, u"@zv@gen@");  // the copy has a material: placeholders travel
  const auto merged = std::find(sent.meshes.begin(), sent.meshes.end(), u"M_zv_merged") - sent.meshes.begin();
  ASSERT_LT(static_cast<size_t>(merged), sent.meshes.size());
  // The first triangle as it is, then the second moved 10 along x.
  EXPECT_EQ(sent.positions[merged], (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 10, 0, 0, 11, 0, 0, 10, 1, 0}));

  const SceneBundle& bundle = engine_.bundle();
  ASSERT_EQ(bundle.instances.size(), 2u);
  EXPECT_EQ(bundle.instances[0], first);
  EXPECT_EQ(bundle.instances[1], second);
  EXPECT_EQ(second->matrix, moved);
  EXPECT_TRUE(engine_.removedInstances.empty());
  std::vector<std::u16string> meshes;
  for (const auto& [name, mesh] : bundle.meshes) meshes.push_back(name);
  // "c" left with its stale instance, and the merged mesh that was sent never stays in the engine.
  EXPECT_EQ(meshes, (std::vector<std::u16string>{u"a", u"b"}));
}

TEST_F(ZvSyncTest, SetNameGoesIntoTheHeaderBagAndWriteFileReportsFailure) {
  engine_.setName(u"/scenes/a.c4d");
  EXPECT_EQ(engine_.syncName(), u"/scenes/a.c4d");
  EXPECT_EQ(engine_.headerBag.modelFilePath, u"/scenes/a.c4d");
  EXPECT_EQ(engine_.sceneEntity.modelFilePath, u"/scenes/a.c4d");
  // Two kinds of failure: this path cannot be created, whereas /dev/full can be opened but refuses
  // the data written to it.
  EXPECT_FALSE(engine_.writeFile(u"/proc/zvbridge-test/1.zvmesh"));
  EXPECT_FALSE(engine_.writeFile(u"/dev/full"));
  // Running out of memory half-way is a failed write too, never an exception into the host.
  const zv::test::TempDir dir;
  engine_.bundle().addMaterial(std::make_shared<ExhaustedMaterial>());
  bool written = true;
  EXPECT_NO_THROW(written = engine_.writeFile(utf8ToWide(dir / "1.zvmesh")));
  EXPECT_FALSE(written);
}
