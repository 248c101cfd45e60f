// The entity manager's change scan before a batch (what the scene sync engine collects: dirty
// transforms, dirty geometries and the deleted paths) over 10,000 meshes of 12 triangles whose
// checksums are done, beside references measured in the same run:
//
//   scan/unchanged    nothing changed since the flags were cleared, so the scan finds nothing.
//                     Goal: under 1 ms per 1,000 meshes (the `per_1000_meshes` counter).
//   scan/allChanged   every mesh marked changed, so the scan hands out all 10,000.
//   loop/pointers     a plain loop over the 10,000 mesh pointers reading a field of each.
#include <benchmark/benchmark.h>

#include "entity_manager/entity_manager.h"
#include "mesh/mesh.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kMeshes = 10'000;
constexpr int kTriangles = 12;

std::shared_ptr<ms::Mesh> smallMesh(int number) {
  auto mesh = ms::Mesh::create();
  char path[32];
  std::snprintf(path, sizeof path, "/mesh%05d", number);
  mesh->path = path;
  for (int corner = 0; corner < 3 * kTriangles; ++corner) {
    mesh->points.push_back({static_cast<float>(number), static_cast<float>(corner), 0});
    mesh->indices.push_back(corner);
  }
  for (int triangle = 0; triangle < kTriangles; ++triangle) {
    mesh->counts.push_back(3);
    mesh->material_ids.push_back(0);
  }
  return mesh;
}

// The meshes tracked by a manager whose checksum jobs have finished and whose flags are clear.
struct TrackedMeshes {
  TrackedMeshes() {
    for (int i = 0; i < kMeshes; ++i) meshes.push_back(smallMesh(i));
    for (const auto& mesh : meshes) manager.add(mesh);
    manager.clearDirtyFlags();
  }
  // Adds every mesh again with nothing changed but the switch that makes it count as changed.
  void markAllChanged() {
    manager.setMarkAllChanged(true);
    for (const auto& mesh : meshes) manager.add(mesh);
    manager.waitAll();
  }
  std::vector<ms::EntityPtr> meshes;
  ms::EntityManager manager;
};

// Per 1,000 meshes: the time of one scan divided by 10.
void countPerThousandMeshes(benchmark::State& state) {
  state.counters["per_1000_meshes"] =
      benchmark::Counter(kMeshes / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One scan as the engine runs it before a batch; the number of entities it found.
std::size_t scan(ms::EntityManager& manager) {
  const auto transforms = manager.collectDirtyTransforms();
  const auto geometries = manager.collectDirtyGeometries();
  const auto& deleted = manager.collectDeleted();
  return transforms.size() + geometries.size() + deleted.size();
}

void BM_ScanUnchanged(benchmark::State& state) {
  TrackedMeshes tracked;
  for (auto _ : state)
    if (scan(tracked.manager) != 0) state.SkipWithError("the scan found a change");
  countPerThousandMeshes(state);
}
BENCHMARK(BM_ScanUnchanged)->Name("scan/unchanged")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ScanAllChanged(benchmark::State& state) {
  TrackedMeshes tracked;
  tracked.markAllChanged();
  for (auto _ : state)
    if (scan(tracked.manager) != kMeshes) state.SkipWithError("the scan missed a change");
  countPerThousandMeshes(state);
}
BENCHMARK(BM_ScanAllChanged)->Name("scan/allChanged")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LoopOverPointers(benchmark::State& state) {
  TrackedMeshes tracked;
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& mesh : tracked.meshes) sum += static_cast<const ms::Mesh&>(*mesh).order;
    benchmark::DoNotOptimize(sum);
  }
  countPerThousandMeshes(state);
}
BENCHMARK(BM_LoopOverPointers)->Name("loop/pointers")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
