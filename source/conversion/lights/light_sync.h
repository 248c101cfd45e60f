// The light sync: collects the document's lights into light records, arranges them in groups by
// where they come from, and sends all of them to the renderer in one go (message 6 or 14, by
// the session's `lightsAsJson`).
//
// Light families (host type → renderer type, sizes, brightness, colour):
//   5102 host light      90002: 0→0, 1→1, 8→3; sizes 100010/100011; 90001 × 300, or the first
//                        tag 1029526's 1151 × 3; colour 90000
//   1032104 Corona       6010: 0→3, 1→1, 2→0; sizes 6032/6033; 6127; colour 6111
//   1036751 Redshift     10000: 1→0, 2→1, 3→3; sizes 11016/11017; 300; colour 11000
// Any other mapping value leaves type 0. Colours are × 255; sizes (floats, type 3 only) are
// × unit factor × 10 from renderer 2000700000000 on, raw below.
//
// Groups: the root group 0 holds the lights found directly; each light that instances link to
// gets a group of its own (the light, then its instances), and so does each cloner that holds
// lights (every light of all three families in its generated cache). Those groups are numbered
// from 10000 in the order the walk first met them.
//
// Light ids: the placed object's GUID; a copy in a generator's cache gets one from the
// generator's GUID and the copy's place in the cache (cacheStableKey), so it keeps its id when
// the cache is rebuilt, and copies that repeat their original's GUID stay apart.
//
// Thread: the host's main thread, while a session is open. No locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "conversion/lights/light_records.h"
#include "host_object.h"

namespace Zv {

struct SyncSession;

inline constexpr int32_t objectCoronaLight = 1032104;
inline constexpr int32_t objectRedshiftLight = 1036751;

// The number of light records sent; 0 and nothing sent when the walk ran out of memory (reported
// to the host's diagnostic output). Precondition: the session has a document and a connector.
int32_t syncLights(SyncSession& session);

// A new record for `placed` (transform and id) with the name and parameters of `source`, in the
// session's form, appended to session.lights.
std::shared_ptr<ZvLight> makeLight(SyncSession& session, int32_t groupId, const cinema::HostObject& placed,
                                   const cinema::HostObject& source);

// The group stored under `groupId`: a new one in the session's form, or the one already there.
std::shared_ptr<ZvLightGroup> makeLightGroup(SyncSession& session, int32_t groupId, int32_t parentGroupId,
                                             const std::u16string& name);

// Writes every group (by id) and light (in creation order) of the session, sends them, and
// empties both collections. Precondition: the session has a connector.
void sendLights(SyncSession& session);

// Appends the decimal text of `lightType` to the statistic "dcclight_type".
void recordLightType(SyncSession& session, int32_t lightType);

}  // namespace Zv
