#include "conversion/document_walk.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "conversion/material_collection.h"
#include "session/sync_session.h"

namespace Zv {

using cinema::HostObject;

bool walkHierarchy(HostObject* start, const VisitFunction& visit, bool callFirst) {
  bool result = false;
  if (callFirst && start) result = visit(*start);
  std::vector<HostObject*> stack;
  try {
    stack.push_back(start);
  } catch (const std::bad_alloc&) {
    return result;
  }
  while (!stack.empty()) {
    HostObject* run = stack.back();
    stack.pop_back();
    for (HostObject* object = run; object; object = object->next()) {
      result = visit(*object);
      if (!object->firstChild()) continue;
      try {
        stack.push_back(object->firstChild());
      } catch (const std::bad_alloc&) {
        return result;  // the objects not reached stay unvisited
      }
    }
  }
  return result;
}

bool walkTree(HostObject* root, const VisitFunction& visit, bool callFirst) {
  if (!root) return false;
  bool result = callFirst ? visit(*root) : false;
  // Pre-order without recursion: children are pushed last to first so the first comes out next.
  std::vector<HostObject*> stack;
  const auto pushChildren = [&stack](HostObject* parent) {
    const size_t mark = stack.size();
    for (HostObject* child = parent->firstChild(); child; child = child->next()) stack.push_back(child);
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  };
  pushChildren(root);
  while (!stack.empty()) {
    HostObject* object = stack.back();
    stack.pop_back();
    result = visit(*object);
    pushChildren(object);
  }
  return result;
}

bool isObjectVisible(const cinema::BaseDocument& document, const HostObject& object) {
  const uint32_t filter = document.activeView() ? document.activeView()->displayFilter : 0;
  const bool passes = filter == 0 || (object.filterCategories() & filter) != 0;
  cinema::RenderMode ancestor = cinema::RenderMode::Undefined;
  for (const HostObject* up = object.parent(); up; up = up->parent()) {
    ancestor = up->renderMode();
    if (ancestor == cinema::RenderMode::Off) break;
  }
  const cinema::RenderMode mode = object.renderMode();
  return passes && (mode == cinema::RenderMode::On ||
                    (mode == cinema::RenderMode::Undefined && ancestor != cinema::RenderMode::Off));
}

bool isObjectEnabled(const HostObject& object) {
  return object.parameter(cinema::objectEnabled).GetInt32() != 0;
}

namespace {

// The object an instance object's link resolves to; null for an empty link or a non-object.
HostObject* instanceTarget(const HostObject& instance) {
  return dynamic_cast<HostObject*>(instance.parameter(cinema::instanceLink).GetLink().target);
}

// Records `instance` under the object its link leads to, and each further link of a chain of
// instances under its own target. A chain that comes back to an object already on it ends there.
// A link the walk recorded already (an inner instance is walked itself and reached again through
// the outer one) is not recorded twice, so its source is placed there once.
void recordInstanceChain(HostObject& instance, OrderedMap<HostObject*, ObjectList>& sources) {
  std::unordered_set<const HostObject*> seen{&instance};
  HostObject* link = &instance;
  while (HostObject* target = instanceTarget(*link)) {
    ObjectList& instances = sources[target];
    if (std::find(instances.begin(), instances.end(), link) == instances.end()) instances.push_back(link);
    if (!target->isOfType(cinema::objectInstance) || !seen.insert(target).second) return;
    link = target;
  }
}

// One step of collectPolygonObjects for `object`: appends what it is itself and pushes what must
// be collected after it (its cache, then its children) onto `pending`, last first.
void collectStep(HostObject& object, int32_t type, ObjectList& list, const InstanceContext& context, bool force,
                 std::vector<HostObject*>& pending) {
  if (object.info() & cinema::infoDeformer) return;
  HostObject* cache = object.deformCache() ? object.deformCache() : object.cache();
  const bool childrenToo = cache || object.cacheParent();
  if (!cache && (force || !object.hasBit(cinema::bitControlObject))) {
    if (object.isOfType(type)) {
      list.push_back(&object);
    } else if (context.record && context.instanceSources && object.isOfType(cinema::objectInstance)) {
      recordInstanceChain(object, *context.instanceSources);
    }
  }
  if (childrenToo) {
    const size_t mark = pending.size();
    for (HostObject* child = object.firstChild(); child; child = child->next()) pending.push_back(child);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
  }
  if (cache) pending.push_back(cache);
}

}  // namespace

void collectPolygonObjects(HostObject& object, int32_t type, ObjectList& list, InstanceContext context, bool force) {
  // An explicit stack, so generators nested deep in caches cannot overflow the thread's stack.
  std::vector<HostObject*> pending{&object};
  try {
    while (!pending.empty()) {
      HostObject* next = pending.back();
      pending.pop_back();
      collectStep(*next, type, list, context, force, pending);
    }
  } catch (const std::bad_alloc&) {
    // What was appended so far stays; the rest below this object is not collected.
  }
}

namespace {

bool collectObject(const SyncSession& session, DocumentCollection& collection, HostObject& object, bool stamp) {
  if (!session.document || !isObjectVisible(*session.document, object) || !isObjectEnabled(object)) return true;
  ObjectList& polygons = collection.polygonLists[&object];
  collectPolygonObjects(object, cinema::objectPolygon, polygons, {&collection.instanceSources, true}, false);
  if (!collectObjectMaterials(session, object, polygons, collection.materialSet, collection.textureTagsByObject)) {
    return false;
  }
  const int32_t dirty = stamp ? static_cast<int32_t>(object.dirtyCount(syncDirtyMask)) : 0;
  collection.walkedObjects[object.guid()] = {&object, dirty};
  return true;
}

}  // namespace

bool collectObjectForSync(const SyncSession& session, DocumentCollection& collection, HostObject& object) {
  return collectObject(session, collection, object, true);
}

bool collectObjectForExport(const SyncSession& session, DocumentCollection& collection, HostObject& object) {
  return collectObject(session, collection, object, false);
}

}  // namespace Zv
