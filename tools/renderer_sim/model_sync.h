// The renderer's side of one model sync: the handshake and the data phase, on one connection,
// with the blocks read from the bulk mapping.
//
//   plug-in -> int32 command (7 plain, 11 with instance paths), wide string sync name
//   renderer -> int32 status (0 accepts; else the plug-in closes)
//   plug-in -> int32 format version (11), wide string header JSON       [nothing: no instances]
//   bulk: per material {wide name, wide XML};             TCP int32 count -> ack
//   bulk: per instance {wide mesh, wide material, matrix}; TCP int32 count -> ack
//   TCP int32 U (meshes in use); per mesh: TCP wide name, then five blocks, each a TCP int32
//     element count -> ack: positions, normals, uvs (floats in bulk), extra bytes (0, nothing in
//     bulk), indices (int32 in bulk)
//   command 7: ack.  command 11: bulk wide instance-paths JSON, TCP int32 1 -> ack, ack
//
// An ack is 4 bytes (int32 0). The bulk mapping "84FB12B2EBCB82AB1DEDE669D1309DB6" is opened
// when the first count arrives, and each block is copied out of it before its ack, because the
// plug-in overwrites the mapping as soon as it has the ack. Counts are checked against the
// mapping's real size.
#pragma once

#include <cstdint>

#include "connection.h"
#include "record.h"
#include "scripted_behaviour.h"
#include "stop_signal.h"

namespace zv::sim {

// Runs the sync whose first int32 `command` (7 or 11) has been read from `connection`, as
// `behaviour` scripts it, and records it as a new entry of "syncs" (saved after the handshake
// and at the end). A malformed peer ends the sync with an "error" entry, never an exception;
// only StopRequested leaves it (after saving).
void runModelSync(Connection& connection, int32_t command, const Behaviour& behaviour, RecordWriter& record,
                  const StopSignal& stop);

}  // namespace zv::sim
