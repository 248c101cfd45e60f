// Camera animation on the host stand-in: syncCameraAnimation over a range of 10,000 frames with
// four selected cameras keyed over all of it, so 40,000 key frames of 7 value groups (position,
// rotation, field of view) of 5 doubles each are built in the connector's entities. Each frame
// also sets the document's time and evaluates its tracks, as the host does.
//
// No renderer runs (the shared-memory names are this process's own), so the send finds no
// renderer status and returns at once, keeping the animations; they are dropped untimed after
// each iteration. Beside it, the reference: the same 1,400,000 doubles formatted as text with
// std::to_chars, the least work any JSON form of the key frames needs. "ratio_to_to_chars"
// relates the two.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base_document.h"
#include "conversion/cameras/camera_animation.h"
#include "host_camera.h"
#include "host_object.h"
#include "host_rotation.h"
#include "session/sync_session.h"
#include "sync_connector.h"

namespace {

using cinema::HostObject;
using cinema::HostTime;
using Clock = std::chrono::steady_clock;

constexpr int32_t frames = 10'000;
constexpr int32_t cameraCount = 4;
constexpr int32_t fps = 30;
constexpr size_t groupsPerKeyFrame = 3 + 3 + 1;
constexpr size_t referenceDoubles = size_t{frames} * cameraCount * groupsPerKeyFrame * 5;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Status reads must not find a renderer another program started.
void isolateFromRenderers() {
  [[maybe_unused]] static const bool done =
      setenv("ZV_SHM_PREFIX", ("zvbench" + std::to_string(getpid()) + "_").c_str(), 1) == 0;
}

// Four cameras flying over the whole range: position and heading keyed at its first and last frame.
struct AnimatedScene {
  AnimatedScene() {
    document.SetParameter(cinema::documentFps, cinema::GeData(int32_t{fps}));
    document.SetParameter(cinema::documentMinTime, cinema::GeData(HostTime{0, 1}));
    document.SetParameter(cinema::documentMaxTime, cinema::GeData(HostTime{frames - 1, fps}));
    document.setRenderSettings(cinema::RenderSettings{1920, 1080});
    std::vector<HostObject*> cameras;
    for (int32_t i = 0; i < cameraCount; ++i) {
      auto camera = std::make_unique<HostObject>(cinema::objectCamera, cinema::String("Camera" + std::to_string(i)));
      camera->setParameter(cinema::cameraFocalLength, cinema::GeData(24.0 + i));
      camera->addTrack({cinema::TrackTarget::PositionX, 0, {{{0, 1}, 0.0}, {{frames - 1, fps}, 1000.0 * (i + 1)}}});
      camera->addTrack({cinema::TrackTarget::RotationH, 0, {{{0, 1}, 0.0}, {{frames - 1, fps}, 6.0}}});
      cameras.push_back(document.insertObject(std::move(camera)));
    }
    document.setSelectedObjects(cameras);
    session.document = &document;
    session.connector = Zv::createConnector();
  }
  ~AnimatedScene() {
    Zv::destroyConnector(session.connector);
    session.connector = nullptr;
  }

  cinema::BaseDocument document;
  Zv::SyncSession session;  // after the document: it goes first
};

size_t keyFrames(const Zv::SyncConnector& connector) {
  size_t count = 0;
  for (const auto& [name, animation] : connector.engine.cameraAnimations) count += animation->keyFrames.size();
  return count;
}

// Formats values like the key frames' (centimetres, radians, degrees and the 1.0 tangents) as
// shortest decimal text; the seconds taken.
double formatReference() {
  static const std::vector<double> values = [] {
    std::vector<double> v(referenceDoubles, 1.0);
    for (size_t i = 0; i < v.size(); i += 5) v[i] = 0.1 * static_cast<double>(i) + 1.0 / 3.0;
    return v;
  }();
  static std::vector<char> text(referenceDoubles * 24);
  const auto start = Clock::now();
  char* out = text.data();
  char* const end = text.data() + text.size();
  for (const double value : values) {
    out = std::to_chars(out, end, value).ptr;
    *out++ = ',';
  }
  benchmark::DoNotOptimize(out);
  benchmark::ClobberMemory();
  return secondsSince(start);
}

void BM_CameraAnimation(benchmark::State& state) {
  isolateFromRenderers();
  static AnimatedScene scene;
  double recorded = 0;
  double formatted = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int32_t cameras = Zv::syncCameraAnimation(scene.session);
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    recorded += seconds;
    if (cameras != cameraCount || keyFrames(*scene.session.connector) != size_t{frames} * cameraCount) {
      state.SkipWithError("the connector does not hold 4 x 10,000 key frames");
    }
    scene.session.connector->engine.cameraAnimations.clear();
    formatted += formatReference();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * frames * cameraCount);  // key frames
  state.counters["to_chars_ms"] = formatted / iterations * 1e3;
  state.counters["ratio_to_to_chars"] = recorded / formatted;
}

}  // namespace

BENCHMARK(BM_CameraAnimation)->Unit(benchmark::kMillisecond)->UseManualTime();
