/*
 * Checks where the connector's client id comes from and that it stays the same: a valid registry
 * value first, then the first line of cid.dat, and otherwise a new id that is written to that
 * file. The table test sets up both sources and runs a child program twice, so the second run can
 * agree only through what is stored. The last test loads the id in this process with an empty
 * registry.
 */
#include "client_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "child_process.h"
#include "os/registry.h"
#include "scoped_env.h"
#include "temp_dir.h"

using namespace Zv;
using zv::test::TempDir;

namespace {

const std::string renderKey = "HKEY_CURRENT_USER\\Software\\Zo Rudeda\\Render";
const std::string validId = "0123456789ABCDEF0123456789ABCDEF";
const std::string otherValidId = "FEDCBA9876543210FEDCBA9876543210";

// The child prints the id without a line break, so the output can be compared as it is. EXPECT is
// used because ASSERT cannot leave a function that returns a value.
std::string runChildForId() {
  const auto result = zv::test::runChild({ZV_CONNECTOR_CHILD_PATH, "client-id"});
  EXPECT_EQ(result.exitCode, 0);
  return result.output;
}

struct ClientIdCase {
  const char* name;
  std::optional<zv::os::RegistryValue> registryValue;
  std::optional<std::string> fileContent;
  std::optional<std::string> expectedId;  // empty: a new id, written to the file
};

void PrintTo(const ClientIdCase& c, std::ostream* out) { *out << c.name; }

// Two processes share one registry file and one application data folder.
class ClientIdAcrossProcesses : public testing::TestWithParam<ClientIdCase> {
 protected:
  // Must stay the first member: the two below build their paths from it when they are constructed.
  TempDir dir_;
  zv::test::ScopedEnv registryFile_{"ZV_REGISTRY_FILE", dir_ / "registry.json"};
  zv::test::ScopedEnv appData_{"LOCALAPPDATA", dir_ / "appdata"};
};

}  // namespace

TEST_P(ClientIdAcrossProcesses, FirstProcessChoosesAndSecondReadsTheSameId) {
  const auto& c = GetParam();
  if (c.registryValue) {
    ASSERT_TRUE(zv::os::registry().writeValue(renderKey, "CID", *c.registryValue));
  }
  // Without file content nothing is written, so the child starts with no cid.dat.
  if (c.fileContent) dir_.write("appdata/ru_zadireru/cid.dat", *c.fileContent);

  const std::string first = runChildForId();
  const std::string second = runChildForId();
  EXPECT_TRUE(isValidClientId(first)) << first;
  // For a new id this holds only if the first process stored it where the second one looks.
  EXPECT_EQ(second, first);
  if (c.expectedId) {
    EXPECT_EQ(first, *c.expectedId);
  } else {
    EXPECT_NE(first, validId);
    // The file holds the id and nothing more, not even a line break.
    EXPECT_EQ(zv::test::readFile(dir_ / "appdata/ru_zadireru/cid.dat"), first);
  }
}

// An unusable source is passed over, not repaired: a number or "ABC" in the registry leads on to
// the file, and a file in lower case, with 34 characters or empty leads to a new id. One NUL at
// the end of the registry text is dropped, so 33 characters can still give a valid id.
INSTANTIATE_TEST_SUITE_P(
    Sources, ClientIdAcrossProcesses,
    testing::Values(
        ClientIdCase{"RegistryWins", std::string(validId), std::string(otherValidId), validId},
        ClientIdCase{"RegistryTerminatorDropped", std::string(validId) + '\0', std::nullopt, validId},
        ClientIdCase{"FileWhenNoRegistryValue", std::nullopt, otherValidId, otherValidId},
        ClientIdCase{"FileLineEndedByCrLf", std::nullopt, otherValidId + "\r\nsecond line", otherValidId},
        ClientIdCase{"DwordRegistryValueIgnored", uint32_t{7}, otherValidId, otherValidId},
        ClientIdCase{"ShortRegistryTextIgnored", std::string("ABC"), otherValidId, otherValidId},
        ClientIdCase{"NeitherMakesANewId", std::nullopt, std::nullopt, std::nullopt},
        ClientIdCase{"LowerCaseFileReplaced", std::nullopt, "0123456789abcdef0123456789abcdef", std::nullopt},
        ClientIdCase{"LongerFileTextReplaced", std::nullopt, validId + "00", std::nullopt},
        ClientIdCase{"EmptyFileReplaced", std::nullopt, "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Neither "deep" nor "appdata" exists beforehand, so loading has to create the whole path.
TEST(ClientId, FolderIsCreatedAndFileHasNoLineBreak) {
  TempDir dir;
  zv::os::MemoryRegistry emptyRegistry;
  // The empty registry leaves no value to find. It is a local object, so it is taken out again
  // below before it goes out of scope.
  zv::os::setRegistry(&emptyRegistry);
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir / "deep/appdata");
  const std::string id = loadConnectorClientId();
  zv::os::setRegistry(nullptr);
  EXPECT_EQ(zv::test::readFile(dir / "deep/appdata/ru_zadireru/cid.dat"), id);
}
