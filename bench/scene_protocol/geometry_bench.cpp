// Mesh refinement and unit/axis conversion of a million-element mesh, each beside a plain
// reference over the same bytes measured in the same run.
//
//   refine/soup         ms::Mesh::refine through the split path of a 1,000,000-triangle soup as
//                       the adapter builds it (3,000,000 corners, a point per corner, normals
//                       and uv0 per corner, which with a point per corner is per point: refine
//                       gathers them through the vertices' points; 4 materials in runs); items
//                       are corners. Each iteration refines a new copy of the soup (copied into
//                       the mesh's arrays, not timed), then copies refine's output (the arrays
//                       it leaves in the mesh), untimed too, once into fresh memory as
//                       memcpy/soupFresh does and once into a buffer made before the loop.
//                       Goal: within 3x of the fresh copy. Counters: "ratio_to_fresh_memcpy"
//                       and "ratio_to_memcpy" (refine's time over each copy's),
//                       "fresh_memcpy_ms", "memcpy_ms", "output_bytes", and the minor page
//                       faults per iteration (pages touched for the first time) of refine,
//                       "page_faults", and of the fresh copy, "fresh_memcpy_page_faults".
//   refine/soupWithTangents  the same with tangents generated (flags bit 12), as the adapter asks.
//   memcpy/soup         refine/soup's output copied into a buffer made before the loop; items
//                       are corners, bytes those copied.
//   memcpy/soupFresh    the same into anonymous memory mapped for each copy and unmapped after
//                       it (not timed), so the copy touches every page first: no allocator hands
//                       back pages touched before. Where a first touch is slow (a virtual
//                       machine), this is what refine is up against.
//   convert/zUp         makeConverters for a Z-up scene in centimetres (scale, FlipYZ) applied to
//                       one mesh of 1,000,000 points with normals and tangents; bytes are those
//                       of its arrays. Goal: at least half of streamingRead/mesh.
//   convert/zUpMirrored the same with the X axis mirrored too (scale, FlipX, FlipYZ).
//   streamingRead/mesh  one read of the same array bytes.
#include <benchmark/benchmark.h>

#include "geometry/entity_converter.h"
#include "mesh/mesh.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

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

// --- The references: refine's output copied ---------------------------------------------------

using Clock = std::chrono::steady_clock;
using OutputArrays = std::vector<std::span<const std::byte>>;

// The arrays refine leaves in a mesh, those that are not empty.
OutputArrays outputArrays(const ms::Mesh& m) {
  OutputArrays arrays;
  const auto add = [&arrays](const auto& a) {
    if (!a.empty()) arrays.push_back(std::as_bytes(std::span(a.cdata(), a.size())));
  };
  add(m.points);
  add(m.normals);
  add(m.tangents);
  add(m.colors);
  add(m.velocities);
  for (const auto& uv : m.m_uv) add(uv);
  add(m.indices);
  add(m.submeshes);
  return arrays;
}

std::uint64_t bytesOf(const OutputArrays& arrays) {
  std::uint64_t n = 0;
  for (const auto& a : arrays) n += a.size();
  return n;
}

// Each array starts on a 64-byte boundary, as in the mesh.
std::uint64_t padded(std::uint64_t bytes) { return (bytes + 63) & ~std::uint64_t{63}; }

std::uint64_t paddedBytes(const OutputArrays& arrays) {
  std::uint64_t n = 0;
  for (const auto& a : arrays) n += padded(a.size());
  return n;
}

void copyArrays(const OutputArrays& arrays, std::byte* target) {
  for (const auto& a : arrays) {
    std::memcpy(target, a.data(), a.size());
    target += padded(a.size());
  }
  benchmark::ClobberMemory();
}

std::int64_t minorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

struct Measured {
  double seconds = 0;
  std::int64_t pageFaults = 0;

  Measured& operator+=(const Measured& m) {
    seconds += m.seconds;
    pageFaults += m.pageFaults;
    return *this;
  }
};

// The time `run` takes and the minor page faults it causes.
template <class F>
Measured measure(F&& run) {
  const std::int64_t faults = minorPageFaults();
  const auto start = Clock::now();
  run();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {seconds, minorPageFaults() - faults};
}

