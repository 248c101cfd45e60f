// Texture files and material export on the host stand-in.
//
// Bake: bakeShader renders a value-noise shader (8 x 8 cells) into a square bitmap of 512, 1024
// and 2048 pixels, the sampling alone, on one worker and on all. bakeShader is called directly,
// so no cache is consulted and every iteration renders afresh; "scaling" is the one-worker time
// over the all-workers time. "plain_scaling" is the same ratio for the pattern and pixel writes
// on the same parallel loop without render records: what the machine's workers give under the
// load of the moment, against which "scaling" is read. The PNG encode, savePng of the same
// bitmap into the scratch folder, is timed on its own ("png_ms"). BM_BakeSlot runs the whole strategy at 1024 (name, cache look-up,
// bake, save), its cache key changed untimed before each iteration by raising the material's
// dirty count, beside the same bake and save called directly.
//
// Mix: blendBitmap is public, so the colour mix (mode 0, strength 0.5) is timed on its own, in
// place over a 4096 x 4096 bitmap, rows in chunks of 16 on the host's parallel loop; no load or
// save is involved. Beside it a memcpy of the same 64 MB between two buffers already touched.
//
// Materials: 1,000 standard materials, each with colour, reflectance (roughness), bump, normal
// and alpha channels holding a bitmap shader on one shared 64 x 64 PNG, exported by
// sendMaterials as V1 XML and as V2 properties on a connector without renderer. A first export
// (untimed) writes the 5,000 files; every timed one finds them all current in the session's
// textureCache (still some 7 stats a slot: the image's look-up, time and size, the file's
// existence). The reference: as many XML lines as
// the V1 text of the records holds, formatted with std::to_chars and string appends.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base_document.h"
#include "conversion/materials/material_record.h"
#include "conversion/textures/texture_files.h"
#include "host_bitmap.h"
#include "host_material.h"
#include "host_parallel.h"
#include "host_shader.h"
#include "scratch_folder.h"
#include "session/sync_session.h"
#include "status_bar.h"
#include "sync_connector.h"

namespace {

namespace fs = std::filesystem;
using cinema::Filename;
using cinema::HostBitmap;
using cinema::HostMaterial;
using cinema::String;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

Filename fileOf(const fs::path& path) { return Filename(String(path.string())); }

// Status reads must not find a renderer another program started.
void isolateFromRenderers() {
  [[maybe_unused]] static const bool done =
      setenv("ZV_SHM_PREFIX", ("zvbench" + std::to_string(getpid()) + "_").c_str(), 1) == 0;
}

const fs::path& scratchFolder() { return zv::bench::scratchFolder("zv_texture_bench"); }

// --- Bake ---

// The noise shader, its pattern also reachable without a render record.
class NoiseShader final : public cinema::ProceduralShader {
 public:
  NoiseShader() : ProceduralShader(settings()) {}
  cinema::Vec3 colour(double u, double v) const { return colorAt(u, v); }

