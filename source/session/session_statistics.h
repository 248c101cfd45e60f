// The session's usage statistics ("mesh_number", "map_format", ...): the syncs count numbers up
// and add texts to lists, and the plug-in reports the whole map when it ends.
#pragma once

#include <cstddef>
#include <string>

#include "session/sync_session.h"

namespace Zv {

// A list statistic keeps its first this many texts: every sync adds to the lists, and a session
// that syncs for hours would otherwise grow them without end.
inline constexpr size_t kMaxListedStatistics = 1000;

// Adds one to the number statistic `name`; a value of another kind (none registered yet) restarts
// at 1.
void countStatistic(SyncSession& session, const char* name);

// Appends `text` to the list statistic `name` while it holds fewer than kMaxListedStatistics
// texts; a value of another kind restarts as an empty list.
void listStatistic(SyncSession& session, const char* name, std::string text);

}  // namespace Zv
