#include "third_party_analytics.h"

#include <atomic>

namespace Zv {
namespace {

std::atomic<IThirdPartyAnalytics*> installedKit{nullptr};

}  // namespace

IThirdPartyAnalytics* thirdPartyAnalytics() { return installedKit.load(std::memory_order_acquire); }

void setThirdPartyAnalytics(IThirdPartyAnalytics* kit) { installedKit.store(kit, std::memory_order_release); }

bool RecordingThirdPartyAnalytics::init(const ThirdPartyAnalyticsSetup& setup) {
  setups.push_back(setup);
  return initSucceeds;
}

void RecordingThirdPartyAnalytics::registerSuperProperties(const AnalyticsProperties& properties) {
  superProperties.push_back(properties);
}

void RecordingThirdPartyAnalytics::track(const std::string& event, const AnalyticsProperties& properties) {
  tracked.push_back({event, properties});
  ++queued;
}

bool RecordingThirdPartyAnalytics::queueEmpty() const { return queued == 0; }

bool RecordingThirdPartyAnalytics::flush() {
  if (flushCalls++ >= flushesBeforeFailure) return false;
  if (queued > 0) --queued;
  return true;
}

}  // namespace Zv
