// World-space transforms of positions and normals against copies of the same bytes: a memcpy
// into a reused buffer and a copy into a new vector.
//
// Each run reads 3n floats and writes 3n floats, n from 10^3 to 10^7 vectors; the bytes
// reported per second count the input once, as for the memcpy. Times are wall-clock: the
// transforms run on the parallel runtime's worker threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/zv_model_utils.h"

namespace {

std::vector<float> randomVectors(size_t vectorCount) {
  std::mt19937 random(42);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  std::vector<float> floats(3 * vectorCount);
  for (float& f : floats) f = value(random);
  return floats;
}

// A rotation with scale and translation: every product of the transform is non-trivial.
const Zv::Matrix4 matrix = {0.0f, 1.5f, 0.0f, 0.0f, -1.5f, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, 2.0f, 0.0f, 10.0f, 20.0f, 30.0f, 1.0f};

void setThroughput(benchmark::State& state, size_t floatCount) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * floatCount * sizeof(float)));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * floatCount / 3));
}

void calcWorldVertex(benchmark::State& state) {
  const std::vector<float> input = randomVectors(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<float> result = Zv::ZvModelUtils::calcWorldVertex(input, matrix);
    benchmark::DoNotOptimize(result.data());
  }
  setThroughput(state, input.size());
}

void calcWorldNormal(benchmark::State& state) {
  const std::vector<float> input = randomVectors(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<float> result = Zv::ZvModelUtils::calcWorldNormal(input, matrix);
    benchmark::DoNotOptimize(result.data());
  }
  setThroughput(state, input.size());
}

void memcpyReference(benchmark::State& state) {
  const std::vector<float> input = randomVectors(static_cast<size_t>(state.range(0)));
  std::vector<float> output(input.size());
  for (auto _ : state) {
    std::memcpy(output.data(), input.data(), input.size() * sizeof(float));
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  setThroughput(state, input.size());
}

// The same bytes copied into a new vector: the transforms also return a fresh array, and above
// the allocator's mapping threshold its pages are touched for the first time on every call.
void newVectorReference(benchmark::State& state) {
  const std::vector<float> input = randomVectors(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<float> output(input.begin(), input.end());
    benchmark::DoNotOptimize(output.data());
  }
  setThroughput(state, input.size());
}

}  // namespace

BENCHMARK(newVectorReference)->RangeMultiplier(10)->Range(1000, 10000000)->UseRealTime();
BENCHMARK(memcpyReference)->RangeMultiplier(10)->Range(1000, 10000000)->UseRealTime();
BENCHMARK(calcWorldVertex)->RangeMultiplier(10)->Range(1000, 10000000)->UseRealTime();
BENCHMARK(calcWorldNormal)->RangeMultiplier(10)->Range(1000, 10000000)->UseRealTime();
