/*
 * Checks how a mesh is reduced to its changes against a base, sent, and rebuilt by a receiver
 * holding its own copy of that base. The round trip strips the mesh, recomputes its flags, writes
 * and reads the record, fills the gaps from the receiver's base and finally detaches the arrays.
 * Further tests pin down the comparison rules, both checksums, interpolation, bounds, cloning and
 * clearing. They mostly start from a full mesh and edit a detached copy, and each builds its own
 * meshes, so no state passes between tests.
 */
#include "mesh/mesh.h"

#include "mesh_test_util.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

namespace {

using zv::test::fullMesh;
using zv::test::Input;
using zv::test::kInputs;
using zv::test::readOwned;
using zv::test::sameBytes;
using zv::test::setArray;
using zv::test::written;

// The detached clone gets its own arrays, so edits do not reach the source. Bones and blend shapes
// remain shared, so a test must not edit those through a copy.
std::shared_ptr<ms::Mesh> copyOf(const ms::Mesh& mesh) {
  return std::static_pointer_cast<ms::Mesh>(mesh.clone(true));
}

// Content equality of two meshes: every array byte for byte, the records, settings and bounds.
void expectSameContent(const ms::Mesh& a, const ms::Mesh& b) {
  // Uses EXPECT throughout so that one run reports every difference. mesh_flags is left out on
  // purpose: a filled mesh can still carry kUnchanged, while the original it is compared with was
  // never stripped.
  EXPECT_TRUE(sameBytes(a.points, b.points));
  EXPECT_TRUE(sameBytes(a.normals, b.normals));
  EXPECT_TRUE(sameBytes(a.tangents, b.tangents));
  EXPECT_TRUE(sameBytes(a.colors, b.colors));
  EXPECT_TRUE(sameBytes(a.velocities, b.velocities));
  EXPECT_TRUE(sameBytes(a.counts, b.counts));
  EXPECT_TRUE(sameBytes(a.indices, b.indices));
  EXPECT_TRUE(sameBytes(a.material_ids, b.material_ids));
  for (int i = 0; i < ms::Mesh::kUvCount; ++i) EXPECT_TRUE(sameBytes(a.m_uv[i], b.m_uv[i]));
  EXPECT_TRUE(sameBytes(a.submeshes, b.submeshes));
  EXPECT_TRUE(a.refine_settings.equals(b.refine_settings));
  EXPECT_EQ(a.root_bone_path, b.root_bone_path);
  EXPECT_EQ(std::memcmp(&a.bounds, &b.bounds, sizeof a.bounds), 0);
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.geometryChecksum(), b.geometryChecksum());
  EXPECT_EQ(a.transformChecksum(), b.transformChecksum());
}

// Sender strips against its last sent copy, writes; the receiver reads and fills from its copy.
std::shared_ptr<ms::Mesh> sendDelta(ms::Mesh& current, const ms::Mesh& senderBase,
                                    const ms::Mesh& receiverBase, Input kind) {
  EXPECT_TRUE(current.stripUnchanged(senderBase));
  // Stripping has just emptied arrays, so the flags must be recomputed before writing; they tell
  // which parts the record holds.
  current.setupDataFlags();
  const std::string bytes = written(current);
  auto in = zv::test::open(kind, bytes);
  auto received = zv::test::readMesh(*in);
  // Has to run before fillUnchanged, which adds arrays from the base that were not part of the
  // message.
  EXPECT_EQ(received->sampleChecksum(), current.sampleChecksum());  // the scene hash holds
  EXPECT_TRUE(received->fillUnchanged(receiverBase));
  // Filled arrays can also view receiverBase, so detaching makes the result independent of that
  // mesh too.
  received->detachArrays();  // the message buffer goes away with `in`
  return received;
}

