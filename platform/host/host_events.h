// The host's event and link services the dialogs use: the redraw event (EventAdd), the core
// message ids, and opening a web page with the system's handler.
//
// Headless: EventAdd is counted (and handed to a test's observer, which reads what the redraw
// would show) and opened pages are recorded, never shown.
//
// Thread rules: the host's main thread; the counters and records are guarded and may be read from
// any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ge_user_area.h"
#include "host_string.h"

namespace cinema {

// Core messages: the document was recalculated, the editor moved, the time changed.
inline constexpr int32_t coreDocumentRecalculated = fourCc("drcl");
inline constexpr int32_t coreEditorMoved = fourCc("edmv");
inline constexpr int32_t coreTimeChanged = fourCc("tchg");

// Asks the host to redraw what changed.
void EventAdd();
int32_t eventAddCount();
void clearEventAddCount();
// Called on every EventAdd until replaced; an empty function removes it. Main thread only.
void setEventAddObserver(std::function<void()> observer);

// Opens `url` with the system's default handler. True when the host handed it on.
bool GeOpenHTML(const String& url);
// The pages opened, in order (UTF-8; the most recent ones).
std::vector<std::string> openedUrls();
void clearOpenedUrls();

}  // namespace cinema
