// The module's start and end against the host stand-in's registry and local fake servers: the
// update service, the legacy collector and GA4 all on 127.0.0.1.
#include "shell/plugin_main.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "analytics_api.h"
#include "black_hole_server.h"
#include "fake_http_server.h"
#include "fresh_process.h"
#include "ge_resource.h"
#include "host_text.h"
#include "main_thread_queue.h"
#include "os/registry.h"
#include "util/plugin_info.h"
#include "plugin_registry.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "session/sync_session.h"
#include "ua_event_sender.h"
#include "ui/converter_dialog.h"
#include "ui/ga4_recorder.h"
#include "udp_sender.h"
#include "ui/sync_problem_dialog.h"
#include "ui/ui_jobs.h"

namespace {

using namespace std::chrono_literals;
using zv::test::BlackHoleServer;
using zv::test::FakeHttpServer;
using zv::test::ScopedEnv;

using zv::test::freeUdpPort;
using zv::test::udpPortFree;

// The version the settings give the plug-in, not its default: every part must report this one.
const std::string kVersion = "3.1.4.0159";

// The services are read once per process, so they point at these servers before anything reads
// them: an update service that answers late, and a legacy collector that never answers. The host
// runs in German.
struct Services {
  FakeHttpServer update{FakeHttpServer::Scheme::https};
  BlackHoleServer legacy;
  uint16_t commandPort = freeUdpPort();
  ScopedEnv updateBase{"ZV_UPDATE_BASE_URL", update.url()};
  ScopedEnv caFile{"ZV_CA_FILE", update.caFile()};
  ScopedEnv legacyBase{"ZV_LEGACY_ANALYTICS_BASE", legacy.url()};
  ScopedEnv port{"ZV_COMMAND_PORT", std::to_string(commandPort)};
  zv::test::TempDir timing;
  ScopedEnv timingDir{"ZV_COMMAND_TIMING_DIR", timing.path().string()};
  ScopedEnv version{"ZV_PLUGIN_VERSION", kVersion};
  ScopedEnv language{"ZV_HOST_LANGUAGE", "de-DE"};
  Services() { update.defaultReply({.status = 200, .body = "{}", .delay = 30s}); }
};

Services& services() {
  static Services instance;
  return instance;
}

class PluginMainTest : public testing::Test {
 protected:
  void SetUp() override {
    zv::os::setRegistry(&registry_);  // the first-visit flags stay out of the machine's registry
    services_.legacy.dropWaiting();    // what an earlier test's legacy sender left connected
    ASSERT_TRUE(Zv::PluginMessage(Zv::systemInitMessage, nullptr));
  }
  void TearDown() override {
    zv::os::setRegistry(nullptr);
    Zv::setRendererCommands(nullptr);
    cinema::pluginRegistry().clear();  // frees the command object, and with it the main dialog
    Zv::clearModuleEnd();
  }
  zv::os::MemoryRegistry registry_;
  Services& services_ = services();  // before GA4 reads the services
  zv::test::Ga4Recorder ga4_;
};

TEST_F(PluginMainTest, FailedSaverRegistrationStartsNothing) {
  cinema::pluginRegistry().failRegistration(2);
  EXPECT_FALSE(Zv::PluginStart());
  ASSERT_EQ(cinema::pluginRegistry().commands().size(), 1u);  // the command stays registered
  EXPECT_TRUE(cinema::pluginRegistry().sceneSavers().empty());
  EXPECT_EQ(Zv::syncSession(), nullptr);
  EXPECT_EQ(Zv::cmdHandler(), nullptr);
  EXPECT_EQ(Zv::syncProblemDialog(), nullptr);
  EXPECT_TRUE(udpPortFree(services().commandPort));
  Zv::PluginEnd();  // no session: no statistics event either
  EXPECT_TRUE(ga4_.events(0).empty());
  EXPECT_EQ(services().legacy.waitingConnections(), 0u);
}

// The process's first start: the legacy sender starts once per process (a later start finds it
// started, and its reports go nowhere), and only the first start's sender posts and leaves a
// backlog for the end to cut short. So the test runs in a process of its own.
TEST_F(PluginMainTest, StartRegistersAndEndsBoundedUnderLoad) {
  if (!zv::test::runsInFreshProcess()) return;
  std::promise<void> stopSyncRan;
  Zv::setRendererCommands([&stopSyncRan](std::stop_token) {
    return Zv::CommandTable{{"StopSync", Zv::makeDccFuncWrapper(Zv::NoArgHandler([&] { stopSyncRan.set_value(); }))}};
  });
  const zv::test::UdpSender renderer;
  ASSERT_TRUE(Zv::PluginStart());

  const auto commands = cinema::pluginRegistry().commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].id, 1055557);
  EXPECT_EQ(commands[0].icon, "zv_icon.ico");
  EXPECT_TRUE(commands[0].iconImage.loaded());  // the host read the icon file
  EXPECT_EQ(commands[0].iconImage.bitmap().width(), 32);
  EXPECT_FALSE(commands[0].name.empty());
  EXPECT_EQ(commands[0].name, Zv::toUtf8String(cinema::GeLoadString(10000)));
  EXPECT_EQ(commands[0].help, commands[0].name);
  const auto savers = cinema::pluginRegistry().sceneSavers();
  ASSERT_EQ(savers.size(), 1u);
  EXPECT_EQ(savers[0].id, 1056564);
  EXPECT_EQ(savers[0].name, "ZvA(.zva)");
  EXPECT_EQ(savers[0].suffix, "zva");

  ASSERT_NE(Zv::syncSession(), nullptr);
  const Zv::AnalyticsProperties seeds{{"mesh_number", int32_t{0}},
                                      {"instance_number", int32_t{0}},
                                      {"light_number", int32_t{0}},
                                      {"map_format", std::vector<std::string>{}},
                                      {"dcclight_type", std::vector<std::string>{}},
                                      {"dccmaterial_type", std::vector<std::string>{}}};
  EXPECT_EQ(Zv::syncSession()->statistics, seeds);
  ASSERT_NE(Zv::cmdHandler(), nullptr);
  EXPECT_EQ(Zv::cmdHandler()->port(), services().commandPort);
  ASSERT_NE(Zv::syncProblemDialog(), nullptr);
  renderer.send(services().commandPort, "StopSync");
  EXPECT_EQ(stopSyncRan.get_future().wait_for(10s), std::future_status::ready);
  // The legacy sender started and posts the version reports (to a peer that never answers).
  EXPECT_TRUE(services().legacy.waitForConnections(1, 10s));

  // The command opens one dialog, however often it runs.
  EXPECT_TRUE(cinema::pluginRegistry().executeCommand(1055557, nullptr));
  Zv::ConverterDialog* dialog = Zv::existingConverterDialog();
  EXPECT_TRUE(cinema::pluginRegistry().executeCommand(1055557, nullptr));
  EXPECT_EQ(Zv::existingConverterDialog(), dialog);

  // Load: an update request left unanswered, a legacy backlog at a peer that never answers, GA4
  // posts in flight.
  Zv::checkForUpdate();
  for (int i = 0; i < 1000; ++i) Zv::uaEventSender().report("load", "event");
  for (int i = 0; i < 20; ++i) Zv::sendGaEvent("load_event", {{"n", std::to_string(i)}}, false);
  ASSERT_TRUE(services().update.waitForRequests(1, 10s));

  const auto begin = std::chrono::steady_clock::now();
  Zv::PluginEnd();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);

  EXPECT_EQ(Zv::syncSession(), nullptr);
  EXPECT_EQ(Zv::cmdHandler(), nullptr);
  EXPECT_EQ(Zv::syncProblemDialog(), nullptr);
  EXPECT_EQ(Zv::moduleUpdateCheck(), nullptr);
  EXPECT_TRUE(udpPortFree(services().commandPort));
  cinema::GetMainThreadQueue().drain();  // what was queued finds the module ended

  // The launch events, then the statistics at the end, in this order.
  std::vector<std::string> names = zv::test::namesOf(ga4_.events(0));
  std::erase_if(names, [](const std::string& name) {
    return name == "load_event" || name.starts_with("first_visit");
  });
  EXPECT_EQ(names, (std::vector<std::string>{"P_C4D_launch", "S_launch", "S_statistics"}));
}

