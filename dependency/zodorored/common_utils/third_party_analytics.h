// The third-party analytics kit (Sensors Analytics) as the analytics API drives it for product
// types other than 4. This plug-in is product type 4 and never sets the kit up, so no
// implementation of the kit ships with it: a product that uses the kit installs one with
// setThirdPartyAnalytics (tests install a recording one). With no kit installed, set-up fails
// and tracking does nothing.
//
// Thread: the host's main thread (the API calls the kit from there).
#pragma once

#include <map>
#include <string>

#include "analytics_value.h"

namespace Zv {

struct ThirdPartyAnalyticsSetup {
  std::string stagingFilePath;  // where the kit keeps unsent events; empty lets the kit choose
  std::string serverUrl;        // collection endpoint with its "project=..." query
  std::string distinctId;       // the client id
  bool distinctIdIsLoginId = false;
  std::map<std::string, std::string> identities;

  bool operator==(const ThirdPartyAnalyticsSetup&) const = default;
};

class IThirdPartyAnalytics {
 public:
  virtual ~IThirdPartyAnalytics() = default;
  virtual bool init(const ThirdPartyAnalyticsSetup& setup) = 0;
  // Properties every later event carries.
  virtual void registerSuperProperties(const AnalyticsProperties& properties) = 0;
  // Queues the event.
  virtual void track(const std::string& event, const AnalyticsProperties& properties) = 0;
  virtual bool queueEmpty() const = 0;
  // Sends queued events. False when the send failed; a successful send takes at least one event
  // off the queue.
  virtual bool flush() = 0;
};

// The installed kit, or nullptr.
IThirdPartyAnalytics* thirdPartyAnalytics();
// Installs `kit` (nullptr removes it). The caller keeps it alive while installed.
void setThirdPartyAnalytics(IThirdPartyAnalytics* kit);

}  // namespace Zv