// Runs each change over each kind of input. The receiver's base is read from bytes instead of
// shared, so the fill works from separate memory, as it would in another process.
TEST(MeshTracking, StripWriteReadFillGivesTheOriginalBack) {
  struct Case {
    const char* name;
    void (*change)(ms::Mesh&);
  };
  const Case cases[] = {
      {"nothing changed", [](ms::Mesh&) {}},
      {"one point moved", [](ms::Mesh& m) { m.points.at(3).z = 2; }},
      {"new topology", [](ms::Mesh& m) { m.indices.at(5) = 0; }},
      {"settings changed", [](ms::Mesh& m) { m.refine_settings.smooth_angle = 45; }},
      {"transform moved", [](ms::Mesh& m) { m.position = {4, 5, 6}; }},
  };
  for (const Case& c : cases) {
    for (Input kind : kInputs) {
      SCOPED_TRACE(c.name);
      auto base = fullMesh();
      auto receiverBase = readOwned(written(*base));
      auto current = copyOf(*base);
      c.change(*current);
      current->setupDataFlags();
      // The expected result must be copied now, because sendDelta strips `current` itself.
      auto original = copyOf(*current);
      auto received = sendDelta(*current, *base, *receiverBase, kind);
      expectSameContent(*received, *original);
    }
  }
}

TEST(MeshTracking, StripAgainstAnIdenticalBaseLeavesTheFlagWord) {
  auto base = fullMesh();
  auto mesh = copyOf(*base);
  ASSERT_TRUE(mesh->stripUnchanged(*base));
  EXPECT_TRUE(mesh->mesh_flags & ms::Mesh::kUnchanged);
  EXPECT_TRUE(mesh->isTopologyUnchanged());
  EXPECT_TRUE(mesh->isUnchanged());
  // Sizes are unsigned, so the sum is zero only if each of these arrays is empty.
  EXPECT_EQ(mesh->points.size() + mesh->counts.size() + mesh->indices.size() +
                mesh->material_ids.size() + mesh->m_uv[7].size() + mesh->tangents.size(),
            0u);
  mesh->setupDataFlags();
  const std::string bytes = written(*mesh);
  // The flag word being the last four bytes shows that no array data follows it. memcpy is used
  // because that offset need not be aligned for a 32-bit read.
  std::uint32_t last;
  std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(last, mesh->mesh_flags);
}

