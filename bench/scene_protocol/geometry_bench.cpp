// Mesh refinement and unit/axis conversion of a million-element mesh, each beside a plain
// reference over the same bytes measured in the same run.
//
//   refine/soup         ms::Mesh::refine through the split path of a 1,000,000-triangle soup as
//                       the adapter builds it (3,000,000 corners, a point per corner, normals
//                       and uv0 per corner, which with a point per corner is per point: refine
//                       gathers them through the vertices' points; 4 materials in runs); items
//                       are corners. Each iteration refines a fresh copy (the copy is not
//                       timed). Goal: within 10x of memcpy/soup. Its counters give the ratio to
//                       both memcpy references, measured in the same run: xMemcpy (warm) and
//                       xFreshMemcpy.
//   refine/soupWithTangents  the same with tangents generated (flags bit 12), as the adapter asks.
//   memcpy/soup         the soup's arrays copied once into arrays allocated before the loop;
//                       items are corners, bytes those copied.
//   memcpy/soupFresh    the same into arrays allocated (and freed) in each iteration, as refine
//                       fills the refiner's buffers: where the first touch of a page is slow (a
//                       virtual machine), this is what refine is up against.
//   convert/zUp         makeConverters for a Z-up scene in centimetres (scale, FlipYZ) applied to
//                       one mesh of 1,000,000 points with normals and tangents; bytes are those
//                       of its arrays. Goal: at least half of streamingRead/mesh.
//   convert/zUpMirrored the same with the X axis mirrored too (scale, FlipX, FlipYZ).
//   streamingRead/mesh  one read of the same array bytes.
#include <benchmark/benchmark.h>

#include "geometry/entity_converter.h"
#include "mesh/mesh.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr std::int64_t kTriangles = 1'000'000;
constexpr std::int64_t kCorners = 3 * kTriangles;
constexpr std::int64_t kConvertedPoints = 1'000'000;

template <class T>
void fill(mu::AlignedArray<T>& array, std::int64_t n, T (*value)(std::int64_t)) {
  array.resizeDiscard(n);
  T* out = array.data();
  for (std::int64_t i = 0; i < n; ++i) out[i] = value(i);
}

// Triangles of a strip along x with a little waviness, each corner its own point; the normals
// are one per triangle and the uvs follow the positions. As many values as points: per point.
std::shared_ptr<ms::Mesh> soup() {
  auto mesh = ms::Mesh::create();
  fill<mu::float3>(mesh->points, kCorners, [](std::int64_t c) {
    const float t = static_cast<float>(c / 3);
    return mu::float3{t + (c % 3 == 1 ? 1.0f : 0.0f), (c % 3 == 2) ? 1.0f : 0.0f, 0.001f * (c % 7)};
  });
  fill<mu::float3>(mesh->normals, kCorners, [](std::int64_t c) {
    return mu::float3{0, 0.01f * ((c / 3) % 3), 1};
  });
  fill<mu::float2>(mesh->m_uv[0], kCorners, [](std::int64_t c) {
    return mu::float2{static_cast<float>(c % 3), static_cast<float>(c / 3) * 1e-6f};
  });
  fill<std::int32_t>(mesh->indices, kCorners,
                     [](std::int64_t c) { return static_cast<std::int32_t>(c); });
  fill<std::int32_t>(mesh->counts, kTriangles, [](std::int64_t) { return std::int32_t{3}; });
  // The adapter appends a mesh's triangles material by material: four runs.
  fill<std::int32_t>(mesh->material_ids, kTriangles,
                     [](std::int64_t f) { return static_cast<std::int32_t>(f * 4 / kTriangles); });
  return mesh;
}

template <class T>
std::uint64_t bytesOf(const mu::AlignedArray<T>& a) {
  return a.size() * sizeof(T);
}

std::uint64_t soupBytes(const ms::Mesh& m) {
  return bytesOf(m.points) + bytesOf(m.normals) + bytesOf(m.m_uv[0]) + bytesOf(m.indices) +
         bytesOf(m.counts) + bytesOf(m.material_ids);
}

// `target` gets owned copies of `source`'s arrays and its settings.
void copySoup(const ms::Mesh& source, ms::Mesh& target) {
  target.points.assign(source.points.cdata(), source.points.size());
  target.normals.assign(source.normals.cdata(), source.normals.size());
  target.m_uv[0].assign(source.m_uv[0].cdata(), source.m_uv[0].size());
  target.indices.assign(source.indices.cdata(), source.indices.size());
  target.counts.assign(source.counts.cdata(), source.counts.size());
  target.material_ids.assign(source.material_ids.cdata(), source.material_ids.size());
  target.tangents.resizeDiscard(0);
  target.submeshes.resizeDiscard(0);
  target.refine_settings = source.refine_settings;
}

// The soup's arrays copied into a mesh that frees them again when it goes: every page is
// allocated and touched anew.
void copySoupFresh(const ms::Mesh& source) {
  ms::Mesh target;
  copySoup(source, target);
  benchmark::DoNotOptimize(target.points.cdata());
}

