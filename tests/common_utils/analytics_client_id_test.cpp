#include "analytics_client_id.h"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <thread>

#include "client_id.h"
#include "os/registry.h"
#include "scoped_env.h"
#include "string_utils.h"
#include "temp_dir.h"

namespace Zv {
namespace {

namespace fs = std::filesystem;
using zv::test::TempDir;

bool isHexId(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

struct ExistingFileCase {
  const char* label;
  std::string content;
  std::string id;
};

void PrintTo(const ExistingFileCase& c, std::ostream* out) { *out << c.label; }

class ExistingClientIdFile : public testing::TestWithParam<ExistingFileCase> {};

TEST_P(ExistingClientIdFile, GivesItsFirstLineAndIsLeftAsItIs) {
  const ExistingFileCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("ru_zadireru/cid.dat", c.content);
  EXPECT_EQ(loadOrCreateClientId(utf8ToWide(path)), c.id);
  EXPECT_EQ(zv::test::readFile(path), c.content);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, ExistingClientIdFile,
    testing::Values(ExistingFileCase{"AnyTextCounts", "ABC\n", "ABC"},
                    ExistingFileCase{"NoLineBreak", "0123456789ABCDEF0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF"},
                    ExistingFileCase{"CrLfLineEnd", "ABC\r\nsecond line", "ABC"},
                    ExistingFileCase{"EmptyFileGivesEmptyId", "", ""},
                    ExistingFileCase{"LongLineIsCut", std::string(5000, 'X') + "\n", std::string(kMaxClientIdLine, 'X')}),
    [](const auto& info) { return info.param.label; });

TEST(AnalyticsClientId, MissingFileIsCreatedWithItsFolderHoldingANewHexId) {
  TempDir dir;
  const std::string path = dir / "deep/ru_zadireru/cid.dat";
  const std::string id = loadOrCreateClientId(utf8ToWide(path));
  EXPECT_TRUE(isHexId(id)) << id;
  EXPECT_EQ(zv::test::readFile(path), id);
  EXPECT_EQ(filesIn(dir.path() / "deep/ru_zadireru"), std::vector<std::string>{"cid.dat"}) << "no temporary file left";
  EXPECT_EQ(loadOrCreateClientId(utf8ToWide(path)), id);
}

TEST(AnalyticsClientId, LoadersStartingTogetherOnACleanMachineAgreeOnOneId) {
  constexpr int kLoaders = 8;
  TempDir dir;
  const std::u16string path = utf8ToWide(dir / "ru_zadireru/cid.dat");
  std::vector<std::string> ids(kLoaders);
  std::barrier start(kLoaders);
  std::vector<std::thread> loaders;
  for (int i = 0; i < kLoaders; ++i) {
    loaders.emplace_back([&, i] {
      start.arrive_and_wait();
      ids[i] = loadOrCreateClientId(path);
    });
  }
  for (auto& loader : loaders) loader.join();

  const std::string stored = zv::test::readFile(dir / "ru_zadireru/cid.dat");
  EXPECT_TRUE(isHexId(stored)) << stored;
  for (const std::string& id : ids) EXPECT_EQ(id, stored);
  EXPECT_EQ(filesIn(dir.path() / "ru_zadireru"), std::vector<std::string>{"cid.dat"});
}

TEST(AnalyticsClientId, TheConnectorAdoptsTheIdTheAnalyticsSideCreated) {
  TempDir dir;
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
  zv::os::MemoryRegistry noRegistryId;
  zv::os::setRegistry(&noRegistryId);
  const std::string analyticsId = loadOrCreateClientId(clientIdFilePath());
  const std::string connectorId = loadConnectorClientId();
  zv::os::setRegistry(nullptr);
  EXPECT_TRUE(isHexId(analyticsId));
  EXPECT_EQ(connectorId, analyticsId);
}

TEST(AnalyticsClientId, ProcessIdIsLoadedOnceFromTheLaunchersFile) {
  const std::string& id = analyticsClientId();
  EXPECT_EQ(&analyticsClientId(), &id);
  EXPECT_EQ(zv::test::readFile(toUtf8(clientIdFilePath())), id);
}

}  // namespace
}  // namespace Zv
