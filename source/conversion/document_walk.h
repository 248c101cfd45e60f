// The walks over the document's object tree, the visibility and enabled filters, and what one
// walk collects per object: its polygon objects (through the generators' caches), the instance
// objects that point at each source, and the materials on the way.
//
// Everything here reads the document and keeps no state between calls; one thread at a time
// (the host's main thread, or an export's worker while the main thread waits).
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "base_document.h"
#include "conversion/ordered_map.h"
#include "conversion/texture_key.h"
#include "host_object.h"

namespace Zv {

struct SyncSession;

using ObjectList = std::vector<cinema::HostObject*>;
using TextureTagList = std::vector<const cinema::TextureTag*>;

// The dirty-flag mask whose count stamps the version of an object sent to the renderer.
inline constexpr uint32_t syncDirtyMask = 86;

struct WalkedObject {
  cinema::HostObject* object = nullptr;
  int32_t stamp = 0;
};

// What one walk of the document collects; the model sync and the export each own one per call.
struct DocumentCollection {
  OrderedMap<cinema::HostObject*, ObjectList> polygonLists;     // object → its polygon objects
  OrderedMap<cinema::HostObject*, ObjectList> instanceSources;  // source → instances linking to it
  MaterialSet materialSet;
  std::unordered_map<const cinema::HostObject*, TextureTagList> textureTagsByObject;
  OrderedMap<uint64_t, WalkedObject> walkedObjects;  // by GUID
};

// Where collectPolygonObjects records instance objects; `instanceSources` may be null.
struct InstanceContext {
  OrderedMap<cinema::HostObject*, ObjectList>* instanceSources = nullptr;
  bool record = false;
};

using VisitFunction = std::function<bool(cinema::HostObject&)>;

// Visits `start`, the objects after it on its level and all their descendants: a whole level
// run first, then the children of its objects from the last object back to the first. Returns
// what the last visit returned (false when nothing was visited).
bool walkHierarchy(cinema::HostObject* start, const VisitFunction& visit, bool callFirst = false);

// Visits `root` (when callFirst) and then its descendants depth first, never its siblings.
bool walkTree(cinema::HostObject* root, const VisitFunction& visit, bool callFirst);

// Render visibility through the parents, and the display filter of the document's active view.
bool isObjectVisible(const cinema::BaseDocument& document, const cinema::HostObject& object);
// Parameter 906 is not 0.
bool isObjectEnabled(const cinema::HostObject& object);

// Appends every object of host type `type` that makes up `object`'s geometry to `list`, going
// through deform caches and caches, and records instance objects in `context`. Deformers yield
// nothing; control objects only with `force`. Instance chains stop at an object already seen.
void collectPolygonObjects(cinema::HostObject& object, int32_t type, ObjectList& list, InstanceContext context,
                           bool force);

// The visit functions of the model sync's and the export's walks: collect the object's polygon
// objects and materials (and, for the sync, its dirty stamp). Hidden or disabled objects record
// nothing. False when the material collection runs out of memory.
bool collectObjectForSync(const SyncSession& session, DocumentCollection& collection, cinema::HostObject& object);
bool collectObjectForExport(const SyncSession& session, DocumentCollection& collection, cinema::HostObject& object);

}  // namespace Zv
