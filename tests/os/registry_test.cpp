/*
 * Puts the registry stores through one shared test, run once with the in-memory store and once
 * with the platform's own, and then checks what is particular to each platform's store. On Windows
 * that means exchanging values with the raw registry functions, and on Linux the handling of the
 * JSON file, including content it cannot use. Every write that is meant to succeed goes to memory,
 * a temporary folder or a key belonging to this test program, so the user's real settings stay
 * untouched.
 */
#include "os/registry.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>

#include "os/wide_text_win.h"
#endif

#include <algorithm>
#include <memory>

#include "scoped_env.h"
#include "temp_dir.h"

using namespace zv::os;

namespace {

const std::string renderKey = "HKEY_CURRENT_USER\\Software\\Zo Rudeda\\Render";

std::string withCase(std::string text, int (*change)(int)) {
  // The lambda takes unsigned char because tolower and toupper are undefined for negative values,
  // which a plain char may hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(), [&](unsigned char c) { return static_cast<char>(change(c)); });
  return text;
}

#ifdef _WIN32
// A key of this test program's own below HKEY_CURRENT_USER\Software, removed with everything in
// it when the scope ends: the registry is the user's real one.
class ScopedTestKey {
 public:
  ScopedTestKey() : name_(L"Software\\zvtest-" + std::to_wstring(GetCurrentProcessId())) {}
  // If the test wrote nothing there is no key, and the failed delete is simply ignored.
  ~ScopedTestKey() { RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str()); }
  // A copy would delete the key when it is destroyed, while the original is still in use.
  ScopedTestKey(const ScopedTestKey&) = delete;
  ScopedTestKey& operator=(const ScopedTestKey&) = delete;
  // The path of `subKey` below the test key, as the store spells it.
  std::string path(const std::string& subKey) const { return "HKEY_CURRENT_USER\\" + utf8Text(name_) + "\\" + subKey; }
  // Without the hive and in wide characters, as the raw registry functions take it next to
  // HKEY_CURRENT_USER.
  const std::wstring& subKey() const { return name_; }

 private:
  std::wstring name_;
};
#endif

// Each store under test, with the key path it is tried with.
class RegistryStoreTest : public testing::TestWithParam<bool> {
 protected:
  // The memory and file stores keep the default renderKey. The Windows store must switch to a path
  // below the test key, because renderKey would name a place in the user's real registry.
  RegistryStoreTest() {
    if (!GetParam()) {
      store_ = std::make_unique<MemoryRegistry>();
      return;
    }
#ifdef _WIN32
    store_ = std::make_unique<WindowsRegistry>();
    key_ = testKey_.path("Zo Rudeda\\Render");
#else
    store_ = std::make_unique<FileRegistry>(dir_ / "registry.json");
#endif
  }
#ifdef _WIN32
  ScopedTestKey testKey_;
#else
  zv::test::TempDir dir_;
#endif
  // Declared after the test key or folder, so the store is destroyed before the place it keeps its
  // values in.
  std::unique_ptr<RegistryStore> store_;
  std::string key_ = renderKey;
};

}  // namespace

TEST_P(RegistryStoreTest, WritesAndReadsStringsAndDwordsIgnoringLetterCase) {
  EXPECT_FALSE(store_->keyExists(key_));
  EXPECT_FALSE(store_->readValue(key_, "CID"));

  ASSERT_TRUE(store_->writeValue(key_, "CID", std::string("ABC")));
  // Above 2147483647, the largest signed 32-bit value, so a store that handled the number as
  // signed would not return it intact.
  ASSERT_TRUE(store_->writeValue(key_, "Count", uint32_t{4000000000u}));
  EXPECT_TRUE(store_->keyExists(withCase(key_, ::tolower)));
  EXPECT_EQ(store_->readValue(key_, "cid"), RegistryValue(std::string("ABC")));
  EXPECT_EQ(store_->readValue(key_, "Count"), RegistryValue(uint32_t{4000000000u}));

  // The upper-case key must reach the existing entry. If it made a second one, the read below
  // could still return "ABC".
  ASSERT_TRUE(store_->writeValue(withCase(key_, ::toupper), "CID", std::string("DEF")));
  EXPECT_EQ(store_->readValue(key_, "CID"), RegistryValue(std::string("DEF")));
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(SystemAndMemory, RegistryStoreTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "System" : "Memory"; });
#else
INSTANTIATE_TEST_SUITE_P(FileAndMemory, RegistryStoreTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });
#endif

