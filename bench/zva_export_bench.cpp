// The .zva export end to end, as the main dialog's export button runs it: runZvaExport with a
// target given (no file dialog), its progress dialog's worker converting the document into the
// export's own session and writing the package, while this (the host's main) thread pumps the
// dialog. Each iteration starts from a fresh, closed SyncSession and a target that does not exist.
//
// The document: 20 polygon objects of 250 x 100 quads, 1,000,000 triangles in all, each with a
// UVW and a normal tag and a texture tag for a standard material of its own, whose colour channel
// holds a bitmap shader on a 1024 x 1024 RGBA PNG of random noise (about 4 MB, as noise does not
// compress). The images lie in the document's folder in a temporary folder; the document keeps a
// small preview picture, which goes into the package too.
//
// Reference, in the same run: the same bytes copied into the target's folder with no conversion,
// the 20 image files copied file by file and the mesh arrays' size (24 floats and 3 indices a
// triangle) written from memory as one file. "bytes_per_second" is those bytes over the export's
// time; "ratio_to_copy" is the export's time over the copy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base_document.h"
#include "document_builder.h"
#include "export/zva_export.h"
#include "host_bitmap.h"
#include "host_material.h"
#include "host_shader.h"
#include "main_thread_queue.h"
#include "scratch_folder.h"
#include "session/sync_session.h"

