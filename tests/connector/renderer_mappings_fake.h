// The renderer's status and port mappings, created by a test as the renderer creates them. Use
// inside a zv::test::ScopedShmPrefix so parallel tests never share them.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "os/shared_memory.h"
#include "util/zv_constants.h"

namespace zv::test {

class RendererMappingsFake {
 public:
  // Creates the status mapping on first use, then writes into it.
  void publishStatus(int16_t status, int16_t cancelFlag = 0) {
    if (!status_) status_ = create(Zv::statusMappingName, 4);
    std::memcpy(status_->data(), &status, 2);
    std::memcpy(status_->data() + 2, &cancelFlag, 2);
  }

  void publishPort(uint16_t port) {
    if (!port_) port_ = create(Zv::portMappingName, 2);
    std::memcpy(port_->data(), &port, 2);
  }

  // The renderer ends: the mapping's name goes away.
  void removeStatus() { status_.reset(); }

  int16_t cancelFlagInMapping() const {
    int16_t value = 0;
    std::memcpy(&value, status_.value().data() + 2, 2);
    return value;
  }

 private:
  static std::optional<zv::os::SharedMemory> create(std::string_view name, size_t size) {
    auto mapping = zv::os::SharedMemory::create(name, size);
    if (!mapping) throw std::runtime_error("cannot create a renderer mapping");
    return mapping;
  }

  std::optional<zv::os::SharedMemory> status_;
  std::optional<zv::os::SharedMemory> port_;
};

}  // namespace zv::test
