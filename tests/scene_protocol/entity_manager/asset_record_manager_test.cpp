/*
 * Checks how AssetRecordManager decides which assets have changed. It keeps one record per asset
 * id; update() compares checksums with the record, collectChanged() lists the changed assets, and
 * clearDirtyFlags() makes the present state the one to compare with. The cases therefore update,
 * clear, update again and collect.
 */
#include "entity_manager/asset_record_manager.h"

#include "assets/material.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Assets = std::vector<ms::AssetPtr>;

// A material's checksum is its index when it has no label, properties or toggles.
ms::MaterialPtr material(std::int32_t id, std::int32_t index) {
  auto m = ms::Material::create();
  m->id = id;
  m->index = index;
  return m;
}

std::vector<std::int32_t> idsOf(const std::vector<ms::AssetPtr>& assets) {
  std::vector<std::int32_t> ids;
  for (const auto& asset : assets) ids.push_back(asset->id);
  return ids;
}

TEST(AssetRecordManager, EmptyPointerChangesNothing) {
  ms::AssetRecordManager manager;
  EXPECT_FALSE(manager.update(nullptr));
  EXPECT_TRUE(manager.collectChanged().empty());
}

// Both materials have the same checksum, yet each counts as changed because its id is new. Id 2
// comes out before id 5 although it was added later.
TEST(AssetRecordManager, NewAssetsComeOutChangedInAscendingIdOrder) {
  ms::AssetRecordManager manager;
  auto later = material(5, 1);
  auto earlier = material(2, 1);
  EXPECT_TRUE(manager.update(later));
  EXPECT_TRUE(manager.update(earlier));
  EXPECT_EQ(manager.collectChanged(), (Assets{earlier, later}));
}

TEST(AssetRecordManager, AnUpdateCountsAsAChangeOnlyWhenTheChecksumDiffers) {
  struct Case {
    const char* name;
    std::int32_t index;  // of the second update; the first had 1
    bool markAll;
    bool changed;
  };
  const Case cases[] = {
      {"same content", 1, false, false},
      {"same content, every update a change", 1, true, true},
      {"other content", 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ms::AssetRecordManager manager;
    manager.update(material(3, 1));
    manager.clearDirtyFlags();
    EXPECT_TRUE(manager.collectChanged().empty());
    // Switched on only after the first update was cleared, so it can affect just the second one.
    manager.setMarkAllChanged(c.markAll);
    auto second = material(3, c.index);
    manager.update(second);
    // Compares pointers, so a changed record must hold the second object and not the first.
    EXPECT_EQ(manager.collectChanged(), c.changed ? Assets{second} : Assets{});
  }
}

// Returns true only when a record goes from unchanged to changed; an unknown id gets no record.
TEST(AssetRecordManager, MarkChangedOnlyChangesAKnownUnchangedRecord) {
  ms::AssetRecordManager manager;
  EXPECT_FALSE(manager.markChanged(4));
  manager.update(material(4, 1));
  EXPECT_FALSE(manager.markChanged(4));  // new, so changed already
  manager.clearDirtyFlags();
  EXPECT_TRUE(manager.markChanged(4));
  EXPECT_FALSE(manager.markChanged(4));
  EXPECT_EQ(idsOf(manager.collectChanged()), (std::vector<std::int32_t>{4}));
}

}  // namespace