 private:
  static cinema::ProceduralSettings settings() {
    cinema::ProceduralSettings noise;
    noise.kind = cinema::ProceduralKind::Noise;
    noise.a = {0.1, 0.2, 0.3};
    noise.b = {0.9, 0.8, 0.7};
    noise.cells = 8;
    noise.seed = 7;
    return noise;
  }
};

uint8_t componentByte(double value) { return value > 0.0 ? static_cast<uint8_t>(std::min(value, 1.0) * 255.99) : 0; }

// The bake's pixel loop on the host's parallel loop without render records: what the machine's
// workers give the same pattern and pixel writes under the current load.
double timedPlainLoop(const NoiseShader& shader, HostBitmap& bitmap, int32_t workers) {
  cinema::setWorkerCount(workers);
  const auto start = Clock::now();
  const double side = bitmap.width();
  cinema::parallelLoop(bitmap.height(), 16, [&](int32_t begin, int32_t end, int32_t) {
    for (int32_t y = begin; y < end; ++y) {
      for (int32_t x = 0; x < bitmap.width(); ++x) {
        const cinema::Vec3 c = shader.colour(x / side, y / side);
        bitmap.setPixel(x, y, {componentByte(c.x), componentByte(c.y), componentByte(c.z), 255});
      }
    }
  });
  benchmark::ClobberMemory();
  return secondsSince(start);
}

double timedBake(const cinema::BaseDocument& document, cinema::HostShader& shader, HostBitmap& bitmap,
                 int32_t workers, benchmark::State& state) {
  cinema::setWorkerCount(workers);
  const auto start = Clock::now();
  if (!Zv::conversion::bakeShader(document, shader, bitmap)) state.SkipWithError("the bake failed");
  benchmark::ClobberMemory();
  return secondsSince(start);
}

// Times the all-workers bake as the iteration; the one-worker bake and the encode beside it.
void BM_Bake(benchmark::State& state) {
  const auto side = static_cast<int32_t>(state.range(0));
  static cinema::BaseDocument document;
  NoiseShader shader;
  HostBitmap bitmap;
  if (!bitmap.allocate(side, side)) return state.SkipWithError("no memory for the bitmap");
  const Filename png = fileOf(scratchFolder() / "bake.png");
  double oneWorker = 0, allWorkers = 0, encoded = 0, plainOne = 0, plainAll = 0;
  for (auto _ : state) {
    plainOne += timedPlainLoop(shader, bitmap, 1);
    plainAll += timedPlainLoop(shader, bitmap, 0);
    oneWorker += timedBake(document, shader, bitmap, 1, state);
    const double seconds = timedBake(document, shader, bitmap, 0, state);
    state.SetIterationTime(seconds);
    allWorkers += seconds;
    const auto start = Clock::now();
    if (!bitmap.savePng(png)) state.SkipWithError("the save failed");
    encoded += secondsSince(start);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * side * side);  // pixels
  state.counters["workers"] = cinema::workerCount();
  state.counters["one_worker_ms"] = oneWorker / iterations * 1e3;
  state.counters["png_ms"] = encoded / iterations * 1e3;
  state.counters["scaling"] = oneWorker / allWorkers;
  state.counters["plain_scaling"] = plainOne / plainAll;
}

// Reference: the same bake and save on a bitmap of its own, without the strategy around them.
void BM_BakeSlot(benchmark::State& state) {
  constexpr int32_t side = 1024;
  cinema::BaseDocument document;
  Zv::SyncSession session;
  session.document = &document;
  session.cacheFolder = fileOf(scratchFolder());
  HostMaterial material(String("Noise"));
  cinema::HostShader* shader = material.addShader(std::make_unique<NoiseShader>());
  const Zv::TextureKey key{&material, String("Noise"), String("Noise[1]")};
  Zv::conversion::TextureChannel channel;
  channel.source = &key;
  channel.shader = shader;
  Zv::conversion::setBakeResolution(side);
  HostBitmap bitmap;
  if (!bitmap.allocate(side, side)) return state.SkipWithError("no memory for the bitmap");
  const Filename png = fileOf(scratchFolder() / "reference.png");
  double strategy = 0;
  double reference = 0;
  for (auto _ : state) {
    material.raiseDirty(cinema::dirtyData);  // a new cache key: the file must be made again
    auto slot = Zv::conversion::createTextureV2(0, u"Noise");
    auto start = Clock::now();
    const bool kept = Zv::conversion::bakeSlot(session, *slot, channel);
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    strategy += seconds;
    if (!kept || !slot->hasImage) state.SkipWithError("the slot has no baked file");
    start = Clock::now();
    if (!Zv::conversion::bakeShader(document, *shader, bitmap) || !bitmap.savePng(png)) {
      state.SkipWithError("the reference bake failed");
    }
    reference += secondsSince(start);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * side * side);
  state.counters["bake_and_save_ms"] = reference / iterations * 1e3;
  state.counters["ratio_to_bake_and_save"] = strategy / reference;
}

// --- Mix ---

constexpr int32_t mixSide = 4096;
constexpr size_t mixBytes = size_t{mixSide} * mixSide * 4;

// Copies the bitmap's byte count between two buffers touched once before; the seconds taken.
double copyPixelBytes() {
  static std::vector<uint8_t> source(mixBytes, 0x5a);
  static std::vector<uint8_t> target(mixBytes, 0);
  const auto start = Clock::now();
  std::memcpy(target.data(), source.data(), mixBytes);
  benchmark::ClobberMemory();
  return secondsSince(start);
}

void BM_MixColour(benchmark::State& state) {
  static HostBitmap bitmap = [] {
    HostBitmap b;
    if (b.allocate(mixSide, mixSide)) b.fill({200, 50, 100, 255});
    return b;
  }();
  if (bitmap.isEmpty()) return state.SkipWithError("no memory for the bitmap");
  cinema::setWorkerCount(static_cast<int32_t>(state.range(0)));
  const std::array<int32_t, 3> colour{127, 0, 255};
  double mixed = 0;
  double copied = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Zv::conversion::blendBitmap(bitmap, Zv::conversion::mixBlend, 0.5f, colour);
    benchmark::ClobberMemory();
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    mixed += seconds;
    copied += copyPixelBytes();
  }
  cinema::setWorkerCount(0);
  const double iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mixBytes));
  state.counters["memcpy_ms"] = copied / iterations * 1e3;
  state.counters["ratio_to_memcpy"] = mixed / copied;
}

// --- Material export ---

constexpr int32_t materialCount = 1000;
constexpr int32_t slotsPerMaterial = 5;

// The materials, their set, and one session per form with its own cache folder. Members are
// destroyed in reverse: the sessions (and their connectors) go before the materials.
struct MaterialScene {
  MaterialScene() {
    document = std::make_unique<cinema::BaseDocument>();
    HostBitmap image;
    if (!image.allocate(64, 64)) std::abort();
    image.fill({120, 90, 60, 255});
    shared = fileOf(scratchFolder() / "shared.png");
    if (!image.savePng(shared)) std::abort();
    for (int32_t i = 0; i < materialCount; ++i) {
      const std::string name = "Material" + std::to_string(i);
      materials.push_back(makeMaterial(name));
      materialSet.insert(Zv::TextureKey{materials.back().get(), String(name), String(name + "[" + std::to_string(i) + "]")});
    }
    for (uint32_t version : {0u, 1u}) {
      const fs::path cache = scratchFolder() / ("cache_v" + std::to_string(version + 1));
      fs::create_directories(cache);
      auto& session = sessions[version];
      session = std::make_unique<Zv::SyncSession>();
      session->document = document.get();
      session->documentFolder = fileOf(scratchFolder());
      session->cacheFolder = fileOf(cache);
      session->materialVersion = version;
      session->connector = Zv::createConnector();
      Zv::setMaterialVersion(session->connector, static_cast<int32_t>(version));
    }
  }

