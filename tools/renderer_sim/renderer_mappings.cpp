/*
 * Creates the two mappings and writes their 16-bit words with atomic stores. A mapping must have
 * been created before anything is stored in it.
 */
#include "renderer_mappings.h"

#include <atomic>
#include <cassert>

#include "util/zv_constants.h"

namespace zv::sim {

namespace {

constexpr size_t statusMappingSize = 4;
constexpr size_t portMappingSize = 2;

// The mapping is page-aligned, so both fields are naturally aligned 16-bit words.
std::atomic_ref<int16_t> word(const os::SharedMemory& mapping, size_t offset) {
  return std::atomic_ref<int16_t>(*reinterpret_cast<int16_t*>(mapping.data() + offset));
}

}  // namespace

bool RendererMappings::createStatus() {
  status_ = os::SharedMemory::create(Zv::statusMappingName, statusMappingSize);
  return status_.has_value();
}

bool RendererMappings::createPort(uint16_t port) {
  port_ = os::SharedMemory::create(Zv::portMappingName, portMappingSize);
  if (!port_) return false;
  // The cast keeps the bits: 51000 (0xC738) is stored as -14536, and a reader that takes the word
  // as unsigned gets 51000 again.
  word(*port_, 0).store(static_cast<int16_t>(port));
  return true;
}

void RendererMappings::setStatus(int16_t status) {
  assert(status_);
  word(*status_, 0).store(status);
}

void RendererMappings::raiseCancel() {
  assert(status_);
  word(*status_, 2).store(1);
}

}  // namespace zv::sim
