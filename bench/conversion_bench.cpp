// Document conversion on the host stand-in: mesh extraction of one large polygon object, and the
// model sync's re-send after one object of many moved.
//
// Extraction: a grid of 1000 x 1000 quads (1001 x 1001 points) with a UVW and a normal tag
// becomes 2,000,000 triangles, loaded between beginObjectFlagged and finishObject into a fresh
// connector's bundle, in three layouts of texture tags: one group (one unrestricted tag); eight
// bands, each a selection with its restricted tag; a checkerboard, one selection of every other
// quad (500,000 one-polygon ranges) with its restricted tag over an unrestricted one. Each runs
// on one worker and on all (workers:0). Beside each, a memcpy of the output bytes (24 floats per
// triangle, 192 MB) into fresh memory; "ratio_to_memcpy" relates the two, "finish_ms" is
// finishObject's share. Where the first touch of a page is slow (a VM), both sides are bound by
// it; GLIBC_TUNABLES=glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=8000000000 keeps freed
// pages in the process, and with --benchmark_min_warmup_time=2 the figures show the work alone.
//
// Model sync: 10,000 top-level objects of one quad each, all sent by a first sync; then the first
// or the last is moved and one syncDocumentModel timed. Moving the first re-sends every object
// after it, moving the last only itself. No renderer runs, so every sync ends in a refused
// loopback connection at the handshake, which costs microseconds (no time-out is waited for); the
// unchanged sync timed beside it ("unchanged_ms": the walk and that handshake) is its reference.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base_document.h"
#include "conversion/document_walk.h"
#include "conversion/mesh_extraction.h"
#include "conversion/model_sync.h"
#include "conversion/object_ids.h"
#include "host_material.h"
#include "host_object.h"
#include "host_parallel.h"
#include "os/console.h"
#include "session/connect_error_report.h"
#include "session/sync_session.h"
#include "sync_connector.h"

namespace {

using cinema::HostObject;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Failed handshakes must not reach analytics, nor find a renderer another program started.
void isolateFromRenderers() {
  [[maybe_unused]] static const bool done = [] {
    Zv::setConnectErrorEventSink([](const std::string&) {});
    return setenv("ZV_SHM_PREFIX", ("zvbench" + std::to_string(getpid()) + "_").c_str(), 1) == 0;
  }();
}

// Documents built in code, as the conversion tests build them.

HostObject* addPolygonObject(cinema::BaseDocument& document, const std::string& name, HostObject* after) {
  auto object = std::make_unique<HostObject>(cinema::objectPolygon, cinema::String(name));
  object->setParameter(cinema::objectEnabled, cinema::GeData(int32_t{1}));
  return document.insertObject(std::move(object), after);
}

void setGeometry(HostObject& object, std::vector<cinema::Vec3> points, std::vector<cinema::Polygon4> polygons) {
  auto pointTag = std::make_unique<cinema::PointTag>();
  pointTag->points = std::move(points);
  auto polygonTag = std::make_unique<cinema::PolygonTag>();
  polygonTag->polygons = std::move(polygons);
  object.addTag(std::move(pointTag));
  object.addTag(std::move(polygonTag));
}

// A material whose stored key names the mesh group of the polygons its tags cover.
cinema::HostMaterial* addMaterial(cinema::BaseDocument& document, const std::string& key) {
  auto material = std::make_unique<cinema::HostMaterial>(cinema::String(key));
  material->setUniqueData(1055557, key);
  return document.addMaterial(std::move(material));
}

void addTextureTag(HostObject& object, cinema::HostMaterial* material, const std::string& selection = "") {
  auto tag = std::make_unique<cinema::TextureTag>();
  tag->setMaterial(material);
  if (!selection.empty()) tag->setRestriction(cinema::String(selection));
  object.addTag(std::move(tag));
}

void addSelectionTag(HostObject& object, const std::string& name, cinema::PolygonSelection selection) {
  auto tag = std::make_unique<cinema::SelectionTag>(cinema::String(name));
  tag->selection = std::move(selection);
  object.addTag(std::move(tag));
}

// --- Mesh extraction ---

constexpr int32_t gridSide = 1000;  // quads per row and per column
constexpr int32_t gridQuads = gridSide * gridSide;
constexpr int64_t gridTriangles = int64_t{2} * gridQuads;
constexpr size_t outputFloats = size_t{24} * gridTriangles;  // 9 position, 9 normal, 6 UV floats

enum class Layout { OneGroup, Bands, Checkerboard };

// Unit quads in the XY plane, row by row, each with its own UV square and normals along Z.
void setGridGeometry(HostObject& grid) {
  constexpr int32_t row = gridSide + 1;
  std::vector<cinema::Vec3> points;
  points.reserve(size_t{row} * row);
  for (int32_t y = 0; y < row; ++y) {
    for (int32_t x = 0; x < row; ++x) points.push_back({double(x), double(y), 0});
  }
  std::vector<cinema::Polygon4> polygons;
  polygons.reserve(gridQuads);
  auto uvw = std::make_unique<cinema::UvwTag>();
  uvw->corners.reserve(gridQuads);
  auto normals = std::make_unique<cinema::NormalTag>();
  normals->normals.assign(gridQuads, {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}});
  for (int32_t y = 0; y < gridSide; ++y) {
    for (int32_t x = 0; x < gridSide; ++x) {
      const int32_t a = y * row + x;
      polygons.push_back({a, a + 1, a + row + 1, a + row});
      const double u0 = double(x) / gridSide, u1 = double(x + 1) / gridSide;
      const double v0 = double(y) / gridSide, v1 = double(y + 1) / gridSide;
      uvw->corners.push_back({{{u0, v0, 0}, {u1, v0, 0}, {u1, v1, 0}, {u0, v1, 0}}});
    }
  }
  setGeometry(grid, std::move(points), std::move(polygons));
  grid.addTag(std::move(uvw));
  grid.addTag(std::move(normals));
}