// Anonymous memory mapped for one use: no allocator can hand back pages touched before it.
class FreshPages {
 public:
  explicit FreshPages(std::size_t bytes)
      : bytes_(bytes),
        data_(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {
    if (data_ == MAP_FAILED) throw std::bad_alloc();
  }
  ~FreshPages() { munmap(data_, bytes_); }
  FreshPages(const FreshPages&) = delete;
  FreshPages& operator=(const FreshPages&) = delete;

  std::byte* data() const { return static_cast<std::byte*>(data_); }

 private:
  std::size_t bytes_;
  void* data_;
};

// Mapping and copy are timed; the pages are unmapped after the timing.
Measured copyFresh(const OutputArrays& arrays) {
  std::optional<FreshPages> pages;
  return measure([&] {
    pages.emplace(paddedBytes(arrays));
    copyArrays(arrays, pages->data());
  });
}

// `target` holds paddedBytes(arrays) touched before.
Measured copyWarm(const OutputArrays& arrays, std::vector<std::byte>& target) {
  return measure([&] { copyArrays(arrays, target.data()); });
}

// --- The benchmarks ---------------------------------------------------------------------------

void refineSoup(benchmark::State& state, std::uint32_t flags) {
  const auto source = soup();
  source->refine_settings.flags = flags;
  auto mesh = ms::Mesh::create();
  std::vector<std::byte> warmTarget;
  Measured refining, fresh, warm;
  for (auto _ : state) {
    copySoup(*source, *mesh);
    const Measured refined = measure([&] { mesh->refine(); });
    state.SetIterationTime(refined.seconds);
    refining += refined;
    const OutputArrays output = outputArrays(*mesh);
    fresh += copyFresh(output);
    warmTarget.resize(paddedBytes(output));  // zero-filled by the first iteration
    warm += copyWarm(output, warmTarget);
  }
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kCorners);
  state.counters["submeshes"] = static_cast<double>(mesh->submeshes.size());
  state.counters["output_bytes"] = static_cast<double>(bytesOf(outputArrays(*mesh)));
  state.counters["page_faults"] = static_cast<double>(refining.pageFaults) / n;
  state.counters["fresh_memcpy_page_faults"] = static_cast<double>(fresh.pageFaults) / n;
  state.counters["fresh_memcpy_ms"] = fresh.seconds / n * 1e3;
  state.counters["memcpy_ms"] = warm.seconds / n * 1e3;
  state.counters["ratio_to_fresh_memcpy"] = refining.seconds / fresh.seconds;
  state.counters["ratio_to_memcpy"] = refining.seconds / warm.seconds;
}

// The soup refined once: the references copy its output.
std::shared_ptr<const ms::Mesh> refinedSoup() {
  auto mesh = soup();
  mesh->refine();
  return mesh;
}

void memcpySoup(benchmark::State& state) {
  const auto mesh = refinedSoup();
  const OutputArrays output = outputArrays(*mesh);
  std::vector<std::byte> target(paddedBytes(output));
  for (auto _ : state) state.SetIterationTime(copyWarm(output, target).seconds);
  state.SetItemsProcessed(state.iterations() * kCorners);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesOf(output)));
}

void memcpySoupFresh(benchmark::State& state) {
  const auto mesh = refinedSoup();
  const OutputArrays output = outputArrays(*mesh);
  std::int64_t faults = 0;
  for (auto _ : state) {
    const Measured copied = copyFresh(output);
    state.SetIterationTime(copied.seconds);
    faults += copied.pageFaults;
  }
  state.SetItemsProcessed(state.iterations() * kCorners);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesOf(output)));
  state.counters["page_faults"] =
      static_cast<double>(faults) / static_cast<double>(state.iterations());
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
    ->UseManualTime();
BENCHMARK_CAPTURE(refineSoup, tangents, 1u << 12)
    ->Name("refine/soupWithTangents")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(memcpySoup)->Name("memcpy/soup")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(memcpySoupFresh)
    ->Name("memcpy/soupFresh")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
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
