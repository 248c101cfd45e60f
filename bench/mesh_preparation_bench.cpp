// Mesh preparation through the flat connector API: one object of 1,000,000 unindexed triangles
// (9 position, 9 normal and 6 UV floats each, coordinate order ZXY) begun, added and finished
// into a fresh connector's bundle. Beside it, a memcpy of the same bytes (the three float arrays
// plus the 3 indices per triangle the bundle ends with) into buffers of the same sizes.
//
// The preparation benchmark reports "ratio_to_memcpy": its time over that of the memcpy, run
// once beside each preparation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "sync_connector.h"

namespace {

constexpr uint32_t triangleCount = 1'000'000;

struct SourceArrays {
  SourceArrays() {
    std::mt19937 random(42);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (float& f : positions) f = value(random);
    for (float& f : normals) f = value(random);
    for (float& f : uvs) f = value(random);
  }
  size_t bytes() const {
    return (positions.size() + normals.size() + uvs.size()) * sizeof(float) + indices.size() * sizeof(int32_t);
  }
  std::vector<float> positions = std::vector<float>(size_t{9} * triangleCount);
  std::vector<float> normals = std::vector<float>(size_t{9} * triangleCount);
  std::vector<float> uvs = std::vector<float>(size_t{6} * triangleCount);
  std::vector<int32_t> indices = std::vector<int32_t>(size_t{3} * triangleCount);
};

const SourceArrays& source() {
  static const SourceArrays arrays;
  return arrays;
}

// One memcpy of each source array into a new, untouched buffer of its size, as the bundle's arrays
// are new: the pages are mapped on first write, in both. Returns the seconds taken; the buffers
// are freed outside the timed region.
double copyIntoNewBuffers(const SourceArrays& from) {
  const auto start = std::chrono::steady_clock::now();
  auto positions = std::make_unique_for_overwrite<float[]>(from.positions.size());
  auto normals = std::make_unique_for_overwrite<float[]>(from.normals.size());
  auto uvs = std::make_unique_for_overwrite<float[]>(from.uvs.size());
  auto indices = std::make_unique_for_overwrite<int32_t[]>(from.indices.size());
  std::memcpy(positions.get(), from.positions.data(), from.positions.size() * sizeof(float));
  std::memcpy(normals.get(), from.normals.data(), from.normals.size() * sizeof(float));
  std::memcpy(uvs.get(), from.uvs.data(), from.uvs.size() * sizeof(float));
  std::memcpy(indices.get(), from.indices.data(), from.indices.size() * sizeof(int32_t));
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MemcpyMeshArrays(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(copyIntoNewBuffers(source()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source().bytes()));
}

// Times only begin, add and finish; creating and destroying the connector stay outside. Each
// iteration also copies the same arrays (untimed here) so that the ratio compares runs under the
// same load.
void BM_PrepareMesh(benchmark::State& state) {
  const SourceArrays& from = source();
  double prepared = 0;
  double copied = 0;
  for (auto _ : state) {
    Zv::SyncConnector* connector = Zv::createConnector();
    const auto start = std::chrono::steady_clock::now();
    Zv::beginObjectFlagged(connector, u"mesh", Zv::identityMatrix.data(), u"mesh", true);
    Zv::addMeshData(connector, u"M", triangleCount, from.positions.data(), from.normals.data(), from.uvs.data(), 4);
    Zv::finishObject(connector);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    prepared += seconds;
    Zv::destroyConnector(connector);
    copied += copyIntoNewBuffers(from);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * from.bytes()));
  state.counters["memcpy_ms"] = copied / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio_to_memcpy"] = prepared / copied;
}

}  // namespace

BENCHMARK(BM_MemcpyMeshArrays)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PrepareMesh)->Unit(benchmark::kMillisecond)->UseManualTime();
