// The two mappings the renderer publishes, owned by the stand-in for its lifetime:
//
//   status mapping "E35404FC215ED0F65A4EC1CCBB898CC8", 4 bytes:
//     offset 0  int16 status (1 ready, 2 rendering, 4 document attached, others not ready)
//     offset 2  int16 cancel flag (non-zero after the user cancelled an attach; the plug-in
//               clears it)
//   port mapping "BD7A725E37C60EEFD473703CF7EC26DD", 2 bytes:
//     offset 0  int16 TCP port, little-endian (port 51000 -> 38 C7; 0xFFFF means "no port")
//
// Both are created with the names and prefix of shared_memory.h and removed when this object is
// destroyed. Values are single aligned 16-bit stores and loads; the plug-in reads and clears them
// from another process without further synchronisation. Used by the stand-in's one thread.
#pragma once

#include <cstdint>
#include <optional>

#include "os/shared_memory.h"

namespace zv::sim {

class RendererMappings {
 public:
  // Creates the status mapping (status 0, no cancel); false when it cannot be created.
  bool createStatus();
  // Creates the port mapping holding `port`; false when it cannot be created.
  bool createPort(uint16_t port);

  // Preconditions: `createStatus` succeeded.
  void setStatus(int16_t status);
  void raiseCancel();

 private:
  std::optional<os::SharedMemory> status_;
  std::optional<os::SharedMemory> port_;
};

}  // namespace zv::sim
