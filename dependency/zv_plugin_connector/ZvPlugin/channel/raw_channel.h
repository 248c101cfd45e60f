// The model sync over the raw channel: the handshake that opens it and the data phase that moves
// the scene bundle through the bulk mapping, one acknowledged block at a time.
//
// Handshake (TCP):  -> int32 command (11, or 7 for renderers before 2.4), wide sync name
//                   <- int32 status: 0 accept, 1 user cancel, 2 busy rendering, 3 not open
// Data phase, on the same connection ("ack" = 4 bytes from the renderer, read before the bulk
// object is written again):
//   TCP int32 11, TCP wide header JSON
//   bulk: per material wide name + wide XML;                TCP int32 count, ack
//   bulk: per instance wide mesh + wide material + matrix;  TCP int32 count, ack
//   TCP int32 number of used meshes, then per used mesh: TCP wide name, and for positions,
//   normals, uvs, extra bytes (always empty, nothing in bulk) and indices: bulk elements,
//   TCP int32 element count, ack
//   plain form: ack. With paths: bulk wide instance-paths JSON, TCP int32 1, ack, ack.
// The bulk mapping is sized once to the largest single block and released after the phase. Each
// block is written at its start through the object's descriptor, never through a view, so a
// renderer that shrinks the object fails the phase instead of raising SIGBUS in the host.
//
// Thread: the host's main thread (the one socket client is not locked).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/bundle_sender.h"
#include "engine/scene_bundle.h"
#include "engine/sync_stream.h"

namespace Zv {

class ZvSync;

// Connects to the renderer's published port and opens a model sync; a result code. On success
// the socket stays open for the data phase and the engine is marked connected.
int32_t handshake(ZvSync& engine, int32_t command);

// The bytes the bulk mapping needs for the largest single block of a data phase, given the
// texts that phase sends: the materials' and the instance-paths JSON.
size_t bulkMappingSize(const SceneBundle& bundle, const std::vector<MaterialText>& materials,
                       std::u16string_view instancePaths);

// The data phase. It fails (and closes the connection, so the renderer notices) when the bulk
// mapping cannot be made large enough or no longer holds a block, a send fails, an
// acknowledgement does not arrive within the acknowledgement time-out, or anything in the phase
// throws (no exception leaves it). The bulk mapping is gone when it returns.
class RawChannelSender final : public BundleSender {
 public:
  bool sendData(const ZvSync& engine, bool withPaths) override;
};

}  // namespace Zv