  cinema::HostShader* bitmapShader(HostMaterial& material) const {
    auto shader = std::make_unique<cinema::HostShader>(cinema::shaderBitmap);
    shader->setParameter(cinema::bitmapFile, cinema::GeData(shared));
    return material.addShader(std::move(shader));
  }

  // Colour at full strength (so its image is copied, not mixed), a first reflectance layer of
  // kind 2 with a roughness map, bump, normal and alpha.
  std::unique_ptr<HostMaterial> makeMaterial(const std::string& name) const {
    auto material = std::make_unique<HostMaterial>(String(name));
    material->setParameter(2100, cinema::GeData(cinema::Vec3{1, 1, 1}));
    material->setParameter(2101, cinema::GeData(1.0));
    material->setParameter(2102, cinema::GeData(1.0));
    for (const int32_t channel : {cinema::channelColor, cinema::channelBump, cinema::channelNormal, cinema::channelAlpha}) {
      material->setChannelState(channel, true);
      material->setChannelShader(channel, bitmapShader(*material));
    }
    material->setChannelState(cinema::channelReflectance, true);
    const int32_t base = material->addReflectanceLayer(5).base();
    material->setParameter(base + 16, cinema::GeData(int32_t{2}));
    material->setParameter(base + 40, cinema::GeData(cinema::LinkValue{bitmapShader(*material)}));
    return material;
  }

  std::unique_ptr<cinema::BaseDocument> document;
  Filename shared;
  std::vector<std::unique_ptr<HostMaterial>> materials;
  Zv::MaterialSet materialSet;
  std::array<std::unique_ptr<Zv::SyncSession>, 2> sessions;
};

// Every record holds its five slots, each with its file.
bool everySlotHasItsFile(const Zv::SyncSession& session) {
  if (session.materialMap.size() != materialCount) return false;
  for (const auto& [key, record] : session.materialMap) {
    if (record->textures.size() != slotsPerMaterial) return false;
    for (const auto& slot : record->textures) {
      if (!slot->hasImage) return false;
    }
  }
  return true;
}

size_t xmlLines(const Zv::SyncSession& session) {
  size_t lines = 0;
  std::u16string xml;
  for (const auto& [key, record] : session.materialMap) {
    xml.clear();
    for (const char16_t c : Zv::conversion::writeMaterialXml(xml, *record)) lines += c == u'\n';
  }
  return lines;
}

// `lines` element lines of a float each, as "%g"-like text; the seconds taken.
double formatXmlLines(size_t lines) {
  static std::string xml;
  const auto start = Clock::now();
  xml.clear();
  char number[32];
  for (size_t i = 0; i < lines; ++i) {
    xml += "<Roughness>";
    xml.append(number, std::to_chars(number, number + sizeof number, 0.25f + static_cast<float>(i % 64)).ptr);
    xml += "</Roughness>\n";
  }
  benchmark::DoNotOptimize(xml.data());
  benchmark::ClobberMemory();
  return secondsSince(start);
}

void BM_SendMaterials(benchmark::State& state, uint32_t version) {
  isolateFromRenderers();
  static MaterialScene scene;
  Zv::SyncSession& session = *scene.sessions[version];
  // The first export writes every file; the timed ones find them current.
  if (session.textureCache.empty() && !Zv::sendMaterials(session, scene.materialSet)) {
    return state.SkipWithError("the first export failed");
  }
  const size_t cachedFiles = session.textureCache.size();
  const size_t lines = xmlLines(session);
  double sent = 0;
  double formatted = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const bool ok = Zv::sendMaterials(session, scene.materialSet);
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    sent += seconds;
    if (!ok || !everySlotHasItsFile(session) || session.textureCache.size() != cachedFiles) {
      state.SkipWithError("the export did not give every slot its cached file");
    }
    cinema::statusBar().clear();  // it keeps every text shown
    formatted += formatXmlLines(lines);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * materialCount);
  state.counters["cached_files"] = static_cast<double>(cachedFiles);
  state.counters["xml_lines"] = static_cast<double>(lines);
  state.counters["per_material_us"] = sent / iterations / materialCount * 1e6;
  state.counters["xml_lines_ms"] = formatted / iterations * 1e3;
  state.counters["ratio_to_xml_lines"] = sent / formatted;
}

}  // namespace

BENCHMARK(BM_Bake)->ArgName("side")->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BakeSlot)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MixColour)->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_SendMaterials, v1_xml, 0u)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_SendMaterials, v2_properties, 1u)->Unit(benchmark::kMillisecond)->UseManualTime();
