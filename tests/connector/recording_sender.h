// A data phase that records what the engine's bundle held when it was sent, then ends as told.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "engine/bundle_sender.h"
#include "engine/zv_sync.h"

namespace zv::test {

struct SentInstance {
  std::u16string name;
  std::u16string mesh;
  std::u16string material;
  Zv::Matrix4 matrix{};
};

struct SentBundle {
  bool withPaths = false;
  std::vector<SentInstance> instances;
  std::vector<std::u16string> materials;
  std::vector<std::u16string> meshes;
  std::vector<std::vector<float>> positions;  // per mesh, in `meshes` order
};

class RecordingSender final : public Zv::BundleSender {
 public:
  bool sendData(const Zv::ZvSync& engine, bool withPaths) override {
    // The bundle's names, matrices and positions are copied, so a record stays as it was sent even
    // when the engine changes or empties its bundle later.
    SentBundle sent;
    sent.withPaths = withPaths;
    const auto& bundle = engine.bundle();
    for (const auto& instance : bundle.instances) {
      // Each instance must have its mesh and material set, as both are dereferenced here.
      sent.instances.push_back({instance->name, instance->mesh->name, instance->material->name(), instance->matrix});
    }
    for (const auto& [name, material] : bundle.materials) sent.materials.push_back(name);
    for (const auto& [name, mesh] : bundle.meshes) {
      sent.meshes.push_back(name);
      sent.positions.push_back(mesh->positions);
    }
    // Recorded before the outcome is acted on, so a send that fails or throws still counts in
    // sends.
    sends.push_back(std::move(sent));
    if (outcome == Outcome::Throw) throw std::bad_alloc();
    return outcome == Outcome::Succeed;
  }

  enum class Outcome { Succeed, Fail, Throw };
  // Set before a send; it stays in force for later sends until changed.
  Outcome outcome = Outcome::Succeed;
  std::vector<SentBundle> sends;
};

}  // namespace zv::test
