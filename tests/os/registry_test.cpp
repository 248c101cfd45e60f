#include "os/registry.h"

#include <gtest/gtest.h>

#include <memory>

#include "scoped_env.h"
#include "temp_dir.h"

using namespace zv::os;

namespace {

const std::string renderKey = "HKEY_CURRENT_USER\\Software\\Zo Rudeda\\Render";

class RegistryStoreTest : public testing::TestWithParam<bool> {
 protected:
  RegistryStoreTest() {
    if (GetParam()) store_ = std::make_unique<FileRegistry>(dir_ / "registry.json");
    else store_ = std::make_unique<MemoryRegistry>();
  }
  zv::test::TempDir dir_;
  std::unique_ptr<RegistryStore> store_;
};

}  // namespace

TEST_P(RegistryStoreTest, WritesAndReadsStringsAndDwordsIgnoringLetterCase) {
  EXPECT_FALSE(store_->keyExists(renderKey));
  EXPECT_FALSE(store_->readValue(renderKey, "CID"));

  ASSERT_TRUE(store_->writeValue(renderKey, "CID", std::string("ABC")));
  ASSERT_TRUE(store_->writeValue(renderKey, "Count", uint32_t{4000000000u}));
  EXPECT_TRUE(store_->keyExists("hkey_current_user\\software\\zo rudeda\\render"));
  EXPECT_EQ(store_->readValue(renderKey, "cid"), RegistryValue(std::string("ABC")));
  EXPECT_EQ(store_->readValue(renderKey, "Count"), RegistryValue(uint32_t{4000000000u}));

  ASSERT_TRUE(store_->writeValue("HKEY_CURRENT_USER\\SOFTWARE\\ZO RUDEDA\\RENDER", "CID", std::string("DEF")));
  EXPECT_EQ(store_->readValue(renderKey, "CID"), RegistryValue(std::string("DEF")));
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, RegistryStoreTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(FileRegistry, FileIsSharedJsonAndUnreadableValuesAreIgnored) {
  zv::test::TempDir dir;
  const std::string path = dir.write("registry.json", R"({
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test": {"Text": "x", "Negative": -1, "Huge": 5000000000, "List": [1]}
  })");
  FileRegistry store(path);
  EXPECT_EQ(store.readValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Test", "Text"), RegistryValue(std::string("x")));
  for (const char* name : {"Negative", "Huge", "List"}) EXPECT_FALSE(store.readValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Test", name)) << name;
}

TEST(FileRegistry, ACorruptFileIsNeverOverwritten) {
  zv::test::TempDir dir;
  const std::string path = dir.write("registry.json", "{ not json");
  FileRegistry store(path);
  EXPECT_FALSE(store.readValue(renderKey, "CID"));
  EXPECT_FALSE(store.writeValue(renderKey, "CID", std::string("ABC")));
  EXPECT_EQ(zv::test::readFile(path), "{ not json");
}

// The description goes into messages of code that found nothing in the store.
TEST(FileRegistry, DescribesItsFileAndWhatKeepsItFromBeingRead) {
  struct Case {
    const char* content;  // null: no file
    std::string about;    // follows the file's path
  };
  const Case cases[] = {
      {nullptr, ", which does not exist"},
      {"", ", which cannot be parsed (parse error at line 1, column 1: syntax error while parsing value - unexpected "
           "end of input; expected '[', '{', or a literal) and reads as empty"},
      {"\"text\"", ", which cannot be parsed (it holds no JSON object) and reads as empty"},
      {"{}", ""},
  };
  for (const auto& c : cases) {
    zv::test::TempDir dir;
    const std::string path = c.content ? dir.write("registry.json", c.content) : dir / "registry.json";
    EXPECT_EQ(FileRegistry(path).describe(), "the registry file " + path + c.about);
  }
  EXPECT_EQ(MemoryRegistry().describe(), "the in-memory registry");
}

TEST(FileRegistry, DefaultStoreFollowsTheEnvironmentAndCreatesItsFolder) {
  zv::test::TempDir dir;
  const std::string path = dir / "nested/folder/registry.json";
  zv::test::ScopedEnv env("ZV_REGISTRY_FILE", path);
  EXPECT_EQ(defaultRegistryPath(), path);
  ASSERT_TRUE(registry().writeValue(renderKey, "CID", std::string("ABC")));
  EXPECT_EQ(FileRegistry(path).readValue(renderKey, "CID"), RegistryValue(std::string("ABC")));
}