namespace {

namespace fs = std::filesystem;
using cinema::Filename;
using cinema::String;
using Clock = std::chrono::steady_clock;

constexpr int32_t objectCount = 20;
constexpr int32_t quadsAcross = 250;
constexpr int32_t quadsDown = 100;
constexpr int64_t triangleCount = int64_t{2} * quadsAcross * quadsDown * objectCount;
constexpr int32_t textureSide = 1024;
// Per triangle, three corners of position, normal (3 floats each) and UV (2), and three indices.
constexpr int64_t meshBytes = triangleCount * (3 * (3 + 3 + 2) * sizeof(float) + 3 * sizeof(int32_t));

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

Filename fileOf(const fs::path& path) { return Filename(String(path.string())); }

const fs::path& scratchFolder() { return zv::bench::scratchFolder("zv_zva_export_bench"); }

// A square RGBA image of random noise saved as PNG: false when it cannot be made.
bool writeNoisePng(const fs::path& path, uint32_t seed) {
  cinema::HostBitmap image;
  if (!image.allocate(textureSide, textureSide, true)) return false;
  std::mt19937 random(seed);
  for (int32_t y = 0; y < textureSide; ++y) {
    for (int32_t x = 0; x < textureSide; ++x) {
      const uint32_t bits = random();
      image.setPixel(x, y, {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
    }
  }
  return static_cast<bool>(image.savePng(fileOf(path)));
}

// A grid of quads in the XY plane, its UVs spanning the unit square, normals along Z.
void setGridGeometry(cinema::HostObject& grid) {
  constexpr int32_t row = quadsAcross + 1;
  std::vector<cinema::Vec3> points;
  points.reserve(size_t{row} * (quadsDown + 1));
  for (int32_t y = 0; y <= quadsDown; ++y) {
    for (int32_t x = 0; x < row; ++x) points.push_back({double(x), double(y), 0});
  }
  std::vector<cinema::Polygon4> polygons;
  auto uvw = std::make_unique<cinema::UvwTag>();
  auto normals = std::make_unique<cinema::NormalTag>();
  normals->normals.assign(size_t{quadsAcross} * quadsDown, {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}});
  for (int32_t y = 0; y < quadsDown; ++y) {
    for (int32_t x = 0; x < quadsAcross; ++x) {
      const int32_t a = y * row + x;
      polygons.push_back({a, a + 1, a + row + 1, a + row});
      const double u0 = double(x) / quadsAcross, u1 = double(x + 1) / quadsAcross;
      const double v0 = double(y) / quadsDown, v1 = double(y + 1) / quadsDown;
      uvw->corners.push_back({{{u0, v0, 0}, {u1, v0, 0}, {u1, v1, 0}, {u0, v1, 0}}});
    }
  }
  conversion_test::setGeometry(grid, std::move(points), std::move(polygons));
  grid.addTag(std::move(uvw));
  grid.addTag(std::move(normals));
}

// A standard material whose colour channel shows `image` at full strength, so the export uses the
// file as it is.
cinema::HostMaterial* addImageMaterial(cinema::BaseDocument& document, const std::string& name, const fs::path& image) {
  cinema::HostMaterial* material = conversion_test::addMaterial(document, name, name);
  material->setParameter(2100, cinema::GeData(cinema::Vec3{1, 1, 1}));
  material->setParameter(2101, cinema::GeData(1.0));
  material->setParameter(2102, cinema::GeData(1.0));
  auto shader = std::make_unique<cinema::HostShader>(cinema::shaderBitmap);
  shader->setParameter(cinema::bitmapFile, cinema::GeData(fileOf(image)));
  material->setChannelState(cinema::channelColor, true);
  material->setChannelShader(cinema::channelColor, material->addShader(std::move(shader)));
  return material;
}

// The saved document in "<scratch>/project", with its images beside it.
struct ExportScene {
  ExportScene() {
    const fs::path folder = scratchFolder() / "project";
    fs::create_directories(folder / "tex");
    document.SetDocumentPath(fileOf(folder));
    document.SetDocumentName(fileOf("scene.c4d"));
    for (int32_t i = 0; i < objectCount; ++i) {
      const std::string name = "grid" + std::to_string(i);
      images.push_back(folder / "tex" / (name + ".png"));
      if (!writeNoisePng(images.back(), static_cast<uint32_t>(i + 1))) return;
      imageBytes += static_cast<int64_t>(fs::file_size(images.back()));
      cinema::HostObject* grid = conversion_test::addObject(document, cinema::objectPolygon, name);
      setGridGeometry(*grid);
      grid->setLocalMatrix({{double(i) * quadsAcross, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
      conversion_test::addTextureTag(*grid, addImageMaterial(document, name, images.back()));
    }
    auto preview = std::make_shared<cinema::HostBitmap>();
    if (!preview->allocate(128, 128)) return;
    preview->fill({90, 120, 150, 255});
    document.setPreviewBitmap(std::move(preview));
    ready = true;
  }

  cinema::BaseDocument document;
  std::vector<fs::path> images;
  int64_t imageBytes = 0;
  bool ready = false;
};

// Copies the images into `folder` and writes the mesh bytes there from memory; the seconds taken.
// The copies are removed, untimed.
double copySameBytes(const ExportScene& scene, const fs::path& folder) {
  static const std::vector<char> mesh(meshBytes, 'm');
  const fs::path copies = folder / "copy";
  const auto start = Clock::now();
  fs::create_directories(copies);
  for (const fs::path& image : scene.images) fs::copy_file(image, copies / image.filename());
  std::ofstream(copies / "mesh.bin", std::ios::binary).write(mesh.data(), static_cast<std::streamsize>(mesh.size()));
  const double seconds = secondsSince(start);
  fs::remove_all(copies);
  return seconds;
}

void BM_ZvaExport(benchmark::State& state) {
  if (!cinema::GeIsMainThread()) return state.SkipWithError("the export must run on the host's main thread");
  static ExportScene scene;
  if (!scene.ready) return state.SkipWithError("the images or the document could not be made");
  const fs::path folder = scratchFolder() / "out";
  fs::create_directories(folder);
  const fs::path target = folder / "scene.zva";
  double exported = 0;
  double copied = 0;
  int64_t packageBytes = 0;
  for (auto _ : state) {
    Zv::SyncSession session;
    Filename chosen = fileOf(target);
    const auto start = Clock::now();
    const bool written = Zv::runZvaExport(session, scene.document, false, chosen);
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    exported += seconds;
    std::error_code missing;
    packageBytes = static_cast<int64_t>(fs::file_size(target, missing));
    if (!written || missing) state.SkipWithError("the export wrote no package");
    fs::remove(target, missing);
    copied += copySameBytes(scene, folder);
  }
  const double iterations = static_cast<double>(state.iterations());
  const int64_t bytes = scene.imageBytes + meshBytes;
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["triangles"] = static_cast<double>(triangleCount);
  state.counters["source_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["package_MB"] = static_cast<double>(packageBytes) / 1e6;
  state.counters["copy_ms"] = copied / iterations * 1e3;
  state.counters["copy_bytes_per_second"] = benchmark::Counter(static_cast<double>(bytes) * iterations / copied,
                                                               benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.counters["ratio_to_copy"] = exported / copied;
}

}  // namespace

BENCHMARK(BM_ZvaExport)->Unit(benchmark::kMillisecond)->UseManualTime();
