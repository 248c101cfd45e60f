// The texture tags that apply to each polygon object, the material keys they enter into the
// walk's material set, and when two keys are one.
#include "conversion/material_collection.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <vector>

#include "document_builder.h"
#include "host_text.h"
#include "host_uuid.h"
#include "session/sync_session.h"

namespace {

using cinema::HostMaterial;
using cinema::HostObject;
using namespace conversion_test;

std::vector<std::string> materialNames(const Zv::TextureTagList& tags) {
  std::vector<std::string> names;
  for (const cinema::TextureTag* tag : tags) names.push_back(Zv::toUtf8String(tag->material()->name()));
  return names;
}

class MaterialCollectionTest : public testing::Test {
 protected:
  MaterialCollectionTest() { session_.document = &document_; }

  HostMaterial* material(const std::string& name) { return addMaterial(document_, name, name); }

  cinema::BaseDocument document_;
  Zv::SyncSession session_;
  Zv::MaterialSet materialSet_;
  std::unordered_map<const HostObject*, Zv::TextureTagList> tagsByObject_;
};

// Keys compare their placements within 7 units in the last place: the float bit patterns below
// are written out, 1.0f being 0x3F800000.
TEST_F(MaterialCollectionTest, KeysOfOneMaterialAreEqualWithin7UnitsInTheLastPlace) {
  HostMaterial* wood = material("Wood");
  struct Case {
    size_t index;  // offset u, v; tiling u, v
    uint32_t bits;
    bool equal;
  };
  const Case cases[] = {
      {2, 0x3F800007, true},  {2, 0x3F800008, false}, {3, 0x3F7FFFF9, true}, {3, 0x3F7FFFF8, false},
      {0, 0x00000007, true},  {1, 0x00000008, false}, {1, 0x3F800000, false},
  };
  const Zv::TextureKey base{wood, wood->name(), text("Wood"), {0, 0, 1, 1}};
  for (const Case& c : cases) {
    Zv::TextureKey other = base;
    other.placement[c.index] = std::bit_cast<float>(c.bits);
    EXPECT_EQ(base == other, c.equal) << c.index << " " << std::hex << c.bits;
    EXPECT_EQ(Zv::MaterialSet({base, other}).size(), c.equal ? 1u : 2u) << c.index << " " << std::hex << c.bits;
  }
  Zv::TextureKey unrelated = base;
  unrelated.material = material("Wood");
  EXPECT_FALSE(base == unrelated);
}

// A material met for the first time gets its key from the session and keeps it: the next tag
// that links it reads the stored key and draws no new id.
TEST_F(MaterialCollectionTest, AMaterialWithoutAKeyGetsOneAndKeepsIt) {
  cinema::uuidService().script({cinema::Uuid({0x12, 0x34, 0x56}), cinema::Uuid({0xAB, 0xCD})});
  session_.materialVersion = 0;
  HostMaterial* oak = document_.addMaterial(std::make_unique<HostMaterial>(text("Oak")));
  HostObject* object = addQuad(document_, "object");
  const cinema::TextureTag* first = addTextureTag(*object, oak);
  const cinema::TextureTag* second = addTextureTag(*object, oak);

  Zv::TextureKey key;
  ASSERT_TRUE(Zv::textureKeyFromTag(session_, *first, key));
  EXPECT_EQ(key.keyString, text("Oak[1234]"));
  EXPECT_EQ(oak->uniqueData(Zv::pluginId), std::optional<std::string>("Oak[1234]"));
  ASSERT_TRUE(Zv::textureKeyFromTag(session_, *second, key));
  EXPECT_EQ(key.keyString, text("Oak[1234]"));
  EXPECT_EQ(Zv::materialGroupName(*object, *second), u"Oak[1234]");
  cinema::uuidService().useSystem();
  // A tag without placement values keeps offset 0 and tiling 1; one with them passes them on.
  EXPECT_EQ(key.placement, (std::array<float, 4>{0, 0, 1, 1}));
  cinema::TextureTag* placed = addTextureTag(*object, oak);
  placed->setPlacement(0.5, 0.25, 2, 3);
  ASSERT_TRUE(Zv::textureKeyFromTag(session_, *placed, key));
  EXPECT_EQ(key.placement, (std::array<float, 4>{0.5f, 0.25f, 2, 3}));

  // A stored key read back loses its trailing zero byte.
  oak->setUniqueData(Zv::pluginId, std::string("Oak[9]\0", 7));
  EXPECT_EQ(Zv::storedKeyString(*oak), text("Oak[9]"));
}

// A cache's polygon object under a generator: the walked generator's inherited tags, then the
// polygon object's own inheritance outermost first, its own tags, and its generator's tags.
TEST_F(MaterialCollectionTest, TagListsRunFromTheOutermostAncestorToTheGenerator) {
  HostObject* top = addObject(document_, cinema::objectNull, "top");
  addTextureTag(*top, material("top"));
  addTextureTag(*top, material("top restricted"), "selection");
  HostObject* generator = addObject(document_, cinema::objectNull, "generator", top);
  addTextureTag(*generator, material("generator"));
  auto cache = std::make_unique<HostObject>(cinema::objectPolygon, text("cache"));
  addTextureTag(*cache, material("own"));
  HostObject* polygons = generator->setCache(std::move(cache));

  ASSERT_TRUE(Zv::collectObjectMaterials(session_, *generator, {polygons}, materialSet_, tagsByObject_));
  EXPECT_EQ(materialNames(tagsByObject_.at(polygons)),
            (std::vector<std::string>{"top", "top", "generator", "own", "generator"}));
  EXPECT_EQ(materialSet_.size(), 3u);

  Zv::TextureTagList inherited;
  Zv::collectInheritedTextureTags(session_, materialSet_, *polygons, inherited);
  EXPECT_EQ(materialNames(inherited), (std::vector<std::string>{"top", "generator"}));
}

// A texture tag whose material is gone marks its owner changed (the data flag, 4), so the next
// model sync sends the owner again; it enters no key.
TEST_F(MaterialCollectionTest, ATagWithoutAMaterialMarksItsOwnerChanged) {
  HostObject* object = addQuad(document_, "object");
  addTextureTag(*object, nullptr);
  const uint32_t before = object->dirtyCount(4);
  ASSERT_TRUE(Zv::collectObjectMaterials(session_, *object, {object}, materialSet_, tagsByObject_));
  EXPECT_EQ(object->dirtyCount(4) - before, 1u);
  EXPECT_TRUE(materialSet_.empty());
  EXPECT_EQ(tagsByObject_.at(object).size(), 1u);
}

}  // namespace
