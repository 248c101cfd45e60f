// The model sync: brings the renderer's copy of the document's geometry up to date and runs the
// session's sync cycle.
//
// Against what the session remembers from earlier syncs it sends the objects that are new,
// removes those that are gone, re-sends those whose dirty stamp changed (each with the objects
// after it on its level and their descendants), or every object once when the document's unit
// changed, and replaces every renderer instance. The host's status bar shows the progress and
// is cleared however the sync ends.
//
// Thread: the host's main thread (or an export's worker while the main thread waits).
#pragma once

#include <string>

#include "conversion/document_walk.h"
#include "conversion/instance_matrix.h"
#include "status_bar.h"

namespace Zv {

struct SyncSession;

// True when the whole sync, the final sync cycle included, succeeded. Precondition: a session
// is open on a document.
bool syncDocumentModel(SyncSession& session);

// Clears the host's status bar however the sync (or the export) ends.
struct StatusBarScope {
  ~StatusBarScope() { cinema::StatusClear(); }
};

// Cloners (1025) and arrays (1005) that make instances themselves are not sent as meshes.
bool makesOwnInstances(const cinema::HostObject& object);

// Counts "mesh_number" and begins a mesh object.
void countMesh(SyncSession& session, const std::u16string& objectName, const InstanceMatrix& matrix,
               const std::u16string& instanceName);
// Counts "instance_number" and adds a renderer instance.
void countInstance(SyncSession& session, const std::u16string& sourceName, const std::u16string& targetName,
                   const InstanceMatrix& matrix, const std::u16string& instanceName);

// One renderer instance for `part`, an object of a source hierarchy placed by `matrix` for the
// instance object `instance`; deformers get none. With `record`, the instance's name is kept in
// the session's instancesByObject so the next sync removes it.
bool emitInstance(SyncSession& session, const cinema::HostObject& instance, const InstanceMatrix& matrix,
                  const cinema::HostObject& part, bool record);

}  // namespace Zv
