// A third-party analytics kit for tests: records what the analytics API asks of it, and sends one
// queued event per successful flush.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "third_party_analytics.h"

namespace Zv {

class RecordingThirdPartyAnalytics final : public IThirdPartyAnalytics {
 public:
  struct TrackedEvent {
    std::string event;
    AnalyticsProperties properties;
  };

  bool init(const ThirdPartyAnalyticsSetup& setup) override {
    setups.push_back(setup);
    return initSucceeds;
  }
  void registerSuperProperties(const AnalyticsProperties& properties) override {
    superProperties.push_back(properties);
  }
  void track(const std::string& event, const AnalyticsProperties& properties) override {
    tracked.push_back({event, properties});
    ++queued;
  }
  bool queueEmpty() const override { return queued == 0; }
  bool flush() override {
    if (flushCalls++ >= flushesBeforeFailure) return false;
    if (queued > 0) --queued;
    return true;
  }

  // Script.
  bool initSucceeds = true;
  size_t flushesBeforeFailure = std::numeric_limits<size_t>::max();  // then every flush fails

  // Record.
  std::vector<ThirdPartyAnalyticsSetup> setups;
  std::vector<AnalyticsProperties> superProperties;
  std::vector<TrackedEvent> tracked;
  size_t queued = 0;  // tracked and not yet sent
  size_t flushCalls = 0;
};

}  // namespace Zv