using Clock = std::chrono::steady_clock;

template <class F>
double fastestOf3(F run) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

void refineSoup(benchmark::State& state, std::uint32_t flags) {
  const auto source = soup();
  source->refine_settings.flags = flags;
  auto warm = ms::Mesh::create();
  copySoup(*source, *warm);
  const double memcpyWarm = fastestOf3([&] { copySoup(*source, *warm); });
  const double memcpyFresh = fastestOf3([&] { copySoupFresh(*source); });
  auto mesh = ms::Mesh::create();
  double refining = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copySoup(*source, *mesh);
    state.ResumeTiming();
    const auto start = Clock::now();
    mesh->refine();
    refining += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(mesh->indices.cdata());
  }
  state.SetItemsProcessed(state.iterations() * kCorners);
  state.counters["submeshes"] = static_cast<double>(mesh->submeshes.size());
  const double perRefine = refining / static_cast<double>(state.iterations());
  state.counters["xMemcpy"] = perRefine / memcpyWarm;
  state.counters["xFreshMemcpy"] = perRefine / memcpyFresh;
}

void memcpySoup(benchmark::State& state) {
  const auto source = soup();
  auto mesh = ms::Mesh::create();
  copySoup(*source, *mesh);  // destination storage allocated once
  for (auto _ : state) {
    copySoup(*source, *mesh);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCorners);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * soupBytes(*source)));
}

void memcpySoupFresh(benchmark::State& state) {
  const auto source = soup();
  for (auto _ : state) copySoupFresh(*source);
  state.SetItemsProcessed(state.iterations() * kCorners);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * soupBytes(*source)));
}

std::shared_ptr<ms::Mesh> pointMesh() {
  auto mesh = ms::Mesh::create();
  mesh->path = "/Converted";
  mesh->position = {1, 2, 3};
  mesh->rotation = {0, 0, 0, 1};
  mesh->scale = {1, 1, 1};
  fill<mu::float3>(mesh->points, kConvertedPoints, [](std::int64_t i) {
    return mu::float3{static_cast<float>(i), 1.0f, 2.0f};
  });
  fill<mu::float3>(mesh->normals, kConvertedPoints, [](std::int64_t) {
    return mu::float3{0, 0, 1};
  });
  fill<mu::float4>(mesh->tangents, kConvertedPoints, [](std::int64_t) {
    return mu::float4{1, 0, 0, 1};
  });
  return mesh;
}

std::uint64_t pointMeshBytes(const ms::Mesh& m) {
  return bytesOf(m.points) + bytesOf(m.normals) + bytesOf(m.tangents);
}

void convertMesh(benchmark::State& state, std::int32_t coordinateSystem) {
  auto mesh = pointMesh();
  // Centimetres one way, then back, so the values stay in range however long it runs.
  const ms::ConverterList lists[2] = {
      ms::makeConverters({}, ms::SceneSettings{coordinateSystem, 0.01f}, false),
      ms::makeConverters({}, ms::SceneSettings{coordinateSystem, 100.0f}, false)};
  std::int64_t n = 0;
  for (auto _ : state) {
    for (const auto& converter : lists[n++ & 1]) converter->convertEntity(*mesh);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pointMeshBytes(*mesh)));
  state.counters["converters"] = static_cast<double>(lists[0].size());
}

void streamingReadMesh(benchmark::State& state) {
  const auto mesh = pointMesh();
  const std::uint64_t words = pointMeshBytes(*mesh) / sizeof(std::uint64_t);
  // The three arrays read one after the other, four independent sums as the kernels do.
  const mu::AlignedArray<mu::float3>* arrays3[] = {&mesh->points, &mesh->normals};
  for (auto _ : state) {
    std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const auto sum = [&](const void* data, std::uint64_t bytes) {
      const auto* w = static_cast<const std::uint64_t*>(data);
      for (std::uint64_t i = 0; i + 4 <= bytes / 8; i += 4)
        s0 += w[i], s1 += w[i + 1], s2 += w[i + 2], s3 += w[i + 3];
    };
    for (const auto* a : arrays3) sum(a->cdata(), bytesOf(*a));
    sum(mesh->tangents.cdata(), bytesOf(mesh->tangents));
    benchmark::DoNotOptimize(s0 + s1 + s2 + s3);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * words * sizeof(std::uint64_t)));
}

BENCHMARK_CAPTURE(refineSoup, split, 0u)
    ->Name("refine/soup")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(refineSoup, tangents, 1u << 12)
    ->Name("refine/soupWithTangents")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(memcpySoup)->Name("memcpy/soup")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(memcpySoupFresh)->Name("memcpy/soupFresh")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(convertMesh, zUp, 2)
    ->Name("convert/zUp")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(convertMesh, zUpMirrored, 3)
    ->Name("convert/zUpMirrored")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(streamingReadMesh)
    ->Name("streamingRead/mesh")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
