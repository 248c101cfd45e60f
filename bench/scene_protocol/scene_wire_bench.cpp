// A scene holding one mesh of about a million triangles (a 708 x 708 point grid: points, normals
// and uv0 per point, counts and material ids per face, indices per corner; about 34 MiB on the
// wire) written to and read from memory, beside a memcpy of the same bytes measured in the same
// run. All report bytes per second of the scene; the goal is at least half of memcpy's rate.
//
//   write             serialize into a preallocated buffer (an ostream that copies into it),
//                     with the scene's hash over the mesh
//   read/borrowing    deserialize from a mu::MemoryStream: arrays become views of the buffer
//   read/copying      deserialize from a plain istream over the buffer: arrays are copied
//   (both reads check the scene's hash)
//   memcpy            the scene's bytes from one buffer to another
//   geometryChecksum  the mesh's change-detection checksum; bytes are those of the hashed arrays
#include <benchmark/benchmark.h>

#include "mesh/mesh.h"
#include "scene/scene.h"
#include "wire/counter_stream.h"
#include "wire/memory_stream.h"
#include "wire/serialization.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

namespace {

constexpr int kGrid = 708;  // (708 - 1)^2 x 2 = 999,698 triangles

// An ostream writing into a fixed buffer; refuses (badbit) past its end.
class BufferOut : public std::ostream {
 public:
  BufferOut(char* data, std::size_t size) : std::ostream(&buf_) { buf_.reset(data, size); }
  std::size_t written() const { return buf_.written(); }

 private:
  struct Buf : std::streambuf {
    void reset(char* data, std::size_t size) { setp(data, data + size); }
    std::size_t written() const { return static_cast<std::size_t>(pptr() - pbase()); }
  };
  Buf buf_;
};

// A plain (copying) istream over a buffer it does not own.
class BufferIn : public std::istream {
 public:
  BufferIn(const char* data, std::size_t size) : std::istream(&buf_) {
    buf_.reset(const_cast<char*>(data), size);
  }

 private:
  struct Buf : std::streambuf {
    void reset(char* data, std::size_t size) { setg(data, data, data + size); }
  };
  Buf buf_;
};

std::shared_ptr<ms::Mesh> gridMesh() {
  auto mesh = ms::Mesh::create();
  mesh->path = "/Grid";
  const int n = kGrid;
  mesh->points.resize(std::uint64_t(n) * n);
  mesh->normals.resize(mesh->points.size());
  mesh->m_uv[0].resize(mesh->points.size());
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const std::size_t i = std::size_t(y) * n + x;
      mesh->points.at(i) = {float(x), float(y), float((x * 7 + y * 3) % 11) * 0.1f};
      mesh->normals.at(i) = {0, 0, 1};
      mesh->m_uv[0].at(i) = {float(x) / n, float(y) / n};
    }
  }
  const std::uint64_t triangles = 2ull * (n - 1) * (n - 1);
  mesh->indices.resize(3 * triangles);
  mesh->counts.resize(triangles);
  mesh->material_ids.resize(triangles);
  std::int32_t* idx = mesh->indices.data();
  std::uint64_t t = 0;
  for (int y = 0; y + 1 < n; ++y) {
    for (int x = 0; x + 1 < n; ++x) {
      const std::int32_t a = y * n + x, b = a + 1, c = a + n, d = c + 1;
      const std::int32_t corners[6] = {a, b, c, c, b, d};
      std::memcpy(idx + 3 * t, corners, sizeof corners);
      mesh->counts.at(t) = 3;
      mesh->counts.at(t + 1) = 3;
      mesh->material_ids.at(t) = x % 4;
      mesh->material_ids.at(t + 1) = x % 4;
      t += 2;
    }
  }
  mesh->setupDataFlags();
  return mesh;
}

struct Fixture {
  std::shared_ptr<ms::Mesh> mesh = gridMesh();
  ms::ScenePtr scene = ms::Scene::create();
  std::vector<char> record;
  std::vector<char> target;
  Fixture() {
    scene->entities.push_back(mesh);
    mu::CounterStream counter;
    scene->serialize(counter);
    record.resize(counter.size());
    target.resize(counter.size());
    BufferOut out(record.data(), record.size());
    scene->serialize(out);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Write(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    BufferOut out(f.target.data(), f.target.size());
    f.scene->serialize(out);
    if (!out || out.written() != f.record.size()) state.SkipWithError("short write");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * f.record.size());
}

void BM_ReadBorrowing(benchmark::State& state) {
  Fixture& f = fixture();
  std::shared_ptr<const char> bytes(f.record.data(), [](const char*) {});  // the fixture owns it
  for (auto _ : state) {
    mu::MemoryStream in(bytes, f.record.size());
    const ms::ScenePtr scene = ms::Scene::read(in);
    benchmark::DoNotOptimize(scene->entities.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * f.record.size());
}

void BM_ReadCopying(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    BufferIn in(f.record.data(), f.record.size());
    const ms::ScenePtr scene = ms::Scene::read(in);
    benchmark::DoNotOptimize(scene->entities.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * f.record.size());
}

void BM_Memcpy(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::memcpy(f.target.data(), f.record.data(), f.record.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * f.record.size());
}

void BM_GeometryChecksum(benchmark::State& state) {
  Fixture& f = fixture();
  const ms::Mesh& m = *f.mesh;
  const std::uint64_t bytes = m.points.size() * 12 + m.normals.size() * 12 + m.m_uv[0].size() * 8 +
                              (m.indices.size() + m.counts.size() + m.material_ids.size()) * 4;
  for (auto _ : state) benchmark::DoNotOptimize(m.geometryChecksum());
  state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

BENCHMARK(BM_Memcpy)->Name("mesh_scene/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Name("mesh_scene/write")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBorrowing)->Name("mesh_scene/read/borrowing")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCopying)->Name("mesh_scene/read/copying")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryChecksum)->Name("mesh_scene/geometryChecksum")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