// The launch events name the host's language, and the events, the plug-in info, the update check
// and the main dialog's title all carry the one version.
TEST_F(PluginMainTest, TheLaunchEventsCarryTheHostsLanguageAndEveryPartTheOneVersion) {
  services().update.clearRequests();
  ASSERT_TRUE(Zv::PluginStart());
  ASSERT_NE(Zv::syncSession(), nullptr);
  const std::string clientId = Zv::syncSession()->clientId;
  EXPECT_EQ(Zv::pluginInfo(), "C4D_" + kVersion);
  ASSERT_TRUE(cinema::pluginRegistry().executeCommand(1055557, nullptr));  // its first layout checks for updates
  EXPECT_EQ(Zv::toUtf8String(Zv::existingConverterDialog()->title()),
            Zv::toUtf8String(cinema::GeLoadString(10000)) + " " + kVersion);
  ASSERT_TRUE(services().update.waitForRequests(1, 10s));
  EXPECT_EQ(nlohmann::json::parse(services().update.requests()[0].body).at("version"), kVersion);
  Zv::PluginEnd();
  cinema::GetMainThreadQueue().drain();

  std::vector<zv::test::Ga4Event> events = ga4_.events(0);
  std::erase_if(events, [](const zv::test::Ga4Event& event) { return event.name.starts_with("first_visit"); });
  ASSERT_EQ(zv::test::namesOf(events), (std::vector<std::string>{"P_C4D_launch", "S_launch", "S_statistics"}));
  const std::string label = Zv::serviceSettings().buildLabel;
  EXPECT_EQ(events[0].params, nlohmann::json({{"engagement_time_msec", 1},
                                              {"dcc_version", label},
                                              {"dcc_language", "de-DE"},
                                              {"p_version", kVersion}}));
  EXPECT_EQ(events[1].params, nlohmann::json({{"engagement_time_msec", 1},
                                              {"zv_version", ""},  // no renderer installed
                                              {"platform_type", "linkstream"},
                                              {"sync_version", kVersion},
                                              {"dcc_version", "C4D_" + label},
                                              {"if_live", "0"},
                                              {"cid", clientId},
                                              {"env", "GLOBAL"}}));
}

}  // namespace
