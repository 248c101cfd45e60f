/*
 * Copies 16-bit values from the renderer's shared memory into the link record, opening the mapping
 * anew on each call so that a poll notices when the renderer appears or vanishes.
 */
#include "link/renderer_mappings.h"

#include <cstdint>
#include <cstring>

#include "os/console.h"
#include "os/shared_memory.h"
#include "link/renderer_link.h"
#include "util/zv_constants.h"

namespace Zv {
namespace {

constexpr size_t portMappingSize = 2;
constexpr size_t statusMappingSize = 4;
constexpr size_t cancelFlagOffset = 2;

// Copies bytes instead of casting the pointer, which avoids alignment and aliasing trouble; T must
// be trivially copyable.
template <typename T>
T readAt(const uint8_t* memory, size_t offset) {
  T value;
  std::memcpy(&value, memory + offset, sizeof value);
  return value;
}

}  // namespace

bool readPort(RendererLink& link) {
  const auto mapping = zv::os::SharedMemory::open(portMappingName, portMappingSize);
  if (!mapping) {
    zv::os::consoleOut("Port share mem error!");
    return false;
  }
  // 0xFFFF also counts as a successful read; attach() compares it with noRendererPort.
  link.port = readAt<uint16_t>(mapping->data(), 0);
  return true;
}

bool readStatus(RendererLink& link, bool clearCancel) {
  const auto mapping = zv::os::SharedMemory::open(statusMappingName, statusMappingSize);
  if (!mapping) {
    // isRendererReady ignores the return value, so a stale 1 here would look ready.
    link.status = 0;
    return false;
  }
  link.status = readAt<int16_t>(mapping->data(), 0);
  link.cancelFlag = readAt<int16_t>(mapping->data(), cancelFlagOffset);
  if (clearCancel) {
    const int16_t cleared = 0;
    std::memcpy(mapping->data() + cancelFlagOffset, &cleared, sizeof cleared);
  }
  return true;
}

bool statusMappingExists() { return zv::os::SharedMemory::open(statusMappingName, statusMappingSize).has_value(); }

}  // namespace Zv
