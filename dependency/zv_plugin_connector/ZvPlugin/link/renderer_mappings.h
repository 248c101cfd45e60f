// Readers of the two shared-memory mappings that the renderer creates and the plug-in only opens.
//
//   port mapping    offset 0: int16 TCP port (read as uint16; 0xFFFF: no port)
//   status mapping  offset 0: int16 status   offset 2: int16 cancel flag
//
// Little-endian. Status 1: ready to have a document attached; 2: rendering; 4: the document is
// attached; anything else: not ready yet. The cancel flag is set by the renderer when its user
// cancels an attach.
//
// Neither mapping is kept open: each read opens it, copies the values and closes it. A mapping
// smaller than its layout counts as absent. The values are plain 16-bit reads and writes in
// memory shared with the renderer; nothing else synchronises them. Main thread.
#pragma once

namespace Zv {

struct RendererLink;

// Reads the port into `link.port`. When the mapping is absent, writes "Port share mem error!" to
// the console and returns false, leaving the port unchanged.
bool readPort(RendererLink& link);

// Reads the status and cancel flag into `link`; with `clearCancel`, then writes 0 over the cancel
// flag in the mapping (the link keeps the value read). When the mapping is absent, sets
// `link.status` to 0 and returns false, leaving the cancel flag unchanged.
bool readStatus(RendererLink& link, bool clearCancel);

// True when the status mapping exists: the renderer runs.
bool statusMappingExists();

}  // namespace Zv
