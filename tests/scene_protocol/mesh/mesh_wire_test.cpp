/*
 * Compares the bytes the writer puts out for mesh and PropertyInfo records with bytes put together
 * by hand, and gives the reader good, cut-off and damaged records. A typical test changes a mesh
 * from the helpers, calls setupDataFlags, and then looks at the flag word, the written bytes or
 * the checksums. That order matters, because setupDataFlags derives bits of mesh_flags from the
 * contents and the word goes out in the record. Tests that expect a warning swap the debug sink
 * and put the old one back.
 */
#include "mesh/mesh.h"
#include "mesh/property_info.h"

#include "mesh_test_util.h"
#include "memory/debug_print.h"
#include "wire/read_error.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using zv::test::Bytes;
using zv::test::fullMesh;
using zv::test::Input;
using zv::test::kInputs;
using zv::test::readOwned;
using zv::test::triangleMesh;
using zv::test::written;

// Entity header and an empty transform part (after setupDataFlags) of a mesh at `path`.
Bytes meshHeader(const std::string& path, std::int32_t id = -1) {
  Bytes b;
  b.i32(4).i32(id).i32(-1).str(path);
  return b;
}

// The mesh section of a record: what follows the transform part.
std::string meshSection(ms::Mesh& mesh) {
  // The transform part is measured, not parsed: the Transform base copied into a plain Transform
  // and serialised gives its length, and what follows in the mesh's bytes is the mesh section.
  const std::string all = written(mesh);
  ms::Transform plain;
  static_cast<ms::Transform&>(plain) = static_cast<const ms::Transform&>(mesh);
  std::ostringstream transform;
  plain.serialize(transform);
  return all.substr(transform.str().size());
}

TEST(MeshWire, TriangleRecordMatchesHandBuiltBytes) {
  auto mesh = triangleMesh();
  mesh->setupDataFlags();
  Bytes expected = meshHeader("/M");
  expected.u32(0);                                 // dataFlags after setupDataFlags
  expected.u32(0x38);                              // mesh_flags: bits 3, 4, 5
  expected.u32(3).i32(0).i32(1).i32(2);            // indices first
  expected.u32(1).i32(3);                          // then counts
  expected.u32(3).floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
  EXPECT_EQ(written(*mesh), expected.str());
}

TEST(MeshWire, FullRecordMatchesHandBuiltBytes) {
  auto mesh = fullMesh();
  Bytes e = meshHeader("/Full", 7);
  e.u32(ms::Transform::kHasPosition).floats({1, 2, 3});
  e.u32((1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 10) |
        (1u << 11) | (1u << 12) | (1u << 14) | (1u << 15) | (1u << 16) | (1u << 17) |
        (1u << 18) | (1u << 19) | (1u << 24) | (1u << 31));
  // The record holds this block twice, before the indices and after the blend shapes. It takes 84
  // bytes here: 12 for the first three values, 8 for split_unit and smooth_angle, 64 for the
  // matrix. The edge cases below have blocks of just the first 12.
  auto settings = [&e] {
    e.u32((1u << 1) | (1u << 2) | (1u << 10)).i32(255).f32(1);  // flags, max influence, factor
    e.i32(100).f32(30);                                           // split_unit, smooth_angle
    e.floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});   // bake_transform
  };
  settings();
  e.u32(6).i32(0).i32(1).i32(2).i32(2).i32(1).i32(3);
  e.u32(2).i32(3).i32(3);
  e.u32(4).floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
  e.u32(4).floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
  e.u32(4).floats({1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, -1});
  e.u32(4).floats({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});
  e.u32(4).floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
  e.u32(2).i32(4).i32(5);
  e.str("/root");
  e.u32(1).str("/root/b").identity().u32(4).floats({1, 0.5f, 0.25f, 0});
  e.u32(1).str("smile").f32(0.5f).u32(1);
  e.f32(100).u32(4).floats({0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4}).u32(0).u32(0);
  settings();
  e.u32(1).i32(6).i32(0).i32(2).i32(4);
  // Centre and extents of the bounds. The points span 0 to 1 in x and y and are flat in z, so both
  // are (0.5, 0.5, 0): the extents are half the size.
  e.floats({0.5f, 0.5f, 0, 0.5f, 0.5f, 0});
  e.u32(4).floats({0, 0, 1, 0, 0, 1, 1, 1});
  e.u32(4).floats({7, 7, 7, 7, 7, 7, 7, 8});
  EXPECT_EQ(written(*mesh), e.str());
}

