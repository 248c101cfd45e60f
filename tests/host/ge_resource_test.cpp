/*
 * Checks how the plug-in's text table is loaded and looked up. Each test calls Init() on the
 * shared g_resource, with the folder taken either from setPluginResourceFolder() or from an
 * argument, then asks HasString() and GeLoadString() for ids. Because both the folder and the
 * table outlive a test, the fixture puts them back after each one.
 */
#include "ge_resource.h"

#include <gtest/gtest.h>

#include <set>

#include "host_utf8.h"
#include "temp_dir.h"

using cinema::Filename;
using cinema::String;

namespace {

Filename folder(const zv::test::TempDir& dir) { return Filename(String(dir.str())); }

}  // namespace

class GeResource : public testing::Test {
 protected:
  // The folder is reset before Init(), which reads it; in the other order the table of a test's
  // temporary folder would be loaded again.
  void TearDown() override {
    cinema::setPluginResourceFolder(Filename());
    cinema::g_resource.Init();
  }
};

TEST_F(GeResource, ThePluginsTableHoldsADistinctTextForEveryBoxTheSessionShows) {
  ASSERT_TRUE(cinema::g_resource.Init());
  std::set<std::string> texts;
  for (const int32_t id : {8, 10002, 10007, 10008, 10009, 10010, 10011, 10012, 10013}) {
    EXPECT_TRUE(cinema::g_resource.HasString(id)) << id;
    const std::string text = cinema::utf8Of(cinema::GeLoadString(id));
    EXPECT_GT(text.size(), 20u) << id << ": " << text;
    texts.insert(text);
  }
  // Nine ids were looked up; two sharing one text would leave eight entries in the set.
  EXPECT_EQ(texts.size(), 9u);
  EXPECT_NE(cinema::utf8Of(cinema::GeLoadString(8)).find("network connection"), std::string::npos);
  EXPECT_EQ(cinema::GeLoadString(4711), String());
}

TEST_F(GeResource, LoadsTheTableFromThePluginsResourceFolderAsUtf8) {
  zv::test::TempDir dir;
  dir.write("strings.json", R"({"10000": "Zo Rudeda Brücke", "-3": "negative ids are ids too"})");
  cinema::setPluginResourceFolder(folder(dir));
  ASSERT_TRUE(cinema::g_resource.Init());
  EXPECT_EQ(cinema::GeLoadString(10000), String("Zo Rudeda Brücke"));
  EXPECT_EQ(cinema::GeLoadString(-3), String("negative ids are ids too"));
  // Id 8 is missing from this file, so loading replaces the earlier table and does not merge into
  // it.
  EXPECT_FALSE(cinema::g_resource.HasString(8));
}

TEST_F(GeResource, AFaultyTableFailsAndLeavesNoTextsBehind) {
  for (const char* content : {"", "not json", R"(["a", "b"])", R"({"abc": "x"})", R"({"12x": "x"})",
                              R"({"": "x"})", R"({"99999999999": "x"})", R"({"10": 10})", R"({"10": null})"}) {
    ASSERT_TRUE(cinema::g_resource.Init());  // the plug-in's own table first
    zv::test::TempDir dir;
    dir.write("strings.json", content);
    EXPECT_FALSE(cinema::g_resource.Init(folder(dir))) << content;
    EXPECT_FALSE(cinema::g_resource.HasString(8)) << content;
  }
  zv::test::TempDir empty;
  EXPECT_FALSE(cinema::g_resource.Init(folder(empty)));
}
