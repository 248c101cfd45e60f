// The live sync over loopback TCP and shared memory, each case beside a reference measured in the
// same run:
//   - one mesh of 1,000,000 triangles, against a minimal peer that acknowledges without reading
//     (the plug-in's side alone) and against the renderer stand-in: throughput and its ratio to
//     a memcpy of the same bytes;
//   - one small mesh against the stand-in: milliseconds per whole sync;
//   - 10,000 small meshes (five acknowledged blocks each), against both peers: time per
//     acknowledgement and its ratio to a 1-byte loopback TCP ping-pong round trip.
// A sync here is beginSync, sendScene and disconnect, as the session runs it. The peers run on
// threads of this process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peers.h"
#include "renderer_link.h"
#include "renderer_process.h"
#include "string_utils.h"
#include "sync_connector.h"
#include "sync_stream.h"
#include "wire_encoding.h"

namespace {

using Clock = std::chrono::steady_clock;

void useOwnSharedMemoryNames() {
  static const bool done = [] {
    setenv("ZV_SHM_PREFIX", ("zvbench" + std::to_string(getpid()) + "_").c_str(), 1);
    return true;
  }();
  (void)done;
}

// The stand-in on a thread of its own, for the whole program.
class InProcessRenderer {
 public:
  InProcessRenderer() {
    useOwnSharedMemoryNames();
    zv::sim::Behaviour behaviour;
    behaviour.brief = true;
    process_ = std::make_unique<zv::sim::RendererProcess>(behaviour, "", zv::sim::LaunchInfo{"bench.c4d", {}});
    thread_ = std::thread([this] { process_->run(stop_); });
    while (Zv::readRendererStatus(nullptr) != 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Zv::openRenderer(u"bench.c4d") != 0) std::abort();
    port_ = Zv::rendererLink().port;
  }
  ~InProcessRenderer() {
    stop_.request();
    thread_.join();
  }
  uint16_t port() const { return port_; }

 private:
  zv::sim::StopSignal stop_;
  std::unique_ptr<zv::sim::RendererProcess> process_;
  std::thread thread_;
  uint16_t port_ = 0;
};

enum class Peer { Minimal, StandIn };

// Points the plug-in at `peer`, starting it at first use; it serves until the program ends.
void connectTo(Peer peer) {
  useOwnSharedMemoryNames();
  if (peer == Peer::StandIn) {
    static InProcessRenderer standIn;
    Zv::rendererLink().port = standIn.port();
  } else {
    static zv::bench::MinimalPeer minimal;
    Zv::rendererLink().port = minimal.port();
  }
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

// The bytes of the bundle's stream form: what a sync moves, counted without being kept.
size_t streamBytes(const Zv::SyncConnector* connector) {
  struct CountingSink final : Zv::ByteSink {
    void write(const void*, size_t size) override { bytes += size; }
    size_t bytes = 0;
  } sink;
  Zv::writeBundle(connector->engine, sink);
  return sink.bytes;
}

// The acknowledgements of one sync: materials, instances, five per used mesh, then the end's.
int acknowledgementsPerSync(const Zv::SyncConnector* connector, int meshes) {
  return 2 + 5 * meshes + (connector->sendWithPaths ? 2 : 1);
}

// What a run of syncs cost, for the counters.
struct SyncRun {
  double seconds = 0;
  int64_t syncs = 0;
  int acknowledgements = 0;  // per sync
  size_t bytes = 0;          // per sync
};

SyncRun runSyncs(benchmark::State& state, Peer peer, int meshes, uint32_t triangles) {
  connectTo(peer);
  Zv::SyncConnector* connector = makeScene(meshes, triangles);
  SyncRun run;
  run.bytes = streamBytes(connector);
  for (auto _ : state) {
    const auto start = Clock::now();
    const bool synced = Zv::beginSync(connector) == 0 && Zv::sendScene(connector);
    Zv::disconnect(connector);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!synced) state.SkipWithError("the sync failed");
    state.SetIterationTime(seconds);
    run.seconds += seconds;
    ++run.syncs;
  }
  run.acknowledgements = acknowledgementsPerSync(connector, meshes);
  Zv::destroyConnector(connector);
  state.SetBytesProcessed(static_cast<int64_t>(run.syncs * run.bytes));
  return run;
}

void reportThroughput(benchmark::State& state, const SyncRun& run) {
  const double bytesPerSecond = static_cast<double>(run.bytes) * run.syncs / run.seconds;
  state.counters["ratio_to_memcpy"] = bytesPerSecond / zv::bench::memcpyBytesPerSecond(run.bytes);
}

void reportAcknowledgements(benchmark::State& state, const SyncRun& run) {
  const double perAck = run.seconds / (static_cast<double>(run.syncs) * run.acknowledgements);
  state.counters["us_per_ack"] = perAck * 1e6;
  state.counters["ratio_to_ping_pong"] = perAck / zv::bench::loopbackRoundTripSeconds();
}

constexpr uint32_t largeMesh = 1'000'000;
constexpr uint32_t smallMesh = 12;
constexpr int manyMeshes = 10'000;

void BM_OneLargeMesh(benchmark::State& state, Peer peer) {
  reportThroughput(state, runSyncs(state, peer, 1, largeMesh));
}

void BM_OneSmallMesh(benchmark::State& state, Peer peer) {
  reportAcknowledgements(state, runSyncs(state, peer, 1, smallMesh));
}

void BM_ManySmallMeshes(benchmark::State& state, Peer peer) {
  reportAcknowledgements(state, runSyncs(state, peer, manyMeshes, smallMesh));
}

// The references on their own, for the table.
void BM_MemcpyOneLargeMesh(benchmark::State& state) {
  Zv::SyncConnector* connector = makeScene(1, largeMesh);
  const size_t bytes = streamBytes(connector);
  Zv::destroyConnector(connector);
  std::vector<char> from(bytes, 'x'), to(bytes, 'y');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_LoopbackPingPong(benchmark::State& state) {
  zv::bench::EchoPair pair;
  for (auto _ : state) pair.roundTrip();
}

BENCHMARK_CAPTURE(BM_OneLargeMesh, minimal_peer, Peer::Minimal)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_OneLargeMesh, stand_in, Peer::StandIn)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MemcpyOneLargeMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OneSmallMesh, stand_in, Peer::StandIn)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ManySmallMeshes, minimal_peer, Peer::Minimal)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ManySmallMeshes, stand_in, Peer::StandIn)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoopbackPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
