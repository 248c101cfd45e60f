/*
 * Pins down how a scene is written, read, hashed and recycled. readScene and readError both run
 * Scene::read over a byte string, one expecting success and the other returning the error text. On
 * the wire come an 8-byte hash, the flags, the settings if bit 0 is set, and then the lists whose
 * bits are set; reading compares the stored hash with the one computed from the content. Scenes
 * come from a shared pool, and two tests depend on a released scene being the next one handed out.
 */
#include "scene/scene.h"

#include "scene_samples.h"
#include "wire_text.h"
#include "wire/memory_stream.h"
#include "wire/read_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zv::test::bytesOf;
using zv::test::hex;
using zv::test::unhex;

// Read from a copying stream: the scene owns its arrays and outlives the input.
ms::ScenePtr readScene(const std::string& bytes) {
  std::istringstream in(bytes);
  ms::ScenePtr scene = ms::Scene::read(in);
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "a scene reads exactly its own bytes";
  return scene;
}

// Turns mu::ReadError into its text; another kind of exception passes through and fails the test.
// The scene from a successful read is dropped at once.
std::string readError(const std::string& bytes) {
  mu::MemoryStream in(bytes);
  try {
    ms::Scene::read(in);
  } catch (const mu::ReadError& e) {
    return e.what();
  }
  return "no error";
}

constexpr const char* kEmptyScene = "00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 80 3F";

TEST(SceneTest, EmptySceneMatchesGoldenBytes) {
  auto scene = ms::Scene::create();
  // Writing also updates scene->flags, which is why the next check finds 1. The last eight bytes
  // are the default settings, 0 and the float 1.0 (00 00 80 3F).
  EXPECT_EQ(hex(bytesOf(*scene)), kEmptyScene);
  EXPECT_EQ(scene->flags, 1u);

  auto back = readScene(unhex(kEmptyScene));
  EXPECT_EQ(back->settings, ms::SceneSettings{});
  EXPECT_EQ(back->hash(), 0u);
}

// The small scene below, written: a file asset, a transform in the second entity list and a
// property info.
constexpr const char* kSmallScene =
    "41 42 43 44 45 46 47 48 63 00 00 00 00 00 00 00 00 00 80 3F "  // hash, flags, settings
    "01 00 00 00 01 00 00 00 01 00 00 00 66 00 00 00 07 00 00 00 "  // 1 asset: file "f", id 7
    "08 00 00 00 41 42 43 44 45 46 47 48 "                          // its 8 data bytes
    "01 00 00 00 01 00 00 00 01 00 00 00 FF FF FF FF "              // 1 entity: transform
    "02 00 00 00 2F 41 00 00 00 00 00 00 "                          // "/A", dataFlags 0
    "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "  // 1 property info
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "              // extra_1, extra_2
    "00 00 00 00 00 00 00 00 01 00 00 00 6E 00 00 00";              // value, text_3, "n"

// Flags 0x63, the hash is the asset's last 8 data bytes, and the entity list comes before the
// property infos.
TEST(SceneTest, SmallSceneMatchesGoldenBytes) {
  auto scene = ms::Scene::create();
  auto file = ms::acquire<ms::FileAsset>();
  file->name = "f";
  file->id = 7;
  zv::test::fillBytes(file->data, "ABCDEFGH");
  scene->assets.push_back(file);
  auto transform = ms::Transform::create();
  transform->id = 1;
  transform->path = "/A";
  transform->setupDataFlags();
  scene->extraEntities.push_back(transform);
  auto property = ms::PropertyInfo::create();
  property->name = "n";
  scene->propertyInfos.push_back(property);

  const std::string golden = kSmallScene;
  EXPECT_EQ(hex(bytesOf(*scene)), hex(unhex(golden)));
  // The data bytes 41 to 48 read as one little-endian number; the transform adds 0 to the sum.
  EXPECT_EQ(scene->hash(), 0x4847464544434241u);

  auto back = readScene(unhex(golden));
  // 0x63 is 0x01 for the settings, 0x02 for assets, 0x20 for property infos and 0x40 for the extra
  // entities.
  EXPECT_EQ(back->flags, 0x63u);
  ASSERT_EQ(back->extraEntities.size(), 1u);
  EXPECT_EQ(back->extraEntities[0]->path, "/A");
  ASSERT_EQ(back->propertyInfos.size(), 1u);
  EXPECT_EQ(back->propertyInfos[0]->name, "n");
  EXPECT_EQ(hex(bytesOf(*back)), hex(unhex(golden)));
}

TEST(SceneTest, WriterRecomputesListBitsAndKeepsTheOthers) {
  // Bit 31 and an asset bit over an empty list, as a peer might send them.
  const std::string read = unhex(
      "00 00 00 00 00 00 00 00 03 00 00 80 01 00 00 00 00 00 80 3F 00 00 00 00");
  auto scene = readScene(read);
  // The order of these checks matters: reading keeps the flags as they came, and writing then
  // drops 0x02 because the asset list is empty but keeps 0x80000000. The flags sit at offset 8,
  // after the hash.
  EXPECT_EQ(scene->flags, 0x80000003u);
  EXPECT_EQ(hex(bytesOf(*scene).substr(8, 4)), "01 00 00 80");
  EXPECT_EQ(scene->flags, 0x80000001u);
}

