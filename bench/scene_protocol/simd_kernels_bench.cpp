// Every vector kernel at each body (forced level: Scalar, Sse4, Avx, Avx512Skx) and at four
// working-set sizes, in bytes per second; beside them, the bandwidth references of this machine
// measured in the same run: a single-thread streaming read and a memcpy of 256 MiB.
//
// Bytes per element count what a kernel reads plus what it writes (an in-place scale of one
// float: 8 bytes); the working set is the sum of the arrays a call touches. The mesh kernels run
// on a grid of about a million triangles, in grid order and shuffled (triangles in random order,
// points renumbered at random), and report triangles per second as items.
//
// Names read kernel/body/size, e.g. lerpFloats/Avx512Skx/L1. Levels this processor lacks are
// reported as skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "simd/kernels.h"
#include "simd/level.h"

namespace {

using namespace mu;
using mu::simd::Level;

struct Body {
  const char* name;
  Level level;
};
const Body bodies[] = {{"Scalar", Level::Sse2}, {"Sse4", Level::Sse4}, {"Avx", Level::Avx}, {"Avx512Skx", Level::Avx512Skx}};

struct WorkingSet {
  const char* name;
  size_t bytes;
};
const WorkingSet workingSets[] = {{"L1", 16 << 10}, {"L2", 256 << 10}, {"L3", 4 << 20}, {"DRAM", 256 << 20}};

// `count` floats in [-10, 10].
std::vector<float> randomFloats(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-10.0f, 10.0f);
  std::vector<float> floats(count);
  for (float& f : floats) f = value(random);
  return floats;
}

// Three arrays of the kernel's elements; a kernel uses the ones it needs.
struct Arrays {
  explicit Arrays(size_t floats) : a(randomFloats(floats, 1)), b(a), out(floats) {}
  std::vector<float> a, b, out;
};

template <class T>
T* as(std::vector<float>& v) {
  return reinterpret_cast<T*>(v.data());
}

const float matrix[16] = {0.0f, 1.5f, 0.25f, 0.0f, -1.5f, 0.0f, 0.5f, 0.0f,
                          0.125f, 0.75f, 2.0f, 0.0f, 10.0f, 20.0f, 30.0f, 1.0f};

struct Kernel {
  const char* name;
  size_t floatsPerElement;  // in each array
  size_t bytesPerElement;   // read + written by one call
  std::function<void(Arrays&, int32_t)> run;
};

const Kernel kernels[] = {
    {"sumWords", 1, 4,
     [](Arrays& x, int32_t n) { benchmark::DoNotOptimize(simd::sumWords(as<uint32_t>(x.a), n)); }},
    {"scaleFloats", 1, 8, [](Arrays& x, int32_t n) { simd::scaleFloats(x.a.data(), 1.0f, n); }},
    {"negateX3", 3, 24, [](Arrays& x, int32_t n) { simd::negateX3(as<float3>(x.a), n); }},
    {"negateX4", 4, 32, [](Arrays& x, int32_t n) { simd::negateX4(as<float4>(x.a), n); }},
    {"nearEqualFloats", 1, 8,
     [](Arrays& x, int32_t n) { benchmark::DoNotOptimize(simd::nearEqualFloats(x.a.data(), x.b.data(), n, 0.001f)); }},
    {"minMaxFloat3", 3, 12,
     [](Arrays& x, int32_t n) {
       float3 low, high;
       simd::minMaxFloat3(as<float3>(x.a), n, &low, &high);
       benchmark::DoNotOptimize(low);
       benchmark::DoNotOptimize(high);
     }},
    {"lerpFloats", 1, 12,
     [](Arrays& x, int32_t n) { simd::lerpFloats(x.out.data(), x.a.data(), x.b.data(), n, 0.25f); }},
    {"lerpNormalize3", 3, 36,
     [](Arrays& x, int32_t n) { simd::lerpNormalize3(as<float3>(x.out), as<float3>(x.a), as<float3>(x.b), n, 0.25f); }},
    {"lerpTangents4", 4, 48,
     [](Arrays& x, int32_t n) { simd::lerpTangents4(as<float4>(x.out), as<float4>(x.a), as<float4>(x.b), n, 0.25f); }},
    {"normalize3", 3, 24,
     [](Arrays& x, int32_t n) { simd::normalize3(as<float3>(x.a), n); }},  // unit vectors stay unit
    {"transformPoints3", 3, 24,
     [](Arrays& x, int32_t n) { simd::transformPoints3(matrix, as<float3>(x.a), as<float3>(x.out), n); }},
    {"transformVectors3", 3, 24,
     [](Arrays& x, int32_t n) { simd::transformVectors3(matrix, as<float3>(x.a), as<float3>(x.out), n); }},
};

bool force(benchmark::State& state, Level level) {
  if (simd::forceLevelForTesting(level) == level) return true;
  state.SkipWithError("processor lacks the level");
  return false;
}

