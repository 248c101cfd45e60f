/*
 * Checks that the connector's client id and the analytics client id agree, whichever is loaded
 * first. The parameterized test prepares a registry and an app data folder in a temporary
 * directory, has a child process print both ids, and compares them with the tabled id and with the
 * file left behind. A last test looks at the id of the test process itself.
 */
#include "analytics_client_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "child_process.h"
#include "util/client_id.h"
#include "os/registry.h"
#include "scoped_env.h"
#include "util/string_utils.h"
#include "temp_dir.h"

namespace Zv {
namespace {

using zv::test::TempDir;

const std::string renderKey = "HKEY_CURRENT_USER\\Software\\Zo Rudeda\\Render";

struct SourceCase {
  const char* label;
  std::optional<std::string> registryText;
  std::optional<std::string> fileContent;
  std::optional<std::string> id;  // none: a new id, written to the file
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.label; }

class ClientIdsOfOneProcess : public testing::TestWithParam<SourceCase> {};

struct LoadedIds {
  std::string connector;
  std::string analytics;
};

// Both ids as a fresh process loads them, in the given order.
LoadedIds loadInAFreshProcess(bool analyticsFirst) {
  // analyticsClientId keeps its id for the life of a process, so each case and each loading order
  // needs a process of its own.
  std::vector<std::string> argv = {ZV_CLIENT_IDS_CHILD_PATH};
  if (analyticsFirst) argv.push_back("analytics-first");
  const auto result = zv::test::runChild(argv);
  EXPECT_EQ(result.exitCode, 0);
  std::istringstream lines(result.output);
  LoadedIds ids;
  // The child prints the connector's id first in both modes; only the loading order changes, so
  // the lines are read the same way.
  std::getline(lines, ids.connector);
  std::getline(lines, ids.analytics);
  return ids;
}

TEST_P(ClientIdsOfOneProcess, ConnectorAndAnalyticsReportTheSameId) {
  const SourceCase& c = GetParam();
  for (const bool analyticsFirst : {false, true}) {
    SCOPED_TRACE(analyticsFirst ? "analytics loaded first" : "connector loaded first");
    // Made anew for each order; otherwise the second round of MissingFile would find the file
    // written by the first.
    TempDir dir;
    zv::test::ScopedEnv registryFile("ZV_REGISTRY_FILE", dir / "registry.json");
    zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "appdata");
    if (c.registryText) {
      ASSERT_TRUE(zv::os::registry().writeValue(renderKey, "CID", *c.registryText));
    }
    const std::string file = dir / "appdata/ru_zadireru/cid.dat";
    if (c.fileContent) dir.write("appdata/ru_zadireru/cid.dat", *c.fileContent);

    const LoadedIds ids = loadInAFreshProcess(analyticsFirst);
    EXPECT_EQ(ids.analytics, ids.connector);
    if (c.id) {
      EXPECT_EQ(ids.connector, *c.id);
    } else {
      EXPECT_EQ(ids.connector.size(), 32u) << ids.connector;
    }
    // An existing file must keep its exact bytes, even the "\r\n" that is missing from the id
    // "0123". A newly written file holds the bare id.
    EXPECT_EQ(zv::test::readFile(file), c.fileContent.value_or(ids.connector));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ClientIdsOfOneProcess,
    testing::Values(SourceCase{"RegistryValue", "REGISTRY-ID", "0123\r\n", "REGISTRY-ID"},
                    SourceCase{"ShortFileText", std::nullopt, "0123\r\n", "0123"},
                    SourceCase{"FortyCharacterFileText", std::nullopt, std::string(40, 'z'), std::string(40, 'z')},
                    SourceCase{"MissingFile", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.label; });

TEST(AnalyticsClientId, ProcessIdIsLoadedOnceFromTheLaunchersFile) {
  const std::string& id = analyticsClientId();
  // Equal addresses show that both calls return the same object; equal text alone would not.
  EXPECT_EQ(&analyticsClientId(), &id);
  EXPECT_EQ(zv::test::readFile(toUtf8(clientIdFilePath())), id);
}

}  // namespace
}  // namespace Zv
