/*
 * Checks where the client id comes from: a non-empty registry text first, then the first line of
 * the id file, and otherwise a new id that is written to that file. One group runs a child process
 * twice against the same registry file and data folder, so the second run can agree with the first
 * only through what is stored. The others call loadOrCreateClientId directly on a path in a
 * temporary folder and compare the returned id with the file's content. The last test lets several
 * threads race to create the file.
 */
#include "util/client_id.h"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "child_process.h"
#include "os/registry.h"
#include "scoped_env.h"
#include "util/string_utils.h"
#include "temp_dir.h"

using namespace Zv;
using zv::test::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string renderKey = "HKEY_CURRENT_USER\\Software\\Zo Rudeda\\Render";
const std::string hexId = "0123456789ABCDEF0123456789ABCDEF";

// Excluding hexId matters because it is the sample the tests plant in the registry: getting it
// back would mean a stored id was read, not a new one made.
bool isNewId(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789ABCDEF") == std::string::npos && id != hexId;
}

// The iteration order is unspecified, so comparing the result with a list works only while one
// name is expected.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// The output is returned untrimmed and later compared with the file's bytes, so the child must
// print the id without a line end.
std::string runChildForId() {
  const auto result = zv::test::runChild({ZV_CONNECTOR_CHILD_PATH, "client-id"});
  EXPECT_EQ(result.exitCode, 0);
  return result.output;
}

// An empty optional for a source means it is absent, which differs from a source that exists with
// empty text.
struct SourceCase {
  const char* name;
  std::optional<zv::os::RegistryValue> registryValue;
  std::optional<std::string> fileContent;
  std::optional<std::string> expectedId;  // none: a new id, written to the file
};

// The test framework finds this through the argument's namespace, so it has to stay beside the
// type; failures then show the case's name.
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

// Two processes share one registry file and one application data folder.
class ClientIdAcrossProcesses : public testing::TestWithParam<SourceCase> {
 protected:
  // Declared first because both variables below are built from its path; it is also destroyed
  // last, after them.
  TempDir dir_;
  zv::test::ScopedEnv registryFile_{"ZV_REGISTRY_FILE", dir_ / "registry.json"};
  zv::test::ScopedEnv appData_{"LOCALAPPDATA", dir_ / "appdata"};
};

struct FileCase {
  const char* name;
  std::string content;
  std::string id;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class ExistingClientIdFile : public testing::TestWithParam<FileCase> {};

class ClientIdFileWithAnEmptyFirstLine : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(ClientIdAcrossProcesses, FirstProcessChoosesAndSecondReadsTheSameId) {
  const auto& c = GetParam();
  if (c.registryValue) {
    ASSERT_TRUE(zv::os::registry().writeValue(renderKey, "CID", *c.registryValue));
  }
  const std::string file = dir_ / "appdata/ru_zadireru/cid.dat";
  if (c.fileContent) dir_.write("appdata/ru_zadireru/cid.dat", *c.fileContent);