// Mesh sections of the edge cases, as the byte counts and flag words they must produce.
TEST(MeshWire, MeshSectionOfEdgeCases) {
  struct Case {
    const char* name;
    void (*setup)(ms::Mesh&);
    std::uint32_t flags;
    std::size_t bytes;  // of the mesh section, flag word included
  };
  const Case cases[] = {
      {"cleared", [](ms::Mesh&) {}, 0, 4},
      {"receiver factor only", [](ms::Mesh& m) { m.refine_settings.receiver_factor = 2; },
       1u << 2, 4 + 12},
      {"frameless blend shape: settings as item 14, no shapes",
       [](ms::Mesh& m) { m.blend_shapes.push_back(ms::BlendShapeData::create()); }, 1u << 17,
       4 + 12},
      {"zero bounds", [](ms::Mesh& m) { m.bounds = {}; }, 0, 4},
      {"extents (0, 0, 1)", [](ms::Mesh& m) { m.bounds.extents = {0, 0, 1}; }, 1u << 19, 4 + 24},
      {"bit 13 without material ids", [](ms::Mesh& m) { m.mesh_flags = 1u << 13; }, 0, 4},
      {"bit 13 with material ids",
       [](ms::Mesh& m) {
         m.mesh_flags = 1u << 13;
         zv::test::setArray<std::int32_t>(m.material_ids, {1});
       },
       (1u << 12) | (1u << 13), 4 + 8},
      {"bits 8, 9, 20-23 kept", [](ms::Mesh& m) { m.mesh_flags = 0x00F00300; }, 0x00F00300, 4},
  };
  auto previous = mu::setDebugSink([](std::string_view) {});  // the frameless case warns
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = ms::Mesh::create();
    c.setup(*mesh);
    mesh->setupDataFlags();
    EXPECT_EQ(mesh->mesh_flags, c.flags);
    EXPECT_EQ(meshSection(*mesh).size(), c.bytes);
  }
  // A failed EXPECT does not leave the loop, so the old sink comes back after a failing case too.
  mu::setDebugSink(previous);
}

TEST(MeshWire, UnchangedBitWritesOnlyTheFlagWord) {
  auto mesh = fullMesh();
  // The bit goes in after the flags were derived, so the word still carries the bits of the mesh's
  // arrays. The section is 4 bytes all the same: this bit overrules the others.
  mesh->mesh_flags |= ms::Mesh::kUnchanged;
  EXPECT_EQ(meshSection(*mesh), Bytes().u32(mesh->mesh_flags).str());
  EXPECT_EQ(mesh->sampleChecksum(), 0u);  // nothing written, nothing hashed
}

TEST(MeshWire, FramelessFirstShapeMovesBehindShapesWithFrames) {
  auto mesh = fullMesh();
  auto empty = ms::BlendShapeData::create();
  empty->name = "empty";
  mesh->blend_shapes.insert(mesh->blend_shapes.begin(), empty);
  // setupDataFlags changes the mesh itself here: the frameless shape moves from place 0 to place
  // 1. The record and the checksum follow the new order, so the mesh read back must hash to the
  // same value.
  mesh->setupDataFlags();
  ASSERT_EQ(mesh->blend_shapes.size(), 2u);
  EXPECT_EQ(mesh->blend_shapes[0]->name, "smile");
  EXPECT_TRUE(mesh->mesh_flags & ms::Mesh::kHasBlendShapes);
  auto back = readOwned(written(*mesh));
  ASSERT_EQ(back->blend_shapes.size(), 2u);
  EXPECT_EQ(back->blend_shapes[1]->name, "empty");
  EXPECT_EQ(back->sampleChecksum(), mesh->sampleChecksum());
}

TEST(MeshWire, NoShapeWithFramesIsReported) {
  std::vector<std::string> texts;
  auto previous = mu::setDebugSink([&texts](std::string_view t) { texts.emplace_back(t); });
  auto mesh = ms::Mesh::create();
  mesh->path = "/S";
  mesh->blend_shapes.push_back(ms::BlendShapeData::create());
  mesh->setupDataFlags();
  // The sink refers to the local texts and the ASSERT below can leave the test early, so the old
  // sink goes back before the checks.
  mu::setDebugSink(previous);
  EXPECT_FALSE(mesh->mesh_flags & ms::Mesh::kHasBlendShapes);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("/S"), std::string::npos);
}

TEST(MeshWire, WriteReadWriteGivesTheSameBytesFromEveryInput) {
  const std::string bytes = written(*fullMesh());
  for (Input kind : kInputs) {
    auto back = readOwned(bytes, kind);
    EXPECT_EQ(written(*back), bytes);
    EXPECT_EQ(back->geometryChecksum(), fullMesh()->geometryChecksum());
    EXPECT_EQ(back->sampleChecksum(), fullMesh()->sampleChecksum());
    EXPECT_EQ(back->transformChecksum(), fullMesh()->transformChecksum());
  }
}

TEST(MeshWire, ArraysReadFromMemoryAreViewsOfTheMessage) {
  const std::string bytes = written(*fullMesh());
  // The arrays point into this stream's buffer until detachArrays, so the stream has to live at
  // least that long.
  mu::MemoryStream in(bytes);
  auto mesh = zv::test::readMesh(in);
  EXPECT_TRUE(mesh->points.isView());
  const char* begin = in.buffer().get();
  const auto* p = reinterpret_cast<const char*>(mesh->points.cdata());
  EXPECT_TRUE(p >= begin && p < begin + in.bufferSize());
  mesh->detachArrays();
  EXPECT_FALSE(mesh->points.isView());
  EXPECT_FALSE(mesh->bones[0]->weights.isView());
  EXPECT_FALSE(mesh->blend_shapes[0]->frames[0]->points.isView());
}

