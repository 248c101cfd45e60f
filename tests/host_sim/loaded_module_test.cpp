// The plug-in module loaded as the host loads it: its registrations, its command port, its launch
// events at local fake servers, a failed start, a module built for another host, and its end.
#include "loaded_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "black_hole_server.h"
#include "fake_http_server.h"
#include "ge_dialog.h"
#include "host_version.h"
#include "plugin_registry.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "udp_sender.h"

namespace {

using namespace std::chrono_literals;
using zv::host::LoadedModule;
using zv::host::StartOutcome;
using zv::test::ScopedEnv;

constexpr int32_t pluginCommand = 1055557;

using zv::test::freeUdpPort;
using zv::test::udpPortFree;

// The module reads its services once per process, so they point at these servers before the
// first start: GA4, the legacy collector (which never answers) and an update service that answers
// late, all on 127.0.0.1, and a registry store and data folder of the test's own. The host runs
// in French.
struct Services {
  zv::test::TempDir dir;
  zv::test::FakeHttpServer ga4;
  zv::test::FakeHttpServer update;
  zv::test::BlackHoleServer legacy;
  uint16_t commandPort = freeUdpPort();
  ScopedEnv registry{"ZV_REGISTRY_FILE", dir / "registry.json"};
  ScopedEnv appData{"LOCALAPPDATA", dir / "appdata"};
  ScopedEnv ga4Base{"ZV_GA4_BASE_URL", ga4.url()};
  ScopedEnv updateBase{"ZV_UPDATE_BASE_URL", update.url()};
  ScopedEnv legacyBase{"ZV_LEGACY_ANALYTICS_BASE", legacy.url()};
  ScopedEnv port{"ZV_COMMAND_PORT", std::to_string(commandPort)};
  ScopedEnv language{"ZV_HOST_LANGUAGE", "fr-FR"};
  Services() { update.defaultReply({.status = 200, .body = "{}", .delay = 30s}); }
};

Services& services() {
  static Services instance;
  return instance;
}

// The names of the GA4 events received, without the companion sent ahead of each.
std::vector<std::string> ga4Events() {
  std::vector<std::string> names;
  for (const auto& request : services().ga4.requests()) {
    const nlohmann::json body = nlohmann::json::parse(request.body);
    for (const auto& event : body.at("events")) {
      const std::string name = event.at("name");
      if (name.find("any_except_launch") == std::string::npos && !name.starts_with("first_visit"))
        names.push_back(name);
    }
  }
  return names;
}

// The parameters of the first GA4 event named `name`; null when none arrived.
nlohmann::json ga4Event(const std::string& name) {
  for (const auto& request : services().ga4.requests()) {
    const nlohmann::json body = nlohmann::json::parse(request.body);
    for (const auto& event : body.at("events")) {
      if (event.at("name") == name) return event.at("params");
    }
  }
  return nullptr;
}

class LoadedModuleTest : public testing::Test {
 protected:
  void SetUp() override { services().ga4.clearRequests(); }
  void TearDown() override { cinema::pluginRegistry().clear(); }
};

TEST_F(LoadedModuleTest, StartsRegistersListensAndEndsInTheHostsOrder) {
  {
    LoadedModule module(ZV_MODULE);
    ASSERT_EQ(module.start(), StartOutcome::started) << describe(module.start(), module);
    EXPECT_EQ(module.builtFor(), cinema::hostVersion);

    const auto commands = cinema::pluginRegistry().commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, pluginCommand);
    EXPECT_EQ(commands[0].name, "Zo Rudeda Bridge");
    EXPECT_EQ(commands[0].icon, "zv_icon.ico");
    EXPECT_EQ(commands[0].iconImage.bitmap().width(), 32);  // the host read the module's icon
    const auto savers = cinema::pluginRegistry().sceneSavers();
    ASSERT_EQ(savers.size(), 1u);
    EXPECT_EQ(savers[0].id, 1056564);
    EXPECT_EQ(savers[0].name, "ZvA(.zva)");
    EXPECT_EQ(savers[0].suffix, "zva");
    EXPECT_FALSE(udpPortFree(services().commandPort));

    // The command opens the module's dialog, the same one each time.
    ASSERT_TRUE(cinema::pluginRegistry().executeCommand(pluginCommand, nullptr));
    cinema::GeDialog* dialog = cinema::openDialog(pluginCommand);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(cinema::pluginRegistry().executeCommand(pluginCommand, nullptr));
    EXPECT_EQ(cinema::openDialog(pluginCommand), dialog);
    // A saved window layout brings it back after it was closed.
    dialog->Close();
    int layout = 0;
    EXPECT_TRUE(cinema::pluginRegistry().commands()[0].data->RestoreLayout(&layout));
    EXPECT_EQ(cinema::openDialog(pluginCommand), dialog);

    ASSERT_TRUE(services().ga4.waitForRequests(2, 10s));
    // The launch names the host's language, as the module asked the host for it.
    const nlohmann::json launch = ga4Event("P_C4D_launch");
    EXPECT_EQ(launch.at("dcc_language"), "fr-FR");
    EXPECT_EQ(launch.at("p_version"), "3.0.0.0020");
    EXPECT_TRUE(services().legacy.waitForConnections(1, 10s));
    module.end();
    // The command object went with the end, and the dialog with it.
    EXPECT_TRUE(cinema::pluginRegistry().commands().empty());
    EXPECT_EQ(cinema::openDialog(pluginCommand), nullptr);
    EXPECT_TRUE(udpPortFree(services().commandPort));
  }
  // The launch events in their order, then the statistics of the end.
  EXPECT_EQ(ga4Events(), (std::vector<std::string>{"P_C4D_launch", "S_launch", "S_statistics"}));
}

// Checked before the module's end, which would close a port a broken start had opened; the end
// then waits for the GA4 posts in flight: none.
TEST_F(LoadedModuleTest, AFailedSaverRegistrationOpensNoPortAndSendsNothing) {
  LoadedModule module(ZV_MODULE);
  cinema::pluginRegistry().failRegistration(2);
  EXPECT_EQ(module.start(), StartOutcome::failed);
  EXPECT_TRUE(udpPortFree(services().commandPort));
  EXPECT_EQ(cinema::pluginRegistry().commands().size(), 1u);  // the command stays registered
  module.end();
  EXPECT_TRUE(cinema::pluginRegistry().commands().empty());  // the host freed it at the end
  EXPECT_TRUE(ga4Events().empty());
}

TEST_F(LoadedModuleTest, AFileThatIsNoModuleIsNamed) {
  zv::test::TempDir dir;
  const std::string file = dir.write("zvbridge.xdl64", "not a module");
  try {
    LoadedModule module(file);
    FAIL() << "loaded";
  } catch (const zv::host::ModuleError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("cannot load the module " + file + ": ")) << error.what();
  }
}

}  // namespace
