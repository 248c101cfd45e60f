// A sync in mode 1 (the scene protocol) beside a sync in mode 0 (the raw channel) of the same
// document, in the same run. Each iteration syncs the document once in each mode, the two in
// alternating order so that both see the same load on the machine, and times each side as the
// plug-in does the work:
//
//   fill   per object, as the document conversion calls the connector: removeObject, then
//          beginObjectFlagged, one addMeshData of a triangle soup with normals and UVs, and
//          finishObject. Mode 1 builds an ms::Mesh per object and hands it to the entity
//          manager, whose geometry checksums then run in the background; mode 0 copies the soup
//          into the raw bundle.
//   send   mode 1: sendScene, which is ZvSceneSync::syncRaw (waits for the checksums, collects the
//          changes and posts one batch over loopback HTTP to a server that drops the bodies);
//          mode 0: beginSync, sendScene and disconnect against a peer that acknowledges every
//          block without reading the bulk object.
//
// Mode 1 does not refine the meshes on the plug-in's side: the refinement flags travel to the
// renderer in each mesh's settings block, so the time above holds no refinement. Because every
// object is removed before it is built again, every mesh goes out whole on every sync, in both
// modes.
//
// Two documents of 1,000,000 triangles: one object (the most a single mesh costs, its checksum on
// one task) and 1,000 objects of 1,000 triangles (the cost per object: records, requests and
// acknowledgements, checksums spread over the cores). The manual time is mode 1's whole sync;
// `ratio_to_mode0` divides it by mode 0's (goal: at most 2), and the other counters give each
// side's fill and send in milliseconds, and `mode1_body_MiB` the request bodies of one mode-1 sync.
//
// Then documents of one small source mesh and 1,000, 10,000 or 30,000 instances of it, renamed on
// every sync as the document conversion renames them: the last sync's instance names are removed,
// the source is removed and built again, and each instance is removed under its new name and
// added. In mode 1 every sync erases and adds every instance path and deletes the old ones; the
// cost of an instance must not grow with their number (goal: `mode1_us_per_instance` at 30,000
// within 1.5x of that at 1,000, and the whole sync within 2x of mode 0's).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "link/renderer_link.h"
#include "loopback_peers.h"
#include "scene_server_sink.h"
#include "sync_connector.h"
#include "transport/scene_sync_sender.h"
#include "util/string_utils.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

// Triangles along a strip, each corner its own vertex, as the document conversion hands them over.
struct Soup {
  explicit Soup(uint32_t triangles) : triangles(triangles) {
    const size_t corners = size_t{triangles} * 3;
    positions.reserve(corners * 3);
    for (size_t i = 0; i < corners; ++i) {
      const auto x = static_cast<float>(i / 3) * 0.01f;
      positions.insert(positions.end(), {x + static_cast<float>(i % 3 == 1), static_cast<float>(i % 3 == 2), 0.5f * x});
    }
    normals.resize(corners * 3, 0.0f);
    for (size_t i = 0; i < corners; ++i) normals[i * 3 + 2] = 1.0f;
    uvs.resize(corners * 2);
    for (size_t i = 0; i < uvs.size(); ++i) uvs[i] = positions[i / 2 * 3 + i % 2];
  }
  uint32_t triangles;
  std::vector<float> positions, normals, uvs;
};

struct Document {
  Document(int objects, uint32_t trianglesPerObject) : soup(trianglesPerObject) {
    for (int i = 0; i < objects; ++i) names.push_back(Zv::utf8ToWide("object" + std::to_string(i)));
  }
  Soup soup;
  std::vector<std::u16string> names;
};

// One source mesh and its instances, each placed apart, under names new on every sync.
class RenamedInstances {
 public:
  explicit RenamedInstances(int count) : soup_(12), names_(static_cast<size_t>(count)) {}

  void fill(Zv::SyncConnector* connector) {
    for (const std::u16string& name : names_) Zv::removeObject(connector, name.c_str());
    Zv::removeObject(connector, kSource);
    Zv::beginObjectFlagged(connector, kSource, Zv::identityMatrix.data(), kSource, true);
    Zv::addMeshData(connector, u"M", soup_.triangles, soup_.positions.data(), soup_.normals.data(), soup_.uvs.data(), 4);
    Zv::finishObject(connector);
    const std::string prefix = "instance" + std::to_string(++sync_) + "_";
    for (size_t i = 0; i < names_.size(); ++i) {
      names_[i] = Zv::utf8ToWide(prefix + std::to_string(i));
      Zv::Matrix4 matrix = Zv::identityMatrix;
      matrix[12] = static_cast<float>(i % 100);
      matrix[14] = static_cast<float>(i / 100);
      Zv::removeObject(connector, names_[i].c_str());
      Zv::addInstance(connector, kSource, names_[i].c_str(), matrix.data(), names_[i].c_str(), true);
    }
  }

 private:
  static constexpr const char16_t* kSource = u"source";
  Soup soup_;
  std::vector<std::u16string> names_;  // of the last sync
  int sync_ = 0;
};

void fill(Zv::SyncConnector* connector, const Document& document) {
  const Soup& soup = document.soup;
  for (const std::u16string& name : document.names) {
    Zv::removeObject(connector, name.c_str());
    Zv::beginObjectFlagged(connector, name.c_str(), Zv::identityMatrix.data(), name.c_str(), true);
    Zv::addMeshData(connector, u"M", soup.triangles, soup.positions.data(), soup.normals.data(), soup.uvs.data(), 4);
    Zv::finishObject(connector);
  }
}

