/*
 * Compares what a document walk collected with what the session remembers, and turns the
 * differences into calls on the connector. A mesh is replaced in a fixed order: the object under
 * its id is removed, countMesh begins a new one, loadModel fills it and finishObject closes it.
 * Ordinary meshes are settled first, then all renderer instances are dropped and built again from
 * their sources. The session carries sentObjects, instancesByObject, sentSourceMeshes and
 * unitFactor from one sync to the next, so each step must leave them matching what was sent. A
 * failed load of a new object or an instance source ends the sync before session.syncModel runs.
 */
#include "conversion/model_sync.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "conversion/materials/material_record.h"
#include "conversion/mesh_extraction.h"
#include "conversion/object_ids.h"
#include "conversion/units.h"
#include "diagnostic_output.h"
#include "host_text.h"
#include "host_uuid.h"
#include "session/session_statistics.h"
#include "session/sync_session.h"
#include "status_bar.h"
#include "util/string_utils.h"
#include "sync_connector.h"

namespace Zv {

using cinema::HostObject;

namespace {

// Status bar at `base` + span * (index + 1) / count percent.
void showProgress(int32_t base, int32_t span, size_t index, size_t count) {
  // Multiplying before dividing keeps the integer steps fine: base 10, span 30 and three objects
  // give 20, 30 and 40. `count` must not be zero, which holds because the callers are inside a
  // loop over that many entries.
  cinema::StatusSetBar(static_cast<int32_t>(static_cast<size_t>(span) * (index + 1) / count) + base);
}

// The name is a fresh UUID on each call, so it cannot be worked out again later. Whoever needs to
// remove the instance has to keep the name.
std::u16string newInstanceName() {
  cinema::Uuid id;
  id.CreateId();
  return toWide(id.ToString());
}

// An object without collected polygons is only removed, and that counts as success. Otherwise
// finishObject runs even after a failed load, so the object that was begun is closed before the
// result is returned.
bool resendObject(SyncSession& session, DocumentCollection& collection, HostObject& object) {
  const std::u16string id = objectId(object.guid());
  removeObject(session.connector, id.c_str());
  const ObjectList& polygons = collection.polygonLists[&object];
  if (polygons.empty()) return true;
  countMesh(session, id, identityInstanceMatrix, id);
  const bool loaded = loadModel(session, object, polygons, collection.textureTagsByObject);
  finishObject(session.connector);
  return loaded;
}

// Re-sends `object` (a deformer: its parent); with `walk`, also every object the document walk
// reaches from it: the objects after it on its level and all their descendants.
void resend(SyncSession& session, DocumentCollection& collection, HostObject& object, bool walk) {
  // A deformer has no mesh of its own here; its effect shows in the parent's mesh, so the parent
  // is sent in its place. A deformer without a parent sends nothing.
  const bool deformer = (object.info() & cinema::infoDeformer) != 0;
  HostObject* target = deformer ? object.parent() : &object;
  if (!target) return;
  resendObject(session, collection, *target);
  if (walk && !deformer) {
    walkHierarchy(&object, [&](HostObject& reached) { return resendObject(session, collection, reached); });
  }
}

// Sends the walked objects whose GUID is not in sentObjects. An object is recorded only after its
// load succeeded, so one that failed still counts as new in the next sync.
bool sendNewObjects(SyncSession& session, DocumentCollection& collection) {
  const size_t count = collection.walkedObjects.size();
  size_t index = 0;
  for (auto& [guid, walked] : collection.walkedObjects) {
    showProgress(10, 30, index++, count);
    // Objects that make their own instances are skipped without being recorded, so they come up as
    // new, and are skipped here, in every sync.
    if (session.sentObjects.count(guid) || makesOwnInstances(*walked.object)) continue;
    const std::u16string id = objectId(guid);
    // The id may already be in use in the renderer: an instance source without an origin is sent
    // under the same GUID digits.
    removeObject(session.connector, id.c_str());
    countMesh(session, id, identityInstanceMatrix, id);
    if (!loadModel(session, *walked.object, collection.polygonLists[walked.object], collection.textureTagsByObject)) {
      return false;
    }
    finishObject(session.connector);
    session.sentObjects[guid] = {walked.object, walked.stamp};
  }
  return true;
}

// Membership in the current walk decides, not visibility or polygon count: a GUID the walk did not
// record loses both its mesh and its session entry.
void removeGoneObjects(SyncSession& session, const DocumentCollection& collection) {
  std::vector<uint64_t> gone;
  const size_t count = session.sentObjects.size();
  size_t index = 0;
  for (const auto& [guid, sent] : session.sentObjects) {
    showProgress(40, 10, index++, count);
    if (!collection.walkedObjects.contains(guid)) gone.push_back(guid);
  }
  // Erased after the loop: the map is not changed while it is walked.
  for (const uint64_t guid : gone) {
    removeObject(session.connector, objectId(guid).c_str());
    session.sentObjects.erase(guid);
  }
}

void resendChangedObjects(SyncSession& session, DocumentCollection& collection, bool forceResend) {
  const size_t count = collection.walkedObjects.size();
  size_t index = 0;
  for (auto& [guid, walked] : collection.walkedObjects) {
    showProgress(50, 30, index++, count);
    const auto sent = session.sentObjects.find(guid);
    // Objects sendNewObjects has just sent carry the current stamp and do not match here. Objects
    // missing from sentObjects are left alone too.
    if (sent != session.sentObjects.end() && sent->second.stamp != walked.stamp) {
      resend(session, collection, *walked.object, true);
      session.sentObjects[guid] = {walked.object, walked.stamp};
    }
    if (forceResend) resend(session, collection, *walked.object, false);
  }
}

// Must run before sendInstances, which records its new names in the same map; clearing afterwards
// would lose them and leave those instances beyond the reach of the next sync.
void removeOldInstances(SyncSession& session) {
  for (const auto& [key, names] : session.instancesByObject) {
    for (const cinema::String& name : names) removeObject(session.connector, toWide(name).c_str());
  }
  session.instancesByObject.clear();
}

// Sends each instance source's meshes under its origin-aware id, and one renderer instance per
// object of its hierarchy for every visible instance object.
bool sendInstances(SyncSession& session, DocumentCollection& collection, std::vector<std::u16string>& sourceIds) {
  const size_t count = collection.instanceSources.size();
  size_t index = 0;
  for (auto& [source, instances] : collection.instanceSources) {
    showProgress(80, 20, index++, count);
    // Both this matrix and each instance's are scaled by the same unit factor, so they can be
    // related to each other below.
    const AffineMatrix sourceMatrix = toAffine(scaleMatrix(source->globalMatrix(), session.unitFactor));
    ObjectList polygons;
    collectPolygonObjects(*source, cinema::objectPolygon, polygons, {}, true);
    const std::u16string id = originAwareId(*source);
    removeObject(session.connector, id.c_str());
    countMesh(session, id, identityInstanceMatrix, id);
    if (!loadModel(session, *source, polygons, collection.textureTagsByObject)) return false;
    finishObject(session.connector);
    sourceIds.push_back(id);
    for (const HostObject* instance : instances) {
      // A hidden instance object gets no renderer instances, but the source mesh has been sent
      // regardless.
      if (!isObjectVisible(*session.document, *instance)) continue;
      const AffineMatrix instanceMatrix = toAffine(scaleMatrix(instance->globalMatrix(), session.unitFactor));
      // The source's vertices were sent in world space, so the source's own matrix has to enter
      // the placement; the instance's matrix alone would apply on top of it.
      const InstanceMatrix placement = relativeInstanceMatrix(sourceMatrix, instanceMatrix);
      walkTree(source, [&](HostObject& part) { return emitInstance(session, *instance, placement, part, true); },
               true);
    }
  }
  return true;
}

// Whether `id` (16 hexadecimal digits) names an object held as an ordinary mesh object.
bool isSentObject(const SyncSession& session, const std::u16string& id) {
  uint64_t guid = 0;
  // Reverses toHex16 one digit at a time: for a tail of "1A", 1 becomes 1 * 16 + 10 = 26. Letters
  // must be upper case, as object ids are.
  for (const char16_t digit : id) guid = guid << 4 | static_cast<uint64_t>(digit <= u'9' ? digit - u'0' : digit - u'A' + 10);
  return session.sentObjects.count(guid) != 0;
}

// Source meshes of the last sync that this one did not send again are removed, unless the
// object is still held as an ordinary mesh object under the same id.
void removeStaleSourceMeshes(SyncSession& session, std::vector<std::u16string> sentNow) {
  const std::unordered_set<std::u16string> sentAgain(sentNow.begin(), sentNow.end());
  for (const std::u16string& id : session.sentSourceMeshes) {
    if (sentAgain.count(id) || isSentObject(session, id)) continue;
    removeObject(session.connector, id.c_str());
  }
  // The new list replaces the old one even when it is empty, so a sync without instance sources
  // leaves nothing to compare next time.
  session.sentSourceMeshes = std::move(sentNow);
}

// Covers the document that has neither polygon objects nor instance sources, where
// syncDocumentModel skips the pass that removes gone objects.
void removeAllSentObjects(SyncSession& session) {
  for (const auto& [guid, sent] : session.sentObjects) removeObject(session.connector, objectId(guid).c_str());
  session.sentObjects.clear();
}

}  // namespace

// The answer depends on a parameter of the object, not only on its type, so the same cloner or
// array can change sides between syncs.
bool makesOwnInstances(const HostObject& object) {
  if (object.isOfType(cinema::objectCloner)) return object.parameter(1025).GetInt32() != 0;
  if (object.isOfType(cinema::objectArray)) return object.parameter(1005).GetInt32() != 0;
  return false;
}

// Leaves the object open: the caller fills it with loadModel and then calls finishObject. Callers
// here pass an identity matrix because the vertices are already in world space.
void countMesh(SyncSession& session, const std::u16string& objectName, const InstanceMatrix& matrix,
               const std::u16string& instanceName) {
  countStatistic(session, "mesh_number");
  beginObjectFlagged(session.connector, objectName.c_str(), matrix.data(), instanceName.c_str(), true);
}

void countInstance(SyncSession& session, const std::u16string& sourceName, const std::u16string& targetName,
                   const InstanceMatrix& matrix, const std::u16string& instanceName) {
  countStatistic(session, "instance_number");
  addInstance(session.connector, sourceName.c_str(), targetName.c_str(), matrix.data(), instanceName.c_str(), true);
}

bool emitInstance(SyncSession& session, const HostObject& instance, const InstanceMatrix& matrix,
                  const HostObject& part, bool record) {
  if (part.info() & cinema::infoDeformer) {
    cinema::printDiagnostic(fromWide(toWide(instance.name()) + u"->" + toWide(part.name())));
    return true;
  }
  // The same key names the source meshes, so the instance refers to its part by the id that
  // originAwareId gives.
  const uint64_t key = originAwareKey(part);
  const std::u16string name = newInstanceName();
  if (record) session.instancesByObject[key].push_back(fromWide(name));
  removeObject(session.connector, name.c_str());
  countInstance(session, toHex16(key), name, matrix, name);
  return true;
}

bool syncDocumentModel(SyncSession& session) {
  // Declared first so that its destructor clears the status bar on each return below.
  StatusBarScope statusBar;
  DocumentCollection collection;
  walkHierarchy(session.document->firstObject(),
                [&](HostObject& object) { return collectObjectForSync(session, collection, object); });
  cinema::StatusSetBar(5);
  sendMaterials(session, collection.materialSet);  // a failure here does not stop the geometry
  cinema::StatusSetBar(10);

  const double unit = unitScaleToCentimeters(session.document);
  const bool forceResend = std::abs(session.unitFactor - unit) > 1e-8;
  // Set before anything is sent, since loadModel and sendInstances both read the factor from the
  // session.
  if (forceResend) session.unitFactor = unit;

  if (!collection.polygonLists.empty()) {
    const bool anyNew = std::any_of(collection.walkedObjects.begin(), collection.walkedObjects.end(),
                                    [&](const auto& entry) { return !session.sentObjects.count(entry.first); });
    if (anyNew && !sendNewObjects(session, collection)) return false;
    const bool anyGone = std::any_of(session.sentObjects.begin(), session.sentObjects.end(),
                                     [&](const auto& entry) { return !collection.walkedObjects.contains(entry.first); });
    if (anyGone) removeGoneObjects(session, collection);
    resendChangedObjects(session, collection, forceResend);
  }

  removeOldInstances(session);
  std::vector<std::u16string> sourceIds;
  if (!sendInstances(session, collection, sourceIds)) return false;
  if (collection.instanceSources.empty() && collection.polygonLists.empty()) removeAllSentObjects(session);
  // Runs after the ordinary objects are settled, because it consults sentObjects to decide which
  // source ids are still in use.
  removeStaleSourceMeshes(session, std::move(sourceIds));
  return session.syncModel();
}

}  // namespace Zv
