// What zv-demo prints after a run: what the conversion made of the document, and what the
// renderer stand-in recorded of the sync.
//
// Thread: the demo's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cinema {
class BaseDocument;
}

namespace Zv {
struct SyncSession;
}

namespace zv::demo {

// The conversion's results, counted from the document, the session's statistics and the
// connector's bundle as the sync cycle left it.
struct Converted {
  size_t objectsWalked = 0;
  size_t documentMaterials = 0;
  int32_t meshObjects = 0;        // the session's "mesh_number"
  int32_t objectInstances = 0;    // the session's "instance_number"
  size_t meshGroups = 0;          // the bundle's meshes: one per object and material
  uint64_t meshTriangles = 0;     // over the bundle's meshes, each counted once
  size_t instances = 0;           // the bundle's instances
  uint64_t placedTriangles = 0;   // over the bundle's instances
  size_t materialRecords = 0;     // the session's material records, one per material key
  std::vector<std::string> textureFiles;  // in the session's cache folder, by name
};

// What went out beside the model: the conversion's results of each send.
struct SentViews {
  int32_t sceneCameras = 0;    // syncSceneCameras
  bool viewCamera = false;     // syncViewCamera
  int32_t lights = 0;          // syncLights: light records
  int32_t animatedCameras = 0; // syncCameraAnimation
};

// Precondition: the session is open (its connector is there).
Converted countConverted(const cinema::BaseDocument& document, const Zv::SyncSession& session);

void printConverted(const Converted& converted);
void printSentViews(const SentViews& sent);

// Prints what the renderer stand-in recorded of its first finished sync in `recordPath`, beside
// what was converted, and the camera and light messages it received; nothing without a path.
// `messages` is how many camera and light messages were sent, which the record is given a moment
// to show.
void printReceived(const char* recordPath, const Converted& converted, size_t messages);

}  // namespace zv::demo
