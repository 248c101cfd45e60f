// Baking: renders a host shader into a square bitmap through the host's render preparation.
//
// The host hands each chunk of its parallel loop the index of the worker that runs it, 0 to
// workerCount() - 1 with the calling thread among them. Every index gets its own render record,
// so no chunk is ever left without one (a skipped chunk would stay black).
#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>
#include <vector>

#include "base_document.h"
#include "conversion/textures/texture_files.h"
#include "host_object.h"
#include "host_parallel.h"

namespace Zv::conversion {
namespace {

constexpr int32_t rowsPerChunk = 16;

std::atomic<int32_t> g_bakeResolution{1024};

bool prepareRecord(cinema::RenderRecord& record, int32_t index, int32_t count, const cinema::HostObject& camera) {
  record.setSetting(cinema::renderWorkerIndex, cinema::GeData(index));
  record.setSetting(cinema::renderWorkerCount, cinema::GeData(count));
  return record.init(camera);
}

uint8_t componentByte(double value) {
  if (!(value > 0.0)) return 0;  // NaN too
  return static_cast<uint8_t>(std::min(value, 1.0) * 255.99);
}

void bakeRows(const cinema::HostShader& shader, cinema::HostBitmap& bitmap, cinema::RenderRecord& record,
              int32_t begin, int32_t end) {
  const double width = bitmap.width();
  const double height = bitmap.height();
  for (int32_t y = begin; y < end; ++y) {
    for (int32_t x = 0; x < bitmap.width(); ++x) {
      const cinema::Vec3 c = shader.sample(x / width, y / height, record);
      bitmap.setPixel(x, y, {componentByte(c.x), componentByte(c.y), componentByte(c.z), 255});
    }
  }
}

}  // namespace

int32_t bakeResolution() { return g_bakeResolution.load(); }

void setBakeResolution(int32_t pixels) {
  assert(pixels >= 1 && pixels <= cinema::HostBitmap::maxSide);
  g_bakeResolution.store(pixels);
}

bool bakeShader(const cinema::BaseDocument& document, cinema::HostShader& shader, cinema::HostBitmap& bitmap) {
  assert(!bitmap.isEmpty());
  const int32_t workers = std::max(1, cinema::workerCount());
  std::unique_ptr<cinema::HostObject> temporaryCamera;
  const cinema::HostObject* camera = document.activeView() ? document.activeView()->camera : nullptr;
  if (!camera) {
    temporaryCamera = std::make_unique<cinema::HostObject>(cinema::objectCamera);
    camera = temporaryCamera.get();
  }
  std::vector<cinema::RenderRecord> records(static_cast<size_t>(workers));
  for (int32_t i = 0; i < workers; ++i) {
    if (!prepareRecord(records[static_cast<size_t>(i)], i, workers, *camera)) return false;
  }
  bool baked = shader.prepare(document);
  if (baked) {
    std::atomic<bool> failed{false};
    cinema::parallelLoop(bitmap.height(), rowsPerChunk, [&](int32_t begin, int32_t end, int32_t worker) {
      if (worker >= 0 && worker < workers) {
        bakeRows(shader, bitmap, records[static_cast<size_t>(worker)], begin, end);
        return;
      }
      // The worker count changed since the records were made: render with a record of its own
      // rather than leave the rows black.
      cinema::RenderRecord spare;
      if (prepareRecord(spare, worker, workers, *camera)) bakeRows(shader, bitmap, spare, begin, end);
      else failed.store(true);
    });
    baked = !failed.load();
  }
  shader.release();  // pairs with every prepare, the failed one too
  return baked;
}

}  // namespace Zv::conversion
