/*
 * Checks the analytics registry helpers by swapping in a registry the test controls and looking at
 * it directly. Most cases use an in-memory store; the last writes through a JSON file to see how
 * wide names are encoded.
 */
#include "analytics_registry.h"

#include <gtest/gtest.h>

#include "os/registry.h"
#include "temp_dir.h"

namespace Zv {
namespace {

const std::string kCommonKey = "HKEY_CURRENT_USER\\SOFTWARE\\ZVBRIDGE\\common";

class AnalyticsRegistryTest : public testing::Test {
 protected:
  AnalyticsRegistryTest() { zv::os::setRegistry(&store_); }
  // Runs before store_ is destroyed, so the global registry pointer never outlives the store it
  // points to.
  ~AnalyticsRegistryTest() override { zv::os::setRegistry(nullptr); }

  zv::os::MemoryRegistry store_;
};

TEST_F(AnalyticsRegistryTest, MissingSectionHasNoValueAndIsNotCreatedByTheTest) {
  EXPECT_FALSE(registryKeyExists(u"common"));
  EXPECT_FALSE(registryValueExists(u"common", u"first_visit"));
  // Asking about a section must leave no trace, so the store is checked after both queries.
  EXPECT_FALSE(store_.keyExists(kCommonKey));
}

TEST_F(AnalyticsRegistryTest, WrittenFlagIsStoredUnderTheCurrentUsersZvbridgeKey) {
  ASSERT_TRUE(writeRegistryString(u"common", u"first_visit", u"true"));
  EXPECT_TRUE(registryKeyExists(u"common"));
  EXPECT_TRUE(registryValueExists(u"common", u"first_visit"));
  EXPECT_EQ(store_.readValue(kCommonKey, "first_visit"), zv::os::RegistryValue(std::string("true")));
  EXPECT_FALSE(registryValueExists(u"Cinema 4D", u"first_visit")) << "sections are separate";
}

TEST_F(AnalyticsRegistryTest, AnyStringCountsButADwordDoesNot) {
  store_.writeValue(kCommonKey, "first_visit", std::string());
  store_.writeValue(kCommonKey, "numeric", uint32_t{1});
  EXPECT_TRUE(registryValueExists(u"common", u"first_visit")) << "even an empty string";
  EXPECT_FALSE(registryValueExists(u"common", u"numeric"));
  EXPECT_FALSE(registryValueExists(u"common", u"other"));
}

TEST(AnalyticsRegistryFile, WideSectionNamesReachTheFileAsUtf8) {
  zv::test::TempDir dir;
  zv::os::FileRegistry file(dir / "registry.json");
  zv::os::setRegistry(&file);
  const bool written = writeRegistryString(u"C4D_S24 \u00E9", u"first_visit", u"true");
  // Reset before the assertion, because a failed ASSERT returns at once and would leave the global
  // pointer on the local file object.
  zv::os::setRegistry(nullptr);
  ASSERT_TRUE(written);
  // A second FileRegistry on the same path reads what reached the disk. U+00E9 must appear there
  // as the two bytes C3 A9.
  const auto stored = zv::os::FileRegistry(dir / "registry.json")
                          .readValue("HKEY_CURRENT_USER\\SOFTWARE\\ZVBRIDGE\\C4D_S24 \xC3\xA9", "first_visit");
  EXPECT_EQ(stored, zv::os::RegistryValue(std::string("true")));
}

}  // namespace
}  // namespace Zv