void runKernel(benchmark::State& state, const Kernel& kernel, Level level, size_t workingSet) {
  if (!force(state, level)) return;
  const size_t n = workingSet / kernel.bytesPerElement;
  Arrays arrays(n * kernel.floatsPerElement);
  for (auto _ : state) {
    kernel.run(arrays, static_cast<int32_t>(n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * kernel.bytesPerElement));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// ---- the mesh kernels on a grid of about a million triangles ----

struct Grid {
  std::vector<float3> points, normals;
  std::vector<float2> uv;
  std::vector<int32_t> indices;
};

Grid makeGrid(bool shuffled) {
  constexpr int32_t side = 708;  // 2 * 707^2 = 999,698 triangles
  std::mt19937 random(7);
  std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
  Grid grid;
  const int32_t pointCount = side * side;
  std::vector<int32_t> label(static_cast<size_t>(pointCount));
  std::iota(label.begin(), label.end(), 0);
  if (shuffled) std::shuffle(label.begin(), label.end(), random);
  grid.points.resize(label.size());
  grid.uv.resize(label.size());
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const auto at = static_cast<size_t>(label[static_cast<size_t>(y * side + x)]);
      grid.points[at] = {float(x) + jitter(random), float(y) + jitter(random), jitter(random)};
      grid.uv[at] = {float(x) / side, float(y) / side};
    }
  std::vector<std::array<int32_t, 3>> triangles;
  for (int32_t y = 0; y + 1 < side; ++y)
    for (int32_t x = 0; x + 1 < side; ++x) {
      auto p = [&](int32_t dx, int32_t dy) { return label[static_cast<size_t>((y + dy) * side + x + dx)]; };
      triangles.push_back({p(0, 0), p(1, 0), p(1, 1)});
      triangles.push_back({p(0, 0), p(1, 1), p(0, 1)});
    }
  if (shuffled) std::shuffle(triangles.begin(), triangles.end(), random);
  for (const auto& t : triangles) grid.indices.insert(grid.indices.end(), t.begin(), t.end());
  grid.normals.resize(grid.points.size());
  simd::triangleNormals(grid.normals.data(), grid.points.data(), grid.indices.data(),
                        static_cast<int32_t>(triangles.size()), pointCount);
  return grid;
}

const Grid& grid(bool shuffled) {
  static const Grid inOrder = makeGrid(false);
  static const Grid random = makeGrid(true);
  return shuffled ? random : inOrder;
}

void runMesh(benchmark::State& state, bool tangents, bool shuffled, Level level) {
  if (!force(state, level)) return;
  const Grid& g = grid(shuffled);
  const auto triangles = static_cast<int32_t>(g.indices.size() / 3);
  const auto points = static_cast<int32_t>(g.points.size());
  std::vector<float4> out(g.points.size());
  for (auto _ : state) {
    if (tangents)
      simd::triangleTangents(out.data(), g.points.data(), g.uv.data(), g.normals.data(), g.indices.data(),
                             triangles, points);
    else
      simd::triangleNormals(reinterpret_cast<float3*>(out.data()), g.points.data(), g.indices.data(), triangles,
                            points);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * triangles);
}

// ---- bandwidth references ----

void streamingRead(benchmark::State& state) {
  const size_t words = (size_t{256} << 20) / sizeof(uint64_t);
  std::vector<uint64_t> data(words, 1);
  for (auto _ : state) {
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (size_t i = 0; i < words; i += 4) s0 += data[i], s1 += data[i + 1], s2 += data[i + 2], s3 += data[i + 3];
    benchmark::DoNotOptimize(s0 + s1 + s2 + s3);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * words * sizeof(uint64_t)));
}

// Bytes read plus bytes written, as the kernels count them.
void memcpyReference(benchmark::State& state) {
  const size_t bytes = size_t{128} << 20;
  std::vector<char> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * bytes));
}

bool registerAll() {
  benchmark::RegisterBenchmark("reference/streamingRead/DRAM", streamingRead)->UseRealTime();
  benchmark::RegisterBenchmark("reference/memcpy/DRAM", memcpyReference)->UseRealTime();
  for (const Kernel& kernel : kernels)
    for (const Body& body : bodies)
      for (const WorkingSet& set : workingSets) {
        const std::string name = std::string(kernel.name) + '/' + body.name + '/' + set.name;
        benchmark::RegisterBenchmark(name.c_str(), [&kernel, level = body.level, bytes = set.bytes](
                                                         benchmark::State& state) { runKernel(state, kernel, level, bytes); })
            ->UseRealTime();
      }
  for (bool tangents : {false, true})
    for (bool shuffled : {false, true})
      for (const Body& body : bodies) {
        const std::string name = std::string(tangents ? "triangleTangents/" : "triangleNormals/") + body.name +
                                 (shuffled ? "/1M-shuffled" : "/1M-grid");
        benchmark::RegisterBenchmark(name.c_str(), [=, level = body.level](benchmark::State& state) {
          runMesh(state, tangents, shuffled, level);
        })->UseRealTime()->Unit(benchmark::kMillisecond);
      }
  return true;
}

const bool registered = registerAll();

}  // namespace
