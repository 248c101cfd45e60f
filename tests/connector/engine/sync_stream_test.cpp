/*
 * Pins the bytes and JSON that the sync stream writers produce for a small scene. The writers
 * append to a BufferSink, and the tests compare its bytes with strings put together by hand from
 * the helpers here. The file form is also read back through decodeZvmesh, which has to accept the
 * whole stream and refuse any cut or extended one.
 */
#include "engine/sync_stream.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "util/plugin_info.h"
#include "util/string_utils.h"
#include "engine/zv_sync.h"
#include "zvmesh_reader.h"

using namespace Zv;

namespace {

// One material, one instance of a one-triangle mesh without normals, and an unused mesh.
void fillSmallScene(ZvSync& engine) {
  engine.setName(u"/scenes/a.c4d");
  engine.addMaterial(u"Red", u"<M/>");
  SceneBundle& bundle = engine.bundle();
  // Three vertices give 9 position floats and 6 uv floats; the indices 0, 1, 2 make the single
  // triangle.
  bundle.addMesh(u"Tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 0, 1, 0, 0, 1}, {}, {0, 1, 2});
  bundle.addMesh(u"Unused", {}, {}, {}, {}, {});
  bundle.addInstance(u"Tri", u"Red", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1}, u"Cube");
}

std::string bytesOf(const BufferSink& sink) { return std::string(sink.bytes().begin(), sink.bytes().end()); }

// Copies the integer as it lies in memory, so the result is little-endian only on a little-endian
// machine.
std::string le32(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// The prefix counts UTF-16 units, not bytes: "Red" becomes the number 3 followed by 6 bytes.
std::string wire(std::u16string_view text) {
  return le32(static_cast<int32_t>(text.size())) + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

}  // namespace

TEST(WireEncoding, GoldenBytesOfThePrimitives) {
  BufferSink sink;
  writeInt32(sink, 7);
  writeFloat(sink, 1.0f);
  writeWideString(sink, u"Ab");
  writeWideString(sink, u"");
  writeFloatArray(sink, {1.0f});
  writeByteArray(sink, {});
  // The length 32 is passed explicitly because the text holds zero bytes and would otherwise end
  // at the first one. An empty string or array is just its zero count.
  const std::string expected("\x07\0\0\0" "\0\0\x80\x3F" "\x02\0\0\0A\0b\0" "\0\0\0\0" "\x01\0\0\0\0\0\x80\x3F" "\0\0\0\0", 32);
  EXPECT_EQ(bytesOf(sink), expected);
}

TEST(SyncStream, HeaderHasSortedMembersAndCountsEveryInstance) {
  ZvSync engine;
  fillSmallScene(engine);
  engine.bundle().addInstance(u"Tri", u"Red", identityMatrix, u"Cube2");
  setPluginInfo("C4D_3.0.0.0020");
  // Two instances of the one-triangle mesh give a triangleCount of 2; the mesh without an instance
  // adds nothing.
  EXPECT_EQ(toUtf8(writeSceneHeader(engine, engine.bundle().instancedTriangleCount())),
            R"({"dccPluginInfo":"C4D_3.0.0.0020","materialVersion":1,"model_file_path":"/scenes/a.c4d",)"
            R"("textureFolder":"","triangleCount":2})");
  engine.materialVersion = ZvSync::propertyMaterials;
  EXPECT_EQ(nlohmann::json::parse(toUtf8(writeSceneHeader(engine, 0)))["materialVersion"], 2);
}

TEST(SyncStream, InstancePathsJoinInstanceAndMaterialNames) {
  SceneBundle bundle;
  // Without instances the result is the JSON value null, not an object with an empty list.
  EXPECT_EQ(instancePathsJson(bundle), u"null");
  bundle.addMesh(u"m", {}, {}, {}, {}, {});
  bundle.addMaterial(std::make_shared<Material>(u"Red", u""));
  bundle.addMaterial(std::make_shared<Material>(u"Blue", u""));
  bundle.addInstance(u"m", u"Red", identityMatrix, u"Cube");
  bundle.addInstance(u"m", u"Blue", identityMatrix, u"Cube");
  EXPECT_EQ(instancePathsJson(bundle), u"{\"instance_paths\":[\"Cube/Red\",\"Cube/Blue\"]}");
}

TEST(SyncStream, FileFormGoldenBytesAfterTheHeader) {
  ZvSync engine;
  fillSmallScene(engine);
  BufferSink sink;
  writeBundle(engine, sink);
  const std::string bytes = bytesOf(sink);

  // Built with the writer itself, so this test fixes the header's place and length prefix but not
  // its text.
  const std::string header = wire(writeSceneHeader(engine, 1));
  std::string matrix(64, '\0');
  const Matrix4 m = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
  std::memcpy(matrix.data(), m.data(), 64);
  auto floats = [](std::vector<float> v) { return le32(int32_t(v.size())) + std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4); };
  // Counts come before materials, instances and meshes, while the matrix is a bare 64 bytes
  // because its size never varies. Each mesh is its name and five counted arrays, so the empty one
  // ends in five zeros.
  const std::string expected = le32(11) + header + le32(1) + wire(u"Red") + wire(u"<M/>") + le32(1) + wire(u"Tri") +
                               wire(u"Red") + matrix + le32(2) + wire(u"Tri") + floats({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                               floats({}) + floats({0, 0, 1, 0, 0, 1}) + le32(0) + le32(3) + le32(0) + le32(1) + le32(2) +
                               wire(u"Unused") + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
  EXPECT_EQ(bytes, expected);
}

TEST(SyncStream, FileFormRoundTripsAndEveryTruncationIsDetected) {
  ZvSync engine;
  fillSmallScene(engine);
  BufferSink sink;
  writeBundle(engine, sink);
  const std::string bytes = bytesOf(sink);

  const auto decoded = zv::test::decodeZvmesh(bytes);
  EXPECT_EQ(decoded.formatVersion, 11);
  ASSERT_EQ(decoded.meshes.size(), 2u);  // the unused mesh travels in the file form
  EXPECT_EQ(decoded.meshes[1].name, u"Unused");
  EXPECT_EQ(decoded.instances.at(0).matrix[12], 5.0f);

  // Covers each proper prefix, from the empty string to one byte short, so a cut inside a count, a
  // string or an array has to throw as well.
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_THROW(zv::test::decodeZvmesh(bytes.substr(0, length)), std::runtime_error) << length;
  }
  EXPECT_THROW(zv::test::decodeZvmesh(bytes + "x"), std::runtime_error);
}
