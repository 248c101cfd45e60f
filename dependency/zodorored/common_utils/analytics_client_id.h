// The analytics client id: the id the GA4 reporter sends until `initAnalytics` hands it the
// session's. It is the connector's client id (client_id.h): the registry value, else the text of
// <local application data>/ru_zadireru/cid.dat, else a new id written there. Sharing the one
// loaded value keeps the analytics events, the update check and the renderer on one id within a
// process, whatever the sources hold.
#pragma once

#include <string>

namespace Zv {

// The process's analytics client id, loaded by the first call, thread-safe, kept until unload.
const std::string& analyticsClientId();

}  // namespace Zv
