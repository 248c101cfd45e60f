// The host's event and link services the dialogs use: the redraw event (EventAdd), the core
// message ids, and opening a web page with the system's handler.
//
// Headless: EventAdd is counted and opened pages are recorded, never shown.
//
// Thread rules: the host's main thread; the counters and records are guarded and may be read from
// any thread.
#pragma once

#include <cstdint>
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

// Opens `url` with the system's default handler. True when the host handed it on.
bool GeOpenHTML(const String& url);
// The pages opened, in order (UTF-8).
std::vector<std::string> openedUrls();
void clearOpenedUrls();

}  // namespace cinema
