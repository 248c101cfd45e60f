// GA4 pointed at a local server for the dialog tests: the events the server received, in the
// order they were sent, without the companion the reporter sends ahead of each.
//
// On the wire an event sent with an empty parameter map looks like one sent without a map, but
// for the reporter's default parameters, which only the first receives. The recorder therefore
// sets a default parameter of its own (until initAnalytics sets the plug-in's): every event sent
// with a map then carries more than "engagement_time_msec", and one sent without carries only
// that. The recorder's parameter is not shown in `params`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "analytics_api.h"
#include "fake_http_server.h"
#include "ga_manager.h"
#include "service_settings.h"

namespace zv::test {

struct Ga4Event {
  std::string name;
  nlohmann::json params;    // text values, and "engagement_time_msec"
  bool withParams = false;  // sent with a parameter map (sendGaEvent, trackEvent), maybe an empty one
};

class Ga4Recorder {
 public:
  Ga4Recorder() {
    Zv::GAManager& ga = Zv::GAManager::instance();
    ga.set_endpoint({server_.url(), std::chrono::milliseconds(1000), ""});
    ga.set_default_params({{kMarker, "1"}});
    ga.set_up("uiTestSecret", "G-UITEST0001", "ui-test-client");
  }
  ~Ga4Recorder() {
    Zv::shutdownGa();
    Zv::GAManager::instance().set_endpoint(Zv::Ga4Endpoint::from(Zv::serviceSettings()));
  }
  Ga4Recorder(const Ga4Recorder&) = delete;
  Ga4Recorder& operator=(const Ga4Recorder&) = delete;

  // Every event sent, once `count` have arrived: GA4 is then shut down (the posts in flight
  // finish first), so nothing arrives later and the list is complete.
  std::vector<Ga4Event> events(size_t count) {
    // One request per event (the event and its companion).
    EXPECT_TRUE(server_.waitForRequests(count, std::chrono::seconds(20)));
    Zv::shutdownGa();
    std::vector<Ga4Event> found;
    for (const auto& request : server_.requests()) {
      const nlohmann::json body = nlohmann::json::parse(request.body);
      for (const nlohmann::json& event : body.at("events")) {
        const std::string name = event.at("name");
        if (name.find("any_except_launch") != std::string::npos) continue;
        nlohmann::json params = event.at("params");
        const bool withParams = params.size() > 1;
        params.erase(kMarker);
        found.push_back({name, std::move(params), withParams});
      }
    }
    return found;
  }

 private:
  static constexpr const char* kMarker = "recorder_default";
  FakeHttpServer server_;
};

// The names of `events`, in order.
inline std::vector<std::string> namesOf(const std::vector<Ga4Event>& events) {
  std::vector<std::string> names;
  for (const Ga4Event& event : events) names.push_back(event.name);
  return names;
}

}  // namespace zv::test
