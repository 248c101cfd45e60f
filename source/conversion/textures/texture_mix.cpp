// Per-pixel work on a loaded image: the colour mix, the alpha test and the grey image.
//
// Each result depends on its own pixel only, so the loops run over rows (bitmaps are stored row
// by row) in chunks of 16 on the host's parallel loop: the same pixels as a column walk without
// striding a whole row per pixel.
#include <algorithm>
#include <atomic>

#include "conversion/textures/texture_files.h"
#include "host_parallel.h"

namespace Zv::conversion {
namespace {

constexpr int32_t rowsPerChunk = 16;

// Truncates toward zero into 0..255; NaN reads as 0. Every mode clamps, so strengths outside
// 0..1 saturate instead of wrapping.
uint8_t clampToByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(value);
}

// One component, in single precision. Precondition: mode is one of the four MixModes.
float mixComponent(int32_t mode, float strength, float color, float pixel) {
  switch (mode) {
    case mixBlend: return color * (1.0f - strength) + pixel * strength;
    case mixAdd: return pixel * strength + color;
    case mixSubtract: return pixel - color * strength;
    default: return pixel * strength * color / 255.0f;
  }
}

template <typename RowBody>
void forEachRow(int32_t height, const RowBody& body) {
  cinema::parallelLoop(height, rowsPerChunk, [&](int32_t begin, int32_t end, int32_t) {
    for (int32_t y = begin; y < end; ++y) body(y);
  });
}

}  // namespace

void blendBitmap(cinema::HostBitmap& bitmap, int32_t mode, float strength, const std::array<int32_t, 3>& color) {
  if (mode < mixBlend || mode > mixMultiply) return;
  const std::array<float, 3> c{static_cast<float>(color[0]), static_cast<float>(color[1]),
                               static_cast<float>(color[2])};
  forEachRow(bitmap.height(), [&](int32_t y) {
    for (int32_t x = 0; x < bitmap.width(); ++x) {
      cinema::PixelRgba p = bitmap.pixel(x, y);
      p.r = clampToByte(mixComponent(mode, strength, c[0], p.r));
      p.g = clampToByte(mixComponent(mode, strength, c[1], p.g));
      p.b = clampToByte(mixComponent(mode, strength, c[2], p.b));
      bitmap.setPixel(x, y, p);
    }
  });
}

bool hasTransparency(const cinema::HostBitmap& bitmap) {
  if (!bitmap.hasAlpha()) return false;
  // Only ever goes from false to true; every row stops once any row found a value.
  std::atomic<bool> found{false};
  forEachRow(bitmap.height(), [&](int32_t y) {
    for (int32_t x = 0; x < bitmap.width() && !found.load(std::memory_order_relaxed); ++x) {
      if (bitmap.pixel(x, y).a != 255) found.store(true, std::memory_order_relaxed);
    }
  });
  return found.load();
}

void greyBitmap(cinema::HostBitmap& bitmap) {
  forEachRow(bitmap.height(), [&](int32_t y) {
    for (int32_t x = 0; x < bitmap.width(); ++x) {
      cinema::PixelRgba p = bitmap.pixel(x, y);
      const auto grey = static_cast<uint8_t>((p.r + p.g + p.b) / 3);
      p.r = p.g = p.b = grey;
      bitmap.setPixel(x, y, p);
    }
  });
}

}  // namespace Zv::conversion