  const std::string first = runChildForId();
  // When the first run made a new id, this one must take it from the file instead of making
  // another.
  EXPECT_EQ(runChildForId(), first);
  if (c.expectedId) {
    EXPECT_EQ(first, *c.expectedId);
    // With an id from the registry alone no file may appear, so the file exists exactly when the
    // case wrote one.
    EXPECT_EQ(fs::exists(file), c.fileContent.has_value()) << "the registry is only read";
    if (c.fileContent) {
      EXPECT_EQ(zv::test::readFile(file), *c.fileContent);
    }
  } else {
    EXPECT_TRUE(isNewId(first)) << first;
    EXPECT_EQ(zv::test::readFile(file), first);
  }
}

// A registry text needs no particular form: "ABC" plus a NUL gives "ABC". Empty text and a number
// fall through to the file, where "0123\r\nsecond line" gives "0123". The names become parts of
// test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Sources, ClientIdAcrossProcesses,
    testing::Values(SourceCase{"RegistryWins", std::string(hexId), std::string("0123"), hexId},
                    SourceCase{"RegistryTextTakenAsItIs", std::string("ABC") + '\0', std::nullopt, "ABC"},
                    SourceCase{"EmptyRegistryTextIgnored", std::string(), std::string("0123"), "0123"},
                    SourceCase{"DwordRegistryValueIgnored", uint32_t{7}, std::string("0123"), "0123"},
                    SourceCase{"FileLineEndedByCrLf", std::nullopt, std::string("0123\r\nsecond line"), "0123"},
                    SourceCase{"NeitherMakesANewId", std::nullopt, std::nullopt, std::nullopt},
                    SourceCase{"EmptyFileGetsANewId", std::nullopt, std::string(), std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_P(ExistingClientIdFile, GivesItsFirstLineAndIsLeftAsItIs) {
  const FileCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("ru_zadireru/cid.dat", c.content);
  EXPECT_EQ(loadOrCreateClientId(utf8ToWide(path)), c.id);
  EXPECT_EQ(zv::test::readFile(path), c.content);
}

// Any non-empty first line counts, even a single blank. The longest case has 1000 characters too
// many and yields exactly kMaxClientIdLine of them, while the file keeps its full length.
INSTANTIATE_TEST_SUITE_P(
    Contents, ExistingClientIdFile,
    testing::Values(FileCase{"ShortText", "0123", "0123"}, FileCase{"LineBreak", "ABC\nsecond line", "ABC"},
                    FileCase{"CrLfLineEnd", "ABC\r\nsecond line", "ABC"},
                    FileCase{"FortyCharacters", std::string(40, 'k') + "\n", std::string(40, 'k')},
                    FileCase{"LowerCaseHex", "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"},
                    FileCase{"BlanksAreText", " \r\n", " "},
                    FileCase{"LongLineIsCut", std::string(kMaxClientIdLine + 1000, 'X') + "\n",
                             std::string(kMaxClientIdLine, 'X')}),
    [](const auto& info) { return info.param.name; });

TEST_P(ClientIdFileWithAnEmptyFirstLine, IsReplacedByANewId) {
  TempDir dir;
  const std::string path = dir.write("ru_zadireru/cid.dat", GetParam());
  const std::string id = loadOrCreateClientId(utf8ToWide(path));
  EXPECT_TRUE(isNewId(id)) << id;
  EXPECT_EQ(zv::test::readFile(path), id);
  EXPECT_EQ(filesIn(dir.path() / "ru_zadireru"), std::vector<std::string>{"cid.dat"}) << "no temporary file left";
}

// In the last value the text "0123" stands on the second line, so it must not be taken as the id.
INSTANTIATE_TEST_SUITE_P(Contents, ClientIdFileWithAnEmptyFirstLine,
                         testing::Values(std::string(), std::string("\n"), std::string("\r\n0123")));

TEST(ClientId, MissingFileIsCreatedWithItsFolderHoldingANewHexId) {
  TempDir dir;
  const std::string path = dir / "deep/ru_zadireru/cid.dat";
  const std::string id = loadOrCreateClientId(utf8ToWide(path));
  EXPECT_TRUE(isNewId(id)) << id;
  EXPECT_EQ(zv::test::readFile(path), id);
  EXPECT_EQ(filesIn(dir.path() / "deep/ru_zadireru"), std::vector<std::string>{"cid.dat"}) << "no temporary file left";
  // The second load finds the file and returns its id unchanged.
  EXPECT_EQ(loadOrCreateClientId(utf8ToWide(path)), id);
}

TEST(ClientId, LoadersStartingTogetherOnACleanMachineAgreeOnOneId) {
  constexpr int kLoaders = 8;
  TempDir dir;
  const std::u16string path = utf8ToWide(dir / "ru_zadireru/cid.dat");
  std::vector<std::string> ids(kLoaders);
  // Holds the threads until all eight have arrived, so their loads overlap instead of running one
  // after another.
  std::barrier start(kLoaders);
  std::vector<std::thread> loaders;
  for (int i = 0; i < kLoaders; ++i) {
    // The index is captured by value because the loop changes it. Each thread writes its own
    // element of a vector that is not resized, so no lock is needed.
    loaders.emplace_back([&, i] {
      start.arrive_and_wait();
      ids[i] = loadOrCreateClientId(path);
    });
  }
  // The ids may be read only after these joins.
  for (auto& loader : loaders) loader.join();

  const std::string stored = zv::test::readFile(dir / "ru_zadireru/cid.dat");
  EXPECT_TRUE(isNewId(stored)) << stored;
  // A thread that loses the race must return the winner's id, not the one it made itself.
  for (const std::string& id : ids) EXPECT_EQ(id, stored);
  EXPECT_EQ(filesIn(dir.path() / "ru_zadireru"), std::vector<std::string>{"cid.dat"});
}
