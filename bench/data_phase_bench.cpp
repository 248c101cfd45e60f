// The live sync over loopback TCP and shared memory, each case beside a reference measured in the
// same run:
//   - one mesh of 1,000,000 triangles, against a minimal peer that acknowledges without reading
//     (the plug-in's side alone) and against the renderer stand-in: throughput and its ratio to
//     a memcpy of the same bytes;
//   - one small mesh, against the stand-in and against a minimal peer with Nagle's delay on (no
//     stall on the plug-in's delayed ACK at the end): milliseconds per whole sync;
//   - 10,000 small meshes (five acknowledged blocks each), against both peers: time per
//     acknowledgement and its ratio to a 1-byte loopback TCP ping-pong round trip.
// A sync here is beginSync, sendScene and disconnect, as the session runs it. The peers run on
// threads of this process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peers.h"
#include "link/renderer_link.h"
#include "renderer_process.h"
#include "util/string_utils.h"
#include "sync_connector.h"
#include "engine/sync_stream.h"
#include "engine/wire_encoding.h"

namespace {

using Clock = std::chrono::steady_clock;

void useOwnSharedMemoryNames() {
  [[maybe_unused]] static const bool done = [] {
    return setenv("ZV_SHM_PREFIX", ("zvbench" + std::to_string(getpid()) + "_").c_str(), 1) == 0;
  }();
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

enum class Peer { Minimal, MinimalWithNagle, StandIn };

// Points the plug-in at `peer`, starting it at first use; it serves until the program ends.
void connectTo(Peer peer) {
  useOwnSharedMemoryNames();
  if (peer == Peer::StandIn) {
    static InProcessRenderer standIn;
    Zv::rendererLink().port = standIn.port();
  } else if (peer == Peer::Minimal) {
    static zv::bench::MinimalPeer minimal(zv::bench::MinimalPeer::Nagle::Off);
    Zv::rendererLink().port = minimal.port();
  } else {
    static zv::bench::MinimalPeer minimal(zv::bench::MinimalPeer::Nagle::On);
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

// What a run of syncs cost, and what its reference cost when run just before and just after each
// sync, so that both see the same load on the machine.
struct SyncRun {
  double seconds = 0;
  double referenceSeconds = 0;  // both runs of each sync
  int64_t syncs = 0;
};

bool sync(Zv::SyncConnector* connector) {
  const bool synced = Zv::beginSync(connector) == 0 && Zv::sendScene(connector);
  Zv::disconnect(connector);
  return synced;
}

// The first sync of a scene is not timed: the reference copies between buffers already in use,
// and so do the timed syncs.
template <typename Reference>
SyncRun runSyncs(benchmark::State& state, Peer peer, Zv::SyncConnector* connector, Reference&& reference) {
  connectTo(peer);
  if (!sync(connector)) state.SkipWithError("the sync failed");
  SyncRun run;
  for (auto _ : state) {
    run.referenceSeconds += reference();
    const auto start = Clock::now();
    const bool synced = sync(connector);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.referenceSeconds += reference();
    if (!synced) state.SkipWithError("the sync failed");
    state.SetIterationTime(seconds);
    run.seconds += seconds;
    ++run.syncs;
  }
  return run;
}

// Throughput beside a memcpy of the same bytes, once before and once after each sync.
void measureThroughput(benchmark::State& state, Peer peer, int meshes, uint32_t triangles) {
  Zv::SyncConnector* connector = makeScene(meshes, triangles);
  const size_t bytes = streamBytes(connector);
  zv::bench::MemcpyReference copy(bytes);
  const SyncRun run = runSyncs(state, peer, connector, [&] { return copy.time(); });
  Zv::destroyConnector(connector);
  state.SetBytesProcessed(static_cast<int64_t>(run.syncs * bytes));
  state.counters["ratio_to_memcpy"] = run.referenceSeconds / 2 / run.seconds;
}

// Time per acknowledgement beside 1-byte round trips: as many as the sync has acknowledgements,
// half before and half after it.
void measureAcknowledgements(benchmark::State& state, Peer peer, int meshes, uint32_t triangles) {
  Zv::SyncConnector* connector = makeScene(meshes, triangles);
  const int acknowledgements = acknowledgementsPerSync(connector, meshes);
  const int roundTrips = (acknowledgements + 1) / 2;  // each time the reference runs
  zv::bench::EchoPair echo;
  const SyncRun run = runSyncs(state, peer, connector, [&] { return echo.time(roundTrips); });
  Zv::destroyConnector(connector);
  const double syncs = static_cast<double>(run.syncs);
  const double perAck = run.seconds / (syncs * acknowledgements);
  const double perRoundTrip = run.referenceSeconds / (syncs * 2 * roundTrips);
  state.counters["us_per_ack"] = perAck * 1e6;
  state.counters["ratio_to_ping_pong"] = perAck / perRoundTrip;
}

constexpr uint32_t largeMesh = 1'000'000;
constexpr uint32_t smallMesh = 12;
constexpr int manyMeshes = 10'000;

void BM_OneLargeMesh(benchmark::State& state, Peer peer) { measureThroughput(state, peer, 1, largeMesh); }
void BM_OneSmallMesh(benchmark::State& state, Peer peer) { measureAcknowledgements(state, peer, 1, smallMesh); }
void BM_ManySmallMeshes(benchmark::State& state, Peer peer) {
  measureAcknowledgements(state, peer, manyMeshes, smallMesh);
}

// The references on their own, for the table.
void BM_MemcpyOneLargeMesh(benchmark::State& state) {
  Zv::SyncConnector* connector = makeScene(1, largeMesh);
  const size_t bytes = streamBytes(connector);
  Zv::destroyConnector(connector);
  zv::bench::MemcpyReference copy(bytes);
  for (auto _ : state) state.SetIterationTime(copy.time());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_LoopbackPingPong(benchmark::State& state) {
  zv::bench::EchoPair pair;
  for (auto _ : state) pair.roundTrip();
}

BENCHMARK_CAPTURE(BM_OneLargeMesh, minimal_peer, Peer::Minimal)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_OneLargeMesh, stand_in, Peer::StandIn)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MemcpyOneLargeMesh)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_OneSmallMesh, stand_in, Peer::StandIn)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_OneSmallMesh, nagle_peer, Peer::MinimalWithNagle)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ManySmallMeshes, minimal_peer, Peer::Minimal)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ManySmallMeshes, stand_in, Peer::StandIn)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoopbackPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
