// Preparing a sync cycle when many instances carry sheared matrices: each gets a world-space copy
// of its mesh for the duration of the data phase. Reports the time of a whole cycle (with a data
// phase that sends nothing) and the mesh bytes the bundle holds at its peak, during the send.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/bundle_sender.h"
#include "util/string_utils.h"
#include "engine/zv_sync.h"

namespace {

// Measures the bundle at the moment it would be sent.
class MeasuringSender final : public Zv::BundleSender {
 public:
  bool sendData(const Zv::ZvSync& engine, bool) override {
    size_t bytes = 0;
    for (const auto& [name, mesh] : engine.bundle().meshes) {
      bytes += (mesh->positions.size() + mesh->normals.size() + mesh->uvs.size() + mesh->indices.size()) * 4;
    }
    peakMeshBytes = bytes;
    return true;
  }
  size_t peakMeshBytes = 0;
};

const Zv::Matrix4 sheared = {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void BM_SyncCycleWithShearedInstances(benchmark::State& state) {
  const auto triangles = static_cast<size_t>(state.range(0));
  const auto instances = static_cast<int>(state.range(1));
  Zv::ZvSync engine;
  MeasuringSender sender;
  engine.setSender(&sender);
  const size_t vertices = triangles * 3;
  std::vector<int32_t> indices(vertices);
  for (size_t i = 0; i < vertices; ++i) indices[i] = static_cast<int32_t>(i);
  engine.addMaterial(u"M", u"<Material/>");
  engine.bundle().addMesh(u"mesh", std::vector<float>(vertices * 3, 1.0f), std::vector<float>(vertices * 3, 0.5f),
                          std::vector<float>(vertices * 2, 0.0f), {}, std::move(indices));
  for (int i = 0; i < instances; ++i) engine.bundle().addInstance(u"mesh", u"M", sheared, Zv::utf8ToWide(std::to_string(i)));

  for (auto _ : state) engine.syncRaw(false);

  state.counters["peak_mesh_MiB"] = static_cast<double>(sender.peakMeshBytes) / (1 << 20);
  state.counters["per_instance_MiB"] = static_cast<double>(sender.peakMeshBytes) / (1 << 20) / (instances + 1);
}
BENCHMARK(BM_SyncCycleWithShearedInstances)
    ->ArgsProduct({{100'000}, {1, 10, 50}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