bool send(Zv::SyncConnector* connector) {
  if (connector->mode == Zv::sceneSyncMode) return Zv::sendScene(connector);
  const bool sent = Zv::beginSync(connector) == 0 && Zv::sendScene(connector);
  Zv::disconnect(connector);
  return sent;
}

// The peers of both modes, on threads of this process for the whole program.
struct Peers {
  Peers() {
    setenv("ZV_SHM_PREFIX", ("zvbench" + std::to_string(getpid()) + "_").c_str(), 1);
    spdlog::set_level(spdlog::level::warn);  // a line per sync would crowd the table
    Zv::rendererLink().port = rawPeer.port();
    ms::sceneSyncSender().serverSettings.port = sceneServer.port();
  }
  zv::bench::MinimalPeer rawPeer{zv::bench::MinimalPeer::Nagle::Off};
  zv::bench::SceneServerSink sceneServer;
};

Peers& peers() {
  static Peers instance;
  return instance;
}

// One mode's connector and the times of its syncs.
struct Side {
  explicit Side(int32_t mode) : connector(std::make_unique<Zv::SyncConnector>(mode)) {
    Zv::setSceneName(connector.get(), u"bench.c4d");
  }
  // False when the send failed. `fill(connector)` builds the document in the connector.
  template <class Fill>
  bool sync(Fill fill, bool timed) {
    const auto start = Clock::now();
    fill(connector.get());
    const auto filled = Clock::now();
    const bool sent = send(connector.get());
    if (timed) {
      fillSeconds += secondsBetween(start, filled);
      sendSeconds += secondsBetween(filled, Clock::now());
    }
    return sent;
  }
  double seconds() const { return fillSeconds + sendSeconds; }

  std::unique_ptr<Zv::SyncConnector> connector;
  double fillSeconds = 0;
  double sendSeconds = 0;
};

// Syncs in both modes, alternating which goes first, with `sceneFill` and `rawFill` building the
// document in each side's connector; the manual time is mode 1's. Leaves the counters of both.
template <class Fill>
void syncBesideEachOther(benchmark::State& state, Fill sceneFill, Fill rawFill) {
  const zv::bench::SceneServerSink& sceneServer = peers().sceneServer;
  Side scene(Zv::sceneSyncMode), raw(Zv::rawSyncMode);
  // The first syncs are not timed: they create the records and buffers that later ones reuse.
  if (!scene.sync(sceneFill, false) || !raw.sync(rawFill, false)) state.SkipWithError("the first sync failed");
  const uint64_t bodyBytesBefore = sceneServer.bodyBytes();
  bool sceneFirst = true;
  for (auto _ : state) {
    const double before = scene.seconds();
    const bool synced = sceneFirst ? scene.sync(sceneFill, true) && raw.sync(rawFill, true)
                                   : raw.sync(rawFill, true) && scene.sync(sceneFill, true);
    if (!synced) state.SkipWithError("a sync failed");
    state.SetIterationTime(scene.seconds() - before);
    sceneFirst = !sceneFirst;
  }
  const auto perSync = [&](double seconds) { return seconds * 1e3 / static_cast<double>(state.iterations()); };
  state.counters["ratio_to_mode0"] = scene.seconds() / raw.seconds();
  state.counters["mode1_fill_ms"] = perSync(scene.fillSeconds);
  state.counters["mode1_send_ms"] = perSync(scene.sendSeconds);
  state.counters["mode0_fill_ms"] = perSync(raw.fillSeconds);
  state.counters["mode0_send_ms"] = perSync(raw.sendSeconds);
  state.counters["mode1_body_MiB"] =
      static_cast<double>(sceneServer.bodyBytes() - bodyBytesBefore) / (1 << 20) / static_cast<double>(state.iterations());
}

void BM_SceneSyncBesideRawSync(benchmark::State& state) {
  const Document document(static_cast<int>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  const auto fillDocument = [&document](Zv::SyncConnector* connector) { fill(connector, document); };
  syncBesideEachOther(state, fillDocument, fillDocument);
}
BENCHMARK(BM_SceneSyncBesideRawSync)
    ->ArgNames({"objects", "triangles"})
    ->Args({1, 1'000'000})
    ->Args({1'000, 1'000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_RenamedInstancesSceneSyncBesideRawSync(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  RenamedInstances sceneDocument(count), rawDocument(count);  // each side renames its own
  const std::function<void(Zv::SyncConnector*)> sceneFill = [&](Zv::SyncConnector* c) { sceneDocument.fill(c); };
  const std::function<void(Zv::SyncConnector*)> rawFill = [&](Zv::SyncConnector* c) { rawDocument.fill(c); };
  syncBesideEachOther(state, sceneFill, rawFill);
  const double syncMs = state.counters["mode1_fill_ms"].value + state.counters["mode1_send_ms"].value;
  state.counters["mode1_us_per_instance"] = syncMs * 1e3 / count;
}
BENCHMARK(BM_RenamedInstancesSceneSyncBesideRawSync)
    ->ArgNames({"instances"})
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