// Points are compared with a tolerance: moving x from 0 to 0.00005 counts as unchanged, 0.001 does
// not. Each array is judged separately, so new indices are kept while equal counts are stripped. A
// settings change clears kUnchanged even though every array checked here is stripped, and this
// includes a setting that is not sent.
TEST(MeshTracking, StripAndDiffFollowTheComparisonRules) {
  struct Case {
    const char* name;
    void (*change)(ms::Mesh&);
    bool unchanged, topologyUnchanged;
    bool pointsKept, countsKept, indicesKept, normalsKept;
  };
  const Case cases[] = {
      {"point +0.00005", [](ms::Mesh& m) { m.points.at(0).x += 0.00005f; },
       true, true, false, false, false, false},
      {"point +0.001", [](ms::Mesh& m) { m.points.at(0).x += 0.001f; },
       false, true, true, false, false, false},
      {"same counts, other indices", [](ms::Mesh& m) { m.indices.at(0) = 3; },
       false, false, false, false, true, false},
      {"smooth angle only", [](ms::Mesh& m) { m.refine_settings.smooth_angle = 31; },
       false, true, false, false, false, false},
      {"field the flags keep off the wire",
       [](ms::Mesh& m) { m.refine_settings.receiver_threshold = 1; },
       false, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto base = fullMesh();
    auto mesh = copyOf(*base);
    c.change(*mesh);
    auto changed = copyOf(*mesh);

    auto diffed = ms::Mesh::create();
    // The return value says that the comparison ran, not that the meshes match: it is true for the
    // changed cases as well. The verdict is in the flags, and stripUnchanged below must reach the
    // same one.
    ASSERT_TRUE(diffed->diff(*changed, *base));
    EXPECT_EQ((diffed->mesh_flags & ms::Mesh::kUnchanged) != 0, c.unchanged);
    EXPECT_EQ(diffed->isTopologyUnchanged(), c.topologyUnchanged);

    ASSERT_TRUE(mesh->stripUnchanged(*base));
    EXPECT_EQ((mesh->mesh_flags & ms::Mesh::kUnchanged) != 0, c.unchanged);
    EXPECT_EQ(mesh->isTopologyUnchanged(), c.topologyUnchanged);
    EXPECT_EQ(!mesh->points.empty(), c.pointsKept);
    EXPECT_EQ(!mesh->counts.empty(), c.countsKept);
    EXPECT_EQ(!mesh->indices.empty(), c.indicesKept);
    EXPECT_EQ(!mesh->normals.empty(), c.normalsKept);
    // No case touches the material ids, so they are stripped each time.
    EXPECT_TRUE(mesh->material_ids.empty());
  }
}

// `diff` sets bit 0 and leaves the arrays full: the writer then skips them, and so must the hash.
TEST(MeshTracking, SampleChecksumCoversOnlyWhatIsWritten) {
  auto a = fullMesh();
  ASSERT_TRUE(a->diff(*fullMesh(), *fullMesh()));
  ASSERT_TRUE(a->mesh_flags & ms::Mesh::kUnchanged);
  EXPECT_EQ(a->sampleChecksum(), 0u);
  EXPECT_EQ(readOwned(written(*a))->sampleChecksum(), 0u);

  auto b = fullMesh();
  b->mesh_flags &= ~ms::Mesh::kHasNormals;  // present in memory, not on the wire
  // The last normal is {0, 0, 1}. Its final eight bytes hold y = 0 in the low half and z = 1.0f,
  // or 0x3F800000, in the high half, which is exactly what the sum loses. Unsigned arithmetic
  // keeps this valid even if the sum wraps.
  EXPECT_EQ(b->sampleChecksum(), fullMesh()->sampleChecksum() - 0x3F80000000000000ull);
}

// A point takes twelve bytes, so the last eight are y and z, and x plays no part. With 2.0f as
// 0x40000000 in the low half and 3.0f as 0x40400000 in the high half, the result is
// 0x4040000040000000.
TEST(MeshTracking, SampleChecksumOfOnePointIsItsLastEightBytes) {
  auto mesh = ms::Mesh::create();
  setArray<mu::float3>(mesh->points, {{1.0f, 2.0f, 3.0f}});
  mesh->setupDataFlags();
  const std::uint64_t expected = std::uint64_t{std::bit_cast<std::uint32_t>(2.0f)} |
                                 std::uint64_t{std::bit_cast<std::uint32_t>(3.0f)} << 32;
  EXPECT_EQ(mesh->sampleChecksum(), expected);
}

TEST(MeshTracking, GeometryChecksum) {
  EXPECT_EQ(ms::Mesh::create()->geometryChecksum(), 255u + 0x3F800000u);
  auto mesh = ms::Mesh::create();
  setArray<std::int32_t>(mesh->indices, {1, 2});
  mesh->root_bone_path = "abcde";  // one whole word counts: "abcd"
  mesh->refine_settings.flags = ms::MeshRefineSettings::kSplitUnitBit;
  mesh->refine_settings.split_unit = 7;
  mesh->refine_settings.smooth_angle = 30;  // bit 10 clear: left out
  // Both terms of the default mesh appear again. 0x64636261 is "abcd" read as a little-endian
  // word, so the "e" adds nothing, and neither does the angle of 30. The total, 0xA3E3636C, stays
  // below 2^32, so adding in 32 bits before widening loses nothing.
  const std::uint64_t expected = 2u + 255u + 0x3F800000u + 7u + 3u + 0x64636261u;
  EXPECT_EQ(mesh->geometryChecksum(), expected);
}

// Equal pointers show that filling shares the base's storage instead of copying it. A caller who
// needs independent arrays has to detach them afterwards, as sendDelta does.
TEST(MeshTracking, FillOfAnUnchangedMeshViewsTheBase) {
  auto base = fullMesh();
  auto mesh = ms::Mesh::create();
  mesh->mesh_flags = ms::Mesh::kUnchanged;
  ASSERT_TRUE(mesh->fillUnchanged(*base));
  EXPECT_EQ(mesh->points.cdata(), base->points.cdata());
  EXPECT_EQ(mesh->submeshes.cdata(), base->submeshes.cdata());
  EXPECT_EQ(mesh->bones, base->bones);
  EXPECT_EQ(mesh->blend_shapes, base->blend_shapes);
  EXPECT_EQ(mesh->root_bone_path, "/root");
  EXPECT_EQ(mesh->bounds.extents.x, 0.5f);
  EXPECT_EQ(mesh->mesh_flags, ms::Mesh::kUnchanged);
}

TEST(MeshTracking, FillGivesMissingArraysFromTheBase) {
  auto base = fullMesh();
  auto mesh = ms::Mesh::create();
  // Only points are present and kUnchanged is clear. An empty array is taken from the base, while
  // one with content is kept.
  setArray<mu::float3>(mesh->points, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
  ASSERT_TRUE(mesh->fillUnchanged(*base));
  EXPECT_EQ(mesh->points.cdata()[0].x, 9.0f);
  EXPECT_EQ(mesh->indices.cdata(), base->indices.cdata());
  EXPECT_EQ(mesh->counts.cdata(), base->counts.cdata());
  EXPECT_EQ(mesh->m_uv[7].cdata(), base->m_uv[7].cdata());
  EXPECT_TRUE(mesh->bones.empty());  // records come back only with bit 0
}

// The lock sits on the mesh that would be written to, not on the inputs, and both calls report the
// refusal by returning false.
TEST(MeshTracking, LockedMeshRefusesFill) {
  auto mesh = ms::Mesh::create();
  mesh->entityFlags = ms::Entity::kLocked;
  EXPECT_FALSE(mesh->fillUnchanged(*fullMesh()));
  EXPECT_FALSE(mesh->diff(*fullMesh(), *fullMesh()));
}

TEST(MeshTracking, LerpInterpolatesAndChecksSizes) {
  auto a = fullMesh();
  auto b = copyOf(*a);
  for (std::size_t i = 0; i < b->points.size(); ++i) b->points.at(i).y += 2;
  b->position = {3, 2, 1};
  auto out = ms::Mesh::create();

  // At 0 and 1 the result must match the input bit for bit, so rounding in the interpolation would
  // fail here.
  ASSERT_TRUE(out->lerp(*a, *b, 0));
  EXPECT_TRUE(sameBytes(out->points, a->points));
  ASSERT_TRUE(out->lerp(*a, *b, 1));
  EXPECT_TRUE(sameBytes(out->points, b->points));
  ASSERT_TRUE(out->lerp(*a, *b, 0.5f));
  EXPECT_FLOAT_EQ(out->points.cdata()[3].y, 2.0f);
  EXPECT_FLOAT_EQ(out->position.x, 2.0f);
  // Halfway, y runs from 1 to 2, giving a centre of 1.5. The bounds of `b` were not updated after
  // its points moved, so interpolating the two stored bounds would give 0.5 instead.
  EXPECT_FLOAT_EQ(out->bounds.center.y, 1.5f);  // bounds follow the interpolated points
  EXPECT_TRUE(out->indices.empty());             // topology stays this mesh's own

  // Five points against four make lerp return false, but position.z has already become 2, halfway
  // from 3 to 1. A failed call can therefore leave its target partly changed.
  b->points.push_back({0, 0, 0});
  auto other = ms::Mesh::create();
  EXPECT_FALSE(other->lerp(*a, *b, 0.5f));
  EXPECT_FLOAT_EQ(other->position.z, 2.0f);  // the transform part was interpolated first
}

// Unlike points, colors may differ in length. The result takes the length of `a`: entry 0 blends 1
// with 0 into 0.5, and entry 3, which `b` lacks, keeps its value.
TEST(MeshTracking, LerpReadsNoFurtherThanTheShorterArray) {
  auto a = fullMesh();
  auto b = copyOf(*a);
  b->colors.resize(1);
  b->colors.at(0) = {0, 0, 0, 0};
  auto out = ms::Mesh::create();
  ASSERT_TRUE(out->lerp(*a, *b, 0.5f));
  ASSERT_EQ(out->colors.size(), a->colors.size());
  EXPECT_FLOAT_EQ(out->colors.cdata()[0].x, 0.5f);
  EXPECT_FLOAT_EQ(out->colors.cdata()[3].y, 1.0f);  // beyond b: a's value
}

// The target is also the first input, so lerp must not discard its old points before reading them:
// z goes from 0 towards 4 and lands on 2.
TEST(MeshTracking, LerpIntoOneOfItsInputs) {
  auto a = fullMesh();
  auto b = copyOf(*a);
  for (std::size_t i = 0; i < b->points.size(); ++i) b->points.at(i).z = 4;
  ASSERT_TRUE(a->lerp(*a, *b, 0.5f));
  EXPECT_FLOAT_EQ(a->points.cdata()[1].z, 2.0f);
}

// Extents are half sizes: x runs from 1 to 3, giving centre 2 and extent 1, while y is constant
// and gives 0. Without points, old extents must be reset instead of kept.
TEST(MeshTracking, UpdateBounds) {
  auto mesh = ms::Mesh::create();
  setArray<mu::float3>(mesh->points, {{1, 2, 3}, {3, 2, 1}});
  mesh->updateBounds();
  EXPECT_EQ(mesh->bounds.center.x, 2);
  EXPECT_EQ(mesh->bounds.center.y, 2);
  EXPECT_EQ(mesh->bounds.center.z, 2);
  EXPECT_EQ(mesh->bounds.extents.x, 1);
  EXPECT_EQ(mesh->bounds.extents.y, 0);
  EXPECT_EQ(mesh->bounds.extents.z, 1);
  auto empty = ms::Mesh::create();
  empty->bounds.extents = {5, 5, 5};
  empty->updateBounds();
  EXPECT_EQ(empty->bounds.extents.x, 0);
}

TEST(MeshTracking, CloneSharesUnlessDetached) {
  auto source = fullMesh();
  auto view = std::static_pointer_cast<ms::Mesh>(source->clone(false));
  auto owned = std::static_pointer_cast<ms::Mesh>(source->clone(true));
  source->points.data()[0].x = 42;  // owned storage: changed in place
  EXPECT_EQ(view->points.cdata()[0].x, 42);
  EXPECT_EQ(owned->points.cdata()[0].x, 0);
  EXPECT_EQ(owned->bones, source->bones);  // records are shared either way
  EXPECT_EQ(owned->vertexCount(), 4u);
  EXPECT_EQ(owned->getType(), ms::EntityType::Mesh);
  EXPECT_TRUE(owned->isGeometry());
}

TEST(MeshTracking, ClearReleasesEverything) {
  auto mesh = fullMesh();
  mesh->clear();
  EXPECT_EQ(mesh->mesh_flags, 0u);
  // Zero capacity, not just zero size, shows that the storage was given back.
  EXPECT_EQ(mesh->points.capacity(), 0u);
  EXPECT_TRUE(mesh->bones.empty());
  EXPECT_EQ(mesh->geometryChecksum(), 255u + 0x3F800000u);
  mesh->setupDataFlags();
  auto fresh = ms::Mesh::create();
  fresh->setupDataFlags();
  // Comparing the written bytes with those of a new mesh also covers fields not checked one by one
  // above, as far as they reach the wire.
  EXPECT_EQ(written(*mesh), written(*fresh));
}

}  // namespace