// The system's store: the registry itself on Windows, the JSON file on Linux.
#ifdef _WIN32
// Other programs (the renderer's installer among them) write and read the same values with the
// registry functions themselves.
TEST(WindowsRegistry, MeetsOtherProgramsInTheRegistryItself) {
  ScopedTestKey testKey;
  WindowsRegistry store;
  const std::string key = testKey.path("Values");
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows, so \x9F and "e" would otherwise merge.
  ASSERT_TRUE(store.writeValue(key, "Text", std::string("Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD")));
  // Four different bytes, so a swapped byte order would show.
  ASSERT_TRUE(store.writeValue(key, "Number", uint32_t{0x01020304}));
  HKEY raw = nullptr;
  // The handle needs both rights: the queries below read what the store wrote, and the later loop
  // sets values for the store to read.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (testKey.subKey() + L"\\Values").c_str(), 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, &raw),
            ERROR_SUCCESS);
  wchar_t text[32] = {};
  DWORD size = sizeof text;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExW(raw, L"TEXT", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD{REG_SZ});
  // Seven characters of one UTF-16 unit each plus the NUL make 8 units of 2 bytes, so 16.
  EXPECT_EQ(size, DWORD{2 * 8});  // with the final NUL
  EXPECT_EQ(std::wstring(text), L"Gr\u00fc\u00dfe \u4e2d");
  DWORD number = 0;
  // The query overwrites size with the number of bytes it returned, so it has to be set to the
  // capacity of the new buffer again.
  size = sizeof number;
  EXPECT_EQ(RegQueryValueExW(raw, L"Number", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD{REG_DWORD});
  EXPECT_EQ(number, DWORD{0x01020304});

  struct Case {
    const wchar_t* name;
    DWORD type;
    std::string data;
    std::optional<RegistryValue> expected;
  };
  // Text data is given as raw UTF-16 bytes, low byte first. "Expandable" holds 12 bytes, that is
  // five characters and a NUL, and must come back with %T% unexpanded. "Binary" has the same four
  // bytes as "Small" but reads as no value, so the stored type decides and not the size.
  const Case cases[] = {
      {L"Expandable", REG_EXPAND_SZ, std::string("%\0T\0%\0\\\0x\0\0\0", 12), std::string("%T%\\x")},
      {L"Inner NUL", REG_SZ, std::string("a\0\0\0b\0\0\0", 8), std::string("a")},
      {L"No final NUL", REG_SZ, std::string("a\0b\0", 4), std::string("ab")},
      {L"Small", REG_DWORD, std::string("\x07\0\0\0", 4), uint32_t{7}},
      {L"Binary", REG_BINARY, std::string("\x07\0\0\0", 4), std::nullopt},
      {L"Quad", REG_QWORD, std::string("\x07\0\0\0\0\0\0\0", 8), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegSetValueExW(raw, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                             static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
    const std::string name = utf8Text(c.name);
    EXPECT_EQ(store.readValue(key, name), c.expected) << name;
  }
  RegCloseKey(raw);
}

TEST(WindowsRegistry, IsTheProcesssRegistryAndKnowsTwoHives) {
  // The pointer form of dynamic_cast gives null when the process's registry is of another type.
  EXPECT_NE(dynamic_cast<WindowsRegistry*>(&registry()), nullptr);
  WindowsRegistry store;
  EXPECT_TRUE(store.keyExists("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion"));
  EXPECT_TRUE(store.keyExists("hkey_current_user\\Software"));
  // A path has to begin with a hive; this one names a key that exists only below one.
  EXPECT_FALSE(store.keyExists("Software"));
  EXPECT_FALSE(store.keyExists("HKEY_CLASSES_ROOT\\*"));
  EXPECT_FALSE(store.writeValue("HKEY_USERS\\.DEFAULT\\zvtest", "Value", std::string("x")));
}
#else
TEST(FileRegistry, FileIsSharedJsonAndUnreadableValuesAreIgnored) {
  zv::test::TempDir dir;
  // The doubled backslashes are JSON escapes, since the raw string leaves them alone; the key
  // itself has single ones.
  const std::string path = dir.write("registry.json", R"({
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test": {"Text": "x", "Negative": -1, "Huge": 5000000000, "List": [1]}
  })");
  FileRegistry store(path);
  EXPECT_EQ(store.readValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Test", "Text"), RegistryValue(std::string("x")));
  // A DWORD spans 0 to 4294967295, so -1 and 5000000000 both fall outside it, and a list is
  // neither text nor number. They read as absent while "Text" beside them still works.
  for (const char* name : {"Negative", "Huge", "List"}) EXPECT_FALSE(store.readValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Test", name)) << name;
}

TEST(FileRegistry, ACorruptFileIsNeverOverwritten) {
  zv::test::TempDir dir;
  const std::string path = dir.write("registry.json", "{ not json");
  FileRegistry store(path);
  EXPECT_FALSE(store.readValue(renderKey, "CID"));
  // The write has to fail: saving would replace content that the store could not read and so could
  // not carry over.
  EXPECT_FALSE(store.writeValue(renderKey, "CID", std::string("ABC")));
  EXPECT_EQ(zv::test::readFile(path), "{ not json");
}

// A key spelt in another letter case that holds no values (a text, say) is the one a write fills,
// so the value written is the value read back.
TEST(FileRegistry, AWriteFillsAKeyOfAnotherCaseThatHoldsNoValues) {
  zv::test::TempDir dir;
  const std::string path = dir.write("registry.json", R"({"HKEY_CURRENT_USER\\SOFTWARE\\ZO RUDEDA\\RENDER": "text"})");
  FileRegistry store(path);
  ASSERT_TRUE(store.writeValue(renderKey, "CID", std::string("ABC")));
  EXPECT_EQ(store.readValue(renderKey, "CID"), RegistryValue(std::string("ABC")));
  EXPECT_TRUE(store.keyExists(renderKey));
}

// The description goes into messages of code that found nothing in the store.
TEST(FileRegistry, DescribesItsFileAndWhatKeepsItFromBeingRead) {
  struct Case {
    const char* content;  // null: no file
    std::string about;    // follows the file's path
  };
  // An empty file counts as a parse error, unlike "{}", which is a valid empty store and adds
  // nothing to the description. 1e400 is well-formed JSON but too large for a double, whose limit
  // is about 1.8e308.
  const Case cases[] = {
      {nullptr, ", which does not exist"},
      {"", ", which cannot be parsed (parse error at line 1, column 1: syntax error while parsing value - unexpected "
           "end of input; expected '[', '{', or a literal) and reads as empty"},
      {"\"text\"", ", which cannot be parsed (it holds no JSON object) and reads as empty"},
      {"{\"Count\": 1e400}", ", which cannot be parsed (number overflow parsing '1e400') and reads as empty"},
      {"{}", ""},
  };
  for (const auto& c : cases) {
    zv::test::TempDir dir;
    // With null content only the path is formed and no file is written.
    const std::string path = c.content ? dir.write("registry.json", c.content) : dir / "registry.json";
    EXPECT_EQ(FileRegistry(path).describe(), "the registry file " + path + c.about);
  }
  EXPECT_EQ(MemoryRegistry().describe(), "the in-memory registry");
}

TEST(FileRegistry, DefaultStoreFollowsTheEnvironmentAndCreatesItsFolder) {
  zv::test::TempDir dir;
  const std::string path = dir / "nested/folder/registry.json";
  // Set before the default path and the process's registry are asked for, since both are expected
  // to follow it.
  zv::test::ScopedEnv env("ZV_REGISTRY_FILE", path);
  EXPECT_EQ(defaultRegistryPath(), path);
  ASSERT_TRUE(registry().writeValue(renderKey, "CID", std::string("ABC")));
  // A separate store reads the path, so the value must have reached the file and not just the
  // first store's memory.
  EXPECT_EQ(FileRegistry(path).readValue(renderKey, "CID"), RegistryValue(std::string("ABC")));
}
#endif
