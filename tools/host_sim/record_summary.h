// What zv-host prints of the renderer's side after a live sync: what the renderer stand-in
// recorded of the sync (ZV_RENDERER_RECORD), beside what the document holds. In sync mode 1 the
// model goes to the stand-in's scene server, which keeps its own record beside that one.
//
// Thread: the host's main thread.
#pragma once

#include <cstddef>

namespace zv::host {

// Prints the stand-in's first finished sync in `recordPath` and one line per camera and light
// message it received; nothing without a path. `documentMaterials` is how many materials the
// document has. `messages` is how many camera and light messages were sent, which the record is
// given a moment to show.
void printReceived(const char* recordPath, size_t documentMaterials, size_t messages);

// Sync mode 1: prints what the stand-in's scene server recorded (zv::sim::sceneRecordPath of
// `recordPath`): the batches and fences, the materials, the entities by kind, the meshes with
// their triangles; then one line per camera and light message, which go over the raw channel in
// this mode too. Nothing without a path.
void printSceneReceived(const char* recordPath, size_t documentMaterials, size_t messages);

}  // namespace zv::host
