// The analytics client id: the id the GA4 reporter sends until `initAnalytics` hands it the
// session's, kept in <local application data>/ru_zadireru/cid.dat (the file the connector's
// client id also uses, client_id.h).
//
// Unlike the connector, the analytics side takes whatever the file's first line holds ("ABC" is
// a valid analytics id); only a missing or unreadable file makes a new id: a GUID as 32
// upper-case hexadecimal digits, written to the file without a line break. The file is created
// only where none exists (client_id.h's createClientIdFile), so when another process creates it
// first this one adopts that id.
#pragma once

#include <string>

namespace Zv {

// Reads the first line of the file at `path` (CR dropped, bounded) or, when the file cannot be
// opened, makes a new id and creates the file with it (folder included). The id is empty when no
// GUID can be made; an empty id is not written. A file that cannot be written leaves the id in
// memory only. Any thread.
std::string loadOrCreateClientId(const std::u16string& path);

// The process's analytics client id, loaded from (or created in) the launcher's cid.dat by the
// first call, thread-safe, and kept until unload.
const std::string& analyticsClientId();

}  // namespace Zv