TEST(MeshWire, EveryTruncationThrowsReadError) {
  const std::string bytes = written(*fullMesh());
  for (Input kind : {Input::Memory, Input::OneWay}) {
    // n stops one short of the full size, so these are proper prefixes, from the empty input on. A
    // cut inside the last value has to be noticed too.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      auto in = zv::test::open(kind, bytes.substr(0, n));
      EXPECT_THROW(zv::test::readMesh(*in), mu::ReadError) << "prefix " << n;
    }
  }
}

TEST(MeshWire, HugeCountsThrowReadError) {
  const std::string bytes = written(*fullMesh());
  // The indices count follows the header (12 + the 12-byte path "/Full"), the transform part
  // (4 + 12), the flag word and the settings block (12 + 8 + 64).
  const std::size_t indicesCount = 24 + 16 + 4 + 84;
  // With 4 bytes to an index, 0x80000000 * 4 wraps to 0 in 32 bits and 0xFFFFFFFF * 4 to
  // 0xFFFFFFFC, while 0x10000000 * 4 is 1 GiB, which fits in 32 bits but is far beyond the
  // message.
  for (std::uint32_t huge : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x10000000u}) {
    std::string damaged = bytes;
    std::memcpy(damaged.data() + indicesCount, &huge, 4);
    for (Input kind : kInputs) {
      auto in = zv::test::open(kind, damaged);
      EXPECT_THROW(zv::test::readMesh(*in), mu::ReadError) << std::hex << huge;
    }
  }
}

TEST(MeshWire, ReaderDropsBonesWithoutPath) {
  Bytes b = meshHeader("/B");
  // The pathless record stands in the middle, so the reader must still read past its matrix and
  // weight count to find "/c".
  b.u32(0).u32(ms::Mesh::kHasBones).u32(3);
  for (const char* path : {"/a", "", "/c"}) b.str(path).identity().u32(0);
  auto mesh = readOwned(b.str());
  ASSERT_EQ(mesh->bones.size(), 2u);
  EXPECT_EQ(mesh->bones[0]->path, "/a");
  EXPECT_EQ(mesh->bones[1]->path, "/c");
}

// The sender leaves pathless bones out, so what the receiver holds (and hashes) is what was sent.
TEST(MeshWire, WriterLeavesPathlessBonesOutAndHashesAgree) {
  auto mesh = fullMesh();
  auto pathless = ms::BoneData::create();
  zv::test::setArray<float>(pathless->weights, {0, 0, 0, 3});
  mesh->bones.insert(mesh->bones.begin(), pathless);
  mesh->setupDataFlags();
  EXPECT_EQ(written(*mesh), written(*fullMesh()));
  EXPECT_EQ(mesh->sampleChecksum(), fullMesh()->sampleChecksum());
}

TEST(PropertyInfo, StringValueIsPaddedAndRoundTrips) {
  auto info = ms::PropertyInfo::create();
  info->name = "DCC_CONFIG";
  info->source_kind = 1;
  info->extra_1[0] = 9;
  info->setString("hello", 5);
  std::ostringstream out;
  info->write(out);
  Bytes e;
  e.i32(4).i32(1).str("").str("").raw("\x09\0\0\0\0\0\0\0", 8).raw("\0\0\0\0\0\0\0\0", 8);
  // The count is the 5 bytes of the value, not the 8 it takes with padding. The reader has to
  // round up to find the strings behind it.
  e.u32(5).raw("hello\0\0\0", 8).str("").str("DCC_CONFIG");
  EXPECT_EQ(out.str(), e.str());
  for (Input kind : kInputs) {
    auto in = zv::test::open(kind, out.str());
    auto back = ms::PropertyInfo::read(*in);
    std::ostringstream again;
    back->write(again);
    EXPECT_EQ(again.str(), e.str());
  }
  // The last string has 10 characters and 2 bytes of padding, so the longest prefixes lack nothing
  // but padding and must still throw.
  for (std::size_t n = 0; n < e.str().size(); ++n) {
    mu::MemoryStream in(e.str().substr(0, n));
    EXPECT_THROW(ms::PropertyInfo::read(in), mu::ReadError);
  }
}

TEST(PropertyInfo, ReleasedRecordComesBackEmpty) {
  {
    // This record's life ends while it holds text and a value. If create() hands the same object
    // out again, nothing of these may be left in it.
    auto info = ms::PropertyInfo::create();
    info->text_1 = "stale";
    info->setString("x", 1);
  }
  auto info = ms::PropertyInfo::create();
  EXPECT_TRUE(info->text_1.empty());
  EXPECT_TRUE(info->value.empty());
  EXPECT_EQ(info->type, 0);
}

}  // namespace
