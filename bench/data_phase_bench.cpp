// The live data phase against the renderer stand-in (run in this process, over loopback TCP and
// shared memory): one mesh of 1,000,000 triangles (bulk throughput), and 10,000 meshes of 12
// triangles (five acknowledged round trips per mesh). Each beside a memcpy of the same bytes in
// the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "renderer_process.h"
#include "string_utils.h"
#include "sync_connector.h"
#include "sync_stream.h"
#include "wire_encoding.h"

namespace {

// The stand-in on a thread of its own, for the whole program.
class InProcessRenderer {
 public:
  InProcessRenderer() {
    setenv("ZV_SHM_PREFIX", ("zvbench" + std::to_string(getpid()) + "_").c_str(), 1);
    zv::sim::Behaviour behaviour;
    behaviour.brief = true;
    process_ = std::make_unique<zv::sim::RendererProcess>(behaviour, "", zv::sim::LaunchInfo{"bench.c4d", {}});
    thread_ = std::thread([this] { process_->run(stop_); });
    while (Zv::readRendererStatus(nullptr) != 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Zv::openRenderer(u"bench.c4d") != 0) std::abort();
  }
  ~InProcessRenderer() {
    stop_.request();
    thread_.join();
  }

 private:
  zv::sim::StopSignal stop_;
  std::unique_ptr<zv::sim::RendererProcess> process_;
  std::thread thread_;
};

InProcessRenderer& renderer() {
  static InProcessRenderer instance;
  return instance;
}

// `meshes` meshes of `triangles` unindexed triangles each, one instance each.
Zv::SyncConnector* makeScene(int meshes, uint32_t triangles) {
  Zv::SyncConnector* connector = Zv::createConnector();
  Zv::setSceneName(connector, u"bench.c4d");
  std::vector<float> positions(size_t{triangles} * 9, 1.0f), normals(positions.size(), 0.5f), uvs(size_t{triangles} * 6, 0.25f);
  for (int m = 0; m < meshes; ++m) {
    const std::u16string name = Zv::utf8ToWide("mesh" + std::to_string(m));
    Zv::beginObjectFlagged(connector, name.c_str(), Zv::identityMatrix.data(), name.c_str(), true);
    Zv::addMeshData(connector, u"M", triangles, positions.data(), normals.data(), uvs.data(), 4);
    Zv::finishObject(connector);
  }
  return connector;
}

size_t streamBytes(const Zv::SyncConnector* connector) {
  Zv::BufferSink sink;
  Zv::writeBundle(connector->engine, sink);
  return sink.bytes().size();
}

void runDataPhase(benchmark::State& state, int meshes, uint32_t triangles) {
  renderer();
  Zv::SyncConnector* connector = makeScene(meshes, triangles);
  const size_t bytes = streamBytes(connector);
  for (auto _ : state) {
    if (Zv::beginSync(connector) != 0 || !Zv::sendScene(connector)) state.SkipWithError("the sync failed");
    Zv::disconnect(connector);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  Zv::destroyConnector(connector);
}

void runMemcpy(benchmark::State& state, int meshes, uint32_t triangles) {
  Zv::SyncConnector* connector = makeScene(meshes, triangles);
  const size_t bytes = streamBytes(connector);
  Zv::destroyConnector(connector);
  std::vector<char> from(bytes, 'x'), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_DataPhaseOneLargeMesh(benchmark::State& state) { runDataPhase(state, 1, 1'000'000); }
void BM_MemcpyOneLargeMesh(benchmark::State& state) { runMemcpy(state, 1, 1'000'000); }
void BM_DataPhaseManySmallMeshes(benchmark::State& state) { runDataPhase(state, 10'000, 12); }
void BM_MemcpyManySmallMeshes(benchmark::State& state) { runMemcpy(state, 10'000, 12); }

BENCHMARK(BM_DataPhaseOneLargeMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyOneLargeMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DataPhaseManySmallMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyManySmallMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
