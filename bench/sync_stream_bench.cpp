// Writing the package mesh file of a 1,000,000-triangle bundle, beside a plain write of the same
// number of bytes to the same kind of file in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "util/string_utils.h"
#include "engine/sync_stream.h"
#include "engine/wire_encoding.h"
#include "engine/zv_sync.h"

namespace {

constexpr uint32_t triangleCount = 1'000'000;

// The process id keeps two runs at the same time from writing to one file. Both benchmarks get the
// same path, so each removes the file after its loop.
std::string scratchPath() {
  return (std::filesystem::temp_directory_path() / ("zv-bench-" + std::to_string(getpid()) + ".zvmesh")).string();
}

// One unindexed mesh of `triangleCount` triangles with normals and UVs, placed once.
void fillBundle(Zv::ZvSync& engine) {
  const size_t vertices = size_t{triangleCount} * 3;
  std::vector<float> positions(vertices * 3), normals(vertices * 3, 0.5f), uvs(vertices * 2, 0.25f);
  std::vector<int32_t> indices(vertices);
  // Coordinates repeat 0 to 999, so the first triangle's corners are (0,1,2), (3,4,5) and (6,7,8).
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<float>(i % 1000);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int32_t>(i);
  engine.addMaterial(u"M", u"<Material/>");
  // The arrays are moved in: 36 MB each of positions and normals, 24 MB of UVs and 12 MB of
  // indices, 108 MB in all.
  engine.bundle().addMesh(u"big", std::move(positions), std::move(normals), std::move(uvs), {}, std::move(indices));
  engine.bundle().addInstance(u"big", u"M", Zv::identityMatrix, u"big");
}

// Gets the size by encoding the whole bundle into memory, so call it outside the timed loop.
size_t bundleFileSize(const Zv::ZvSync& engine) {
  Zv::BufferSink sink;
  Zv::writeBundle(engine, sink);
  return sink.bytes().size();
}

void BM_WriteBundleToFile(benchmark::State& state) {
  Zv::ZvSync engine;
  fillBundle(engine);
  const std::string path = scratchPath();
  const size_t bytes = bundleFileSize(engine);
  for (auto _ : state) {
    if (!engine.writeFile(Zv::utf8ToWide(path))) state.SkipWithError("write failed");
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
// Wall-clock time counts the waits on the file, which CPU time would leave out.
BENCHMARK(BM_WriteBundleToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWriteOfTheSameBytes(benchmark::State& state) {
  Zv::ZvSync engine;
  fillBundle(engine);
  // The engine serves only to give the size; the buffer is filled before timing starts, so the
  // loop measures file work alone.
  const std::vector<char> buffer(bundleFileSize(engine), 'x');
  const std::string path = scratchPath();
  for (auto _ : state) {
    // Mode "wb" empties the file left by the previous iteration, so each one writes the full
    // length again.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_PlainWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