TEST(SceneTest, FlagsWithoutBitZeroLeaveTheSettingsAtTheirDefaults) {
  // Hash and flags fill the 12 bytes; with bit 0 clear no settings follow, and the read must not
  // look for them.
  auto scene = readScene(unhex("00 00 00 00 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(scene->settings, ms::SceneSettings{});
}

TEST(SceneTest, HashSumsAssetHashesAndSampleChecksumsOnly) {
  auto scene = zv::test::fullScene();
  std::uint64_t expected = 0;
  for (const auto& a : scene->assets) expected += a->hash();
  for (const auto& e : scene->entities) expected += e->sampleChecksum();
  for (const auto& e : scene->extraEntities) expected += e->sampleChecksum();
  // Without this, a sum of 0 on both sides would pass even if nothing were hashed.
  EXPECT_NE(expected, 0u);
  EXPECT_EQ(scene->hash(), expected);

  scene->assets.clear();
  scene->entities.clear();
  scene->extraEntities.clear();
  EXPECT_EQ(scene->hash(), 0u) << "constraints, instance and property infos do not count";
}

struct DamageCase {
  const char* what;
  std::size_t offset;  // into kSmallScene
  bool detected;
};

// The hash covers the assets' hashes (here the file's last 8 bytes) and the entities' sample
// checksums, nothing else.
TEST(SceneTest, TheHashCatchesExactlyTheChangesItCovers) {
  const std::vector<DamageCase> cases = {
      {"stored hash", 0, true},
      {"last data byte of the file asset", 51, true},
      {"the asset's name", 32, false},
      {"the transform's path", 73, false},
      {"the property info's name", 128, false},
  };
  for (const auto& c : cases) {
    std::string bytes = unhex(kSmallScene);
    // Flipping 0x20 switches the case of the letters at these offsets, such as 'H' 0x48 to 'h'
    // 0x68, so lengths and type codes stay valid and the read gets as far as the hash check.
    bytes[c.offset] = static_cast<char>(bytes[c.offset] ^ 0x20);
    EXPECT_EQ(readError(bytes) == "[SceneSync] scene hash doesn't match", c.detected) << c.what;
  }
}

TEST(SceneTest, AChangedHashReturnsTheHalfReadSceneToThePool) {
  // The temporary scene returns to the pool at the end of this statement, so the count taken below
  // already includes a free scene for the read to use. Were the pool empty, the failed read would
  // raise the count by one.
  std::string bytes = bytesOf(*zv::test::fullScene());
  bytes[0] = static_cast<char>(bytes[0] ^ 0x01);
  auto& pool = ms::ObjectPool<ms::Scene>::instance();
  const std::size_t freeBefore = pool.freeCount();
  EXPECT_EQ(readError(bytes), "[SceneSync] scene hash doesn't match");
  EXPECT_EQ(pool.freeCount(), freeBefore) << "the half-read scene went back to the pool";
  auto next = ms::Scene::create();  // that scene, cleared: it held every kind when it failed
  EXPECT_TRUE(next->assets.empty() && next->entities.empty() && next->constraints.empty());
  EXPECT_EQ(next->flags, 0u);
}

struct UnknownCodeCase {
  const char* list;
  std::uint32_t flags;
  std::int32_t code;
  const char* error;
};

TEST(SceneTest, AnUnknownTypeCodeInAnyListFailsTheRead) {
  const std::vector<UnknownCodeCase> cases = {
      {"entities", 0x05, 7, "Entity::create() failed"},
      {"extra entities", 0x41, 0, "Entity::create() failed"},
      {"assets", 0x03, 6, "Asset::create() failed"},
      {"constraints", 0x09, 0, "Constraint::create() failed"},
  };
  for (const auto& c : cases) {
    // Builds a scene up to its first list entry: zero hash, flags, settings, a count of one and
    // the type code. Each flags value is bit 0 plus one list: 0x04 entities, 0x40 extra entities,
    // 0x02 assets or 0x08 constraints.
    std::string bytes(8, '\0');
    bytes.append(reinterpret_cast<const char*>(&c.flags), 4);
    bytes += unhex("00 00 00 00 00 00 80 3F 01 00 00 00");
    bytes.append(reinterpret_cast<const char*>(&c.code), 4);
    bytes += std::string(64, '\0');  // enough for any record, so only the code can fail
    EXPECT_EQ(readError(bytes), c.error) << c.list << " code " << c.code;
  }
}

TEST(SceneTest, ReleasedSceneReturnsItsObjectsAndComesBackCleared) {
  auto transform = ms::Transform::create();
  ms::Scene* raw = nullptr;
  {
    auto scene = ms::Scene::create();
    // Kept to compare addresses after the release; it must not be dereferenced then.
    raw = scene.get();
    scene->settings = {1, 2.0f};
    scene->flags = 0x80000000u;
    scene->entities.push_back(transform);
    scene->extraEntities.push_back(transform);
    // One reference is held here and one by each list. After the block the count is 1 before
    // another scene is requested, so the lists are emptied on release, not on reuse.
    EXPECT_EQ(transform.use_count(), 3);
  }
  EXPECT_EQ(transform.use_count(), 1);
  auto again = ms::Scene::create();
  EXPECT_EQ(again.get(), raw);
  EXPECT_EQ(again->flags, 0u);
  EXPECT_EQ(again->settings, ms::SceneSettings{});
  EXPECT_TRUE(again->entities.empty());
  EXPECT_TRUE(again->extraEntities.empty());
}

TEST(SceneTest, AnEmptyEntryIsRefusedBeforeAnythingIsWritten) {
  auto scene = ms::Scene::create();
  // A null entry has to be found before the hash, the first field, goes out; otherwise the stream
  // would be left with half a scene.
  scene->constraints.push_back(nullptr);
  std::ostringstream out;
  EXPECT_THROW(scene->serialize(out), std::invalid_argument);
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
