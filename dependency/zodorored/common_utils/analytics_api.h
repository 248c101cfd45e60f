// The plug-in's one entry to usage analytics: free functions over the GA4 reporter
// (ga_manager.h) and the third-party analytics kit (third_party_analytics.h).
//
// A process-wide product type, set by initAnalytics, chooses the back-ends:
//   1, 2    the kit (set up by initAnalytics, receives trackEvent) and GA4 credential set 1 or 2
//   3       the kit only for initAnalytics and trackEvent; GA4 credential set 3
//   4       GA4 only, credential set 4: this plug-in; the kit is never touched
//   other   the kit, and the placeholder GA4 credentials "none" / "none" (0 before initAnalytics)
// sendGaEvent, sendGaEventNoParams and initGaApp use GA4 whatever the product type.
//
// initGaApp and initAnalytics set the GA4 reporter up with the product type's credentials and a
// client id, and record a first visit: the first set-up on a machine posts "first_visit", and
// the first set-up under each application name posts "first_visit_<name>" (blanks become "_" on
// the wire: first_visit_Cinema_4D), each flagged in the registry (analytics_registry.h) so it is
// posted once. initAnalytics also makes its flattened base properties the GA4 default
// parameters, merged into every event posted at once with parameters.
//
// No function fails its caller or throws: each returns a small status number (below) that
// callers may ignore. Network failures are silent.
//
// Thread: the host's main thread. sendGaEvent and sendGaEventNoParams may also be called from
// other threads (the update check reports from its HTTP pool).
#pragma once

#include <string>

#include "analytics_client_id.h"
#include "analytics_timers.h"
#include "analytics_value.h"
#include "service_settings.h"

namespace Zv {

// Status numbers.
inline constexpr int kAnalyticsFailed = 0;        // GA4 not set up, or a set-up step failed
inline constexpr int kAnalyticsOk = 1;
inline constexpr int kAnalyticsNoClientId = 3;    // initGaApp: the analytics client id is empty
inline constexpr int kAnalyticsEmptyName = 4;     // sendGaEvent: nothing was sent
inline constexpr int kAnalyticsNoDccVersion = 5;  // initAnalytics: GA4 set-up skipped

// The product type this plug-in passes: GA4 only.
inline constexpr int kProductTypeGa4Only = 4;

// The product type set by the last initAnalytics; 0 before.
int productType();

// The GA4 credential set of a product type (the service settings' set 1 to 4), or "none" /
// "none" for any other type.
Ga4Credentials ga4CredentialsFor(int productType);

// Sets GA4 up with the product type's credentials and the analytics client id, then records a
// first visit under `applicationName` ("Cinema 4D"). 3 when the analytics client id is empty;
// 1 on success; 0 when the registry could not be written (GA4 stays set up).
int initGaApp(int productType, std::u16string applicationName);

// Stores the product type, loads the analytics client id, sets the kit up (types other than 4),
// and, unless the type is 3: sets GA4 up with `clientId` and records a first visit under the
// text of the property "dcc_version" ("C4D_S24"), then makes the flattened properties the GA4
// default parameters. 1; 5 when the properties hold no "dcc_version" (GA4 untouched).
int initAnalytics(int productType, std::string clientId, AnalyticsProperties baseProperties);

// Sends the event to the kit (types other than 4) and, unless the type is 3, to GA4 with the
// flattened properties. 1.
int trackEvent(std::string name, AnalyticsProperties properties, bool buffered);

// Posts the GA4 event at once (buffered false) or keeps it until flushGa (buffered true).
// 4 when the name is empty; 1 when posted or kept; 0 when GA4 is not set up.
int sendGaEvent(std::string name, GaParams params, bool buffered);
// As sendGaEvent, for an event without parameters (it gets no default parameters either).
int sendGaEventNoParams(std::string name, bool buffered);

// Posts the GA4 events kept for the reporter's measurement id. 1; 0 when GA4 is not set up.
int flushGa();

// Tears GA4 down (kept events are dropped; every GA4 call returns 0 until the next set-up) and
// waits, about 1.5 s at most, for the posts in flight, so that none runs once the plug-in has
// ended. 1.
int shutdownGa();

}  // namespace Zv
