/*
 * Checks the default server settings with the ZV_SCENE_SERVER environment variable absent, well
 * formed and malformed, each test fixing the variable before it asks for them.
 */
#include "transport/server_settings.h"

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ServerSettings, DefaultsToTheRenderersAddress) {
  // Without this, an address set in the environment that runs the tests would replace the defaults
  // expected below.
  zv::test::ScopedEnv unset("ZV_SCENE_SERVER", std::nullopt);
  const ms::ServerSettings settings = ms::defaultServerSettings();
  EXPECT_EQ(settings.host, "127.0.0.1");
  EXPECT_EQ(settings.port, 8080);
  EXPECT_EQ(settings.timeoutMs, 30000);
  EXPECT_EQ(settings.tag, "");
}

TEST(ServerSettings, ZvSceneServerMovesTheAddressWhenValid) {
  const struct {
    const char* value;
    const char* host;
    std::uint16_t port;
  } cases[] = {
      {"127.0.0.1:18080", "127.0.0.1", 18080}, {"localhost:1", "localhost", 1},   {"h:65535", "h", 65535},
      {"127.0.0.1", "127.0.0.1", 8080},        {":80", "127.0.0.1", 8080},        {"h:0", "127.0.0.1", 8080},
      {"h:65536", "127.0.0.1", 8080},          {"h:80x", "127.0.0.1", 8080},      {"h:", "127.0.0.1", 8080},
      {"h:-1", "127.0.0.1", 8080},             {"::1:18080", "::1", 18080},  // the port follows the last colon
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    zv::test::ScopedEnv set("ZV_SCENE_SERVER", std::string(c.value));
    const ms::ServerSettings settings = ms::defaultServerSettings();
    EXPECT_EQ(settings.host, c.host);
    EXPECT_EQ(settings.port, c.port);
  }
}

}  // namespace
