// The renderer stand-in's scene server, run on a thread of the test at an ephemeral port, with
// settings that point a client or sender at it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene_server.h"
#include "transport/server_settings.h"

namespace zv::test {

// Message records without their timestamps (readings of the sender's monotonic clock).
inline nlohmann::json withoutTimestamps(nlohmann::json messages) {
  for (nlohmann::json& message : messages) message.erase("timestamp");
  return messages;
}

class SceneServerFixture {
 public:
  explicit SceneServerFixture(const nlohmann::json& script = nlohmann::json::object())
      : server_(sim::parseSceneServerBehaviour(script), "") {
    EXPECT_TRUE(server_.start("127.0.0.1", 0));
  }

  ms::ServerSettings settings(std::int32_t timeoutMs = 2000) const {
    ms::ServerSettings settings;
    settings.port = server_.port();
    settings.timeoutMs = timeoutMs;
    return settings;
  }
  nlohmann::json record() const { return server_.record(); }
  // The targets of the requests in arrival order ("/protocol_version", "fence", "set", ...).
  std::vector<std::string> targets() const {
    const nlohmann::json all = record();
    std::vector<std::string> list;
    for (const nlohmann::json& request : all["requests"]) list.push_back(request["target"]);
    return list;
  }

 private:
  sim::SceneServer server_;
};

}  // namespace zv::test
