// The host's off-screen canvas: a 32-bit RGBA image the plug-in draws text and rectangles into,
// then blits from its bitmap.
//
// Headless with deterministic metrics: text of n characters (code points) at font size s is
// 0.5 · s · n wide and 1.25 · s high (rounded up); TextAt fills each character's cell with the
// colour. Init refuses a side below 1 and an area above maxPixels, so a caller's failure path can
// be tested; nothing is drawn outside the image.
//
// Thread rules: one thread at a time per canvas.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "host_bitmap.h"
#include "host_string.h"

namespace cinema {

class GeClipMap {
 public:
  static constexpr int64_t maxPixels = int64_t{4096} * 4096;

  // Makes a width × height canvas, transparent black; false (and empty) when refused.
  bool Init(int32_t width, int32_t height, int32_t bitsPerPixel = 32);
  void Destroy();
  void BeginDraw() {}
  void EndDraw() {}
  // The default font at `size` pixels.
  void SetFont(double size) { fontSize_ = size; }
  int32_t GetTextWidth(const String& text) const;
  int32_t GetTextHeight() const;
  void SetColor(int32_t r, int32_t g, int32_t b, int32_t a = 255) { color_ = {r, g, b, a}; }
  // Fills (x1, y1) to (x2, y2), both included.
  void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void TextAt(int32_t x, int32_t y, const String& text);

  int32_t GetBw() const { return bitmap_.width(); }
  int32_t GetBh() const { return bitmap_.height(); }
  // The canvas as a bitmap with alpha; empty before Init.
  const HostBitmap& GetBitmap() const { return bitmap_; }

 private:
  PixelRgba colour() const;

  HostBitmap bitmap_;
  double fontSize_ = 12;
  std::array<int32_t, 4> color_{0, 0, 0, 255};
};

}  // namespace cinema
