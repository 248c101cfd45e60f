/*
 * Routes usage events to a third-party kit and the GA4 reporter, according to the product type
 * that initAnalytics stores. initAnalytics sets up the kit, then GA4, then the GA4 default
 * parameters, and trackEvent repeats the same type tests to pick the receivers. The sendGa
 * functions skip that choice and go straight to the reporter, which initGaApp or initAnalytics
 * must have set up. Exceptions end in the try blocks here and become status numbers; initAnalytics
 * and trackEvent give kAnalyticsOk even then.
 */
#include "analytics_api.h"

#include <fmt/format.h>

#include <atomic>
#include <optional>

#include "analytics_registry.h"
#include "analytics_text.h"
#include "flatten_properties.h"
#include "ga_manager.h"
#include "util/string_utils.h"
#include "third_party_analytics.h"

namespace Zv {
namespace {

constexpr std::u16string_view kFirstVisit = u"first_visit";
constexpr std::u16string_view kCommonSection = u"common";

// The product type whose initAnalytics and trackEvent use the kit alone.
constexpr int kProductTypeKitOnly = 3;

// 0 equals neither kProductTypeKitOnly nor kProductTypeGa4Only, so a trackEvent before
// initAnalytics tries both back-ends.
std::atomic<int> currentProductType{0};

// No caller acts on the outcome: a kit that does not start gets no super properties.
void setUpThirdParty(int type, const std::string& clientId, const AnalyticsProperties& baseProperties) {
  IThirdPartyAnalytics* kit = thirdPartyAnalytics();
  if (!kit) return;
  // Types 1 and 2 give "?project=default", type 3 gives "?project=production".
  const char* project = type > 2 ? "production" : "default";
  const ThirdPartyAnalyticsSetup setup{
      "", fmt::format("{}?project={}", serviceSettings().thirdPartyAnalyticsUrl, project), clientId, false,
      {{"identity_render_cid", clientId}}};
  if (!kit->init(setup)) return;
  AnalyticsProperties superProperties = baseProperties;
  // Overwrites a "cid" among the base properties, so clientId wins.
  superProperties.insert_or_assign("cid", clientId);
  kit->registerSuperProperties(superProperties);
}

void trackThirdParty(const std::string& name, const AnalyticsProperties& properties, bool buffered) {
  IThirdPartyAnalytics* kit = thirdPartyAnalytics();
  if (!kit) return;
  kit->track(name, properties);
  // A buffered event stays queued until a later unbuffered one runs the loop below.
  if (buffered) return;
  // A successful flush takes at least one event off the queue, so this ends; a failed send
  // leaves the rest for the next unbuffered event.
  while (!kit->queueEmpty() && kit->flush()) {
  }
}

// Posts the first-visit events the registry has no flag for yet. False when a flag cannot be
// written: the event would otherwise be posted again at every start.
bool recordFirstVisit(GAManager& reporter, const std::u16string& applicationName) {
  if (!registryValueExists(kCommonSection, kFirstVisit)) {
    // The flag is written before the post, so a post that gets lost is not repeated at the next
    // start.
    if (!writeRegistryString(kCommonSection, kFirstVisit, u"true")) return false;
    reporter.report_now("first_visit", std::nullopt);
  }
  // When this write fails, the common event may already be out; its own flag keeps it from being
  // repeated.
  if (!writeRegistryString(applicationName, kFirstVisit, u"true")) return false;
  reporter.report_now(fmt::format("first_visit_{}", narrowAscii(applicationName)), std::nullopt);
  return true;
}

int setUpGaApp(int type, const std::string& clientId, const std::u16string& applicationName) {
  try {
    const Ga4Credentials credentials = ga4CredentialsFor(type);
    GAManager& reporter = GAManager::get_instance(credentials.apiSecret, credentials.measurementId, clientId);
    // get_instance has stored the credentials by now, so a registry failure from here on leaves
    // the reporter usable.
    if (registryValueExists(applicationName, kFirstVisit)) return kAnalyticsOk;
    return recordFirstVisit(reporter, applicationName) ? kAnalyticsOk : kAnalyticsFailed;
  } catch (...) {
    return kAnalyticsFailed;
  }
}

// The reporter's bool is dropped: kAnalyticsOk means that the reporter was set up, not that GA4
// received the event.
int dispatchGaEvent(const std::string& name, std::optional<GaParams> params, bool buffered) {
  try {
    GAManager& reporter = GAManager::get_instance();
    if (buffered) {
      reporter.report_buffered(name, std::move(params));
    } else {
      reporter.report_now(name, std::move(params));
    }
    return kAnalyticsOk;
  } catch (...) {
    return kAnalyticsFailed;  // not set up, or torn down by shutdownGa
  }
}

}  // namespace

int productType() { return currentProductType.load(); }

// Type 1 maps to sets[0]. The lower bound is tested first, so the cast never sees a negative
// number. "none" is not empty, so the reporter counts as set up with it.
Ga4Credentials ga4CredentialsFor(int type) {
  const auto& sets = serviceSettings().ga4Credentials;
  if (type >= 1 && static_cast<size_t>(type) <= sets.size()) return sets[type - 1];
  return {"none", "none"};
}

int initGaApp(int type, std::u16string applicationName) {
  try {
    const std::string clientId = analyticsClientId();
    if (clientId.empty()) return kAnalyticsNoClientId;
    return setUpGaApp(type, clientId, applicationName);
  } catch (...) {
    return kAnalyticsFailed;
  }
}

int initAnalytics(int type, std::string clientId, AnalyticsProperties baseProperties) {
  try {
    currentProductType.store(type);
    // Called only to load the process's id; the kit and GA4 get the clientId argument.
    analyticsClientId();
    if (type != kProductTypeGa4Only) setUpThirdParty(type, clientId, baseProperties);
    if (type == kProductTypeKitOnly) return kAnalyticsOk;
    GaParams defaults = flattenProperties(baseProperties);
    const auto dccVersion = defaults.find("dcc_version");
    if (dccVersion == defaults.end()) return kAnalyticsNoDccVersion;
    // The status is dropped, so an unrecorded first visit does not hold back the default
    // parameters. This must stay ahead of the std::move below, because dccVersion points into
    // defaults.
    setUpGaApp(type, clientId, utf8ToWide(dccVersion->second));
    GAManager::instance().set_default_params(std::move(defaults));
  } catch (...) {
  }
  return kAnalyticsOk;
}

int trackEvent(std::string name, AnalyticsProperties properties, bool buffered) {
  try {
    const int type = productType();
    if (type != kProductTypeGa4Only) trackThirdParty(name, properties, buffered);
    // The kit gets the typed values; only GA4 needs them flattened to text.
    if (type != kProductTypeKitOnly) dispatchGaEvent(name, flattenProperties(properties), buffered);
  } catch (...) {
  }
  return kAnalyticsOk;
}

int sendGaEvent(std::string name, GaParams params, bool buffered) {
  if (name.empty()) return kAnalyticsEmptyName;
  return dispatchGaEvent(name, std::move(params), buffered);
}

int sendGaEventNoParams(std::string name, bool buffered) {
  if (name.empty()) return kAnalyticsEmptyName;
  return dispatchGaEvent(name, std::nullopt, buffered);
}

int flushGa() {
  try {
    // flush_mid gives false when nothing is kept; that is ignored and still counts as
    // kAnalyticsOk.
    GAManager::get_instance().flush_mid();
    return kAnalyticsOk;
  } catch (...) {
    return kAnalyticsFailed;
  }
}

int shutdownGa() {
  try {
    // instance() does not throw when GA4 was never set up, unlike get_instance().
    GAManager& reporter = GAManager::instance();
    // Clearing the measurement id first makes new events fail in get_instance() while shutdown
    // waits for the posts already started.
    reporter.reset();
    reporter.shutdown(GAManager::kShutdownDeadline);
  } catch (...) {
  }
  return kAnalyticsOk;
}

}  // namespace Zv