void addLayoutTags(cinema::BaseDocument& document, HostObject& grid, Layout layout) {
  switch (layout) {
    case Layout::OneGroup:
      addTextureTag(grid, addMaterial(document, "whole"));
      break;
    case Layout::Bands: {
      constexpr int32_t bandQuads = gridQuads / 8;
      for (int32_t band = 0; band < 8; ++band) {
        const std::string name = "band" + std::to_string(band);
        cinema::PolygonSelection selection;
        selection.selectRange(band * bandQuads, (band + 1) * bandQuads - 1);
        addSelectionTag(grid, name, std::move(selection));
        addTextureTag(grid, addMaterial(document, name), name);
      }
      break;
    }
    case Layout::Checkerboard: {
      cinema::PolygonSelection selection;
      for (int32_t y = 0; y < gridSide; ++y) {
        for (int32_t x = y % 2; x < gridSide; x += 2) selection.select(y * gridSide + x);
      }
      addSelectionTag(grid, "checker", std::move(selection));
      addTextureTag(grid, addMaterial(document, "base"));
      addTextureTag(grid, addMaterial(document, "checker"), "checker");
      break;
    }
  }
}

// The grid document of one layout with the walk's collection of it, as loadModel receives them.
struct GridScene {
  explicit GridScene(Layout of) : layout(of) {
    grid = addPolygonObject(document, "grid", nullptr);
    setGridGeometry(*grid);
    addLayoutTags(document, *grid, layout);
    session.document = &document;
    session.materialVersion = 1;
    Zv::collectObjectForSync(session, collection, *grid);
  }
  ~GridScene() { session.connector = nullptr; }  // each iteration destroys its own

  Layout layout;
  cinema::BaseDocument document;
  Zv::SyncSession session;  // declared after the document, so destroyed before it
  HostObject* grid = nullptr;
  Zv::DocumentCollection collection;
};

// One layout's scene at a time (some 230 MB each): the benchmarks of a layout run one after another.
GridScene& sceneFor(Layout layout) {
  static std::unique_ptr<GridScene> scene;
  if (!scene || scene->layout != layout) {
    scene.reset();
    scene = std::make_unique<GridScene>(layout);
  }
  return *scene;
}

// The output's bytes, copied into fresh memory as the bundle's arrays are fresh: the pages are
// mapped on first write in both. Returns the seconds taken; the copy is freed untimed.
double copyOutputIntoFreshMemory() {
  static const std::vector<float> source(outputFloats, 1.5f);
  const auto start = Clock::now();
  auto copy = std::make_unique_for_overwrite<float[]>(source.size());
  std::memcpy(copy.get(), source.data(), source.size() * sizeof(float));
  benchmark::ClobberMemory();
  return secondsSince(start);
}

size_t bundleTriangles(const Zv::SyncConnector& connector) {
  size_t triangles = 0;
  for (const auto& [name, mesh] : connector.engine.bundle().meshes) triangles += mesh->positions.size() / 9;
  return triangles;
}

// Times begin, loadModel and finish into a fresh connector; creating and destroying it (and the
// bundle's 216 MB with it) stay outside, so one bundle mesh lives at a time.
void BM_ExtractGrid(benchmark::State& state, Layout layout) {
  GridScene& scene = sceneFor(layout);
  cinema::setWorkerCount(static_cast<int32_t>(state.range(0)));
  const Zv::ObjectList& polygons = scene.collection.polygonLists[scene.grid];
  const std::u16string id = Zv::objectId(scene.grid->guid());
  double extracted = 0;
  double finished = 0;
  double copied = 0;
  for (auto _ : state) {
    scene.session.connector = Zv::createConnector();
    const auto start = Clock::now();
    Zv::beginObjectFlagged(scene.session.connector, id.c_str(), Zv::identityMatrix.data(), id.c_str(), true);
    const bool loaded = Zv::loadModel(scene.session, *scene.grid, polygons, scene.collection.textureTagsByObject);
    const auto finishStart = Clock::now();
    Zv::finishObject(scene.session.connector);
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    extracted += seconds;
    finished += secondsSince(finishStart);
    if (!loaded || bundleTriangles(*scene.session.connector) != gridTriangles) {
      state.SkipWithError("the bundle does not hold the grid's 2,000,000 triangles");
    }
    Zv::destroyConnector(scene.session.connector);
    scene.session.connector = nullptr;
    copied += copyOutputIntoFreshMemory();
  }
  cinema::setWorkerCount(0);
  const double iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * gridTriangles);
  state.counters["finish_ms"] = finished / iterations * 1e3;
  state.counters["memcpy_ms"] = copied / iterations * 1e3;
  state.counters["ratio_to_memcpy"] = extracted / copied;
}

// --- Model sync ---

constexpr int32_t quadObjects = 10'000;

// Top-level objects of one unit quad each, no texture tags.
struct QuadsScene {
  QuadsScene() {
    HostObject* last = nullptr;
    for (int32_t i = 0; i < quadObjects; ++i) {
      last = addPolygonObject(document, "quad" + std::to_string(i), last);
      setGeometry(*last, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
      objects.push_back(last);
    }
  }
  cinema::BaseDocument document;
  std::vector<HostObject*> objects;
};

int32_t meshesBegun(const Zv::SyncSession& session) {
  const auto found = session.statistics.find("mesh_number");
  const int32_t* count = found == session.statistics.end() ? nullptr : std::get_if<int32_t>(&found->second);
  return count ? *count : 0;
}

enum class Moved { First, Last };

// Each iteration starts from a new session whose first sync sent every object (untimed), moves
// one object and times the sync after it, then the unchanged sync after that.
void BM_SyncAfterMove(benchmark::State& state, Moved moved) {
  isolateFromRenderers();
  const zv::os::ConsoleCapture quiet;  // each refused handshake writes a line to stdout
  static QuadsScene scene;
  HostObject* object = moved == Moved::First ? scene.objects.front() : scene.objects.back();
  double resynced = 0;
  double unchanged = 0;
  int64_t resent = 0;
  int32_t step = 0;
  for (auto _ : state) {
    auto session = std::make_unique<Zv::SyncSession>();
    session->document = &scene.document;
    session->materialVersion = 1;
    session->connector = Zv::createConnector();
    Zv::syncDocumentModel(*session);  // false: no renderer; every object is sent all the same
    const int32_t begunBefore = meshesBegun(*session);
    object->setLocalMatrix({{double(++step), 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});

    auto start = Clock::now();
    Zv::syncDocumentModel(*session);
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    resynced += seconds;
    resent += meshesBegun(*session) - begunBefore;
    start = Clock::now();
    Zv::syncDocumentModel(*session);
    unchanged += secondsSince(start);

    Zv::destroyConnector(session->connector);
    session->connector = nullptr;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["objects_resent"] = static_cast<double>(resent) / iterations;
  state.counters["unchanged_ms"] = unchanged / iterations * 1e3;
  state.counters["ratio_to_unchanged"] = resynced / unchanged;
}

}  // namespace

BENCHMARK_CAPTURE(BM_ExtractGrid, one_group, Layout::OneGroup)
    ->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ExtractGrid, eight_bands, Layout::Bands)
    ->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_ExtractGrid, checkerboard, Layout::Checkerboard)
    ->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_SyncAfterMove, first, Moved::First)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_SyncAfterMove, last, Moved::Last)->Unit(benchmark::kMillisecond)->UseManualTime();
