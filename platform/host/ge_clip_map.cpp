/*
 * Draws into an off-screen bitmap with computed text metrics in place of a real font, each code
 * point becoming one solid cell. Init has to succeed before drawing shows: rectangles and text
 * both end in one clipped fill that does nothing on an empty canvas. Font size and colour are kept
 * apart from the bitmap, so they survive Init and Destroy.
 */
#include "ge_clip_map.h"

#include <algorithm>
#include <cmath>

#include "host_utf8.h"

namespace cinema {

namespace {

uint8_t channel(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// Fills what of the rectangle lies on the canvas; 64-bit corners so no cell position overflows.
void fillClipped(HostBitmap& canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2, PixelRgba colour) {
  if (canvas.isEmpty()) return;
  // Corners may come in either order. A rectangle wholly outside gives an empty range, such as x
  // from 0 to -5, and the loops do not run.
  const int64_t left = std::max<int64_t>(std::min(x1, x2), 0);
  const int64_t right = std::min<int64_t>(std::max(x1, x2), canvas.width() - 1);
  const int64_t top = std::max<int64_t>(std::min(y1, y2), 0);
  const int64_t bottom = std::min<int64_t>(std::max(y1, y2), canvas.height() - 1);
  for (int64_t y = top; y <= bottom; ++y)
    for (int64_t x = left; x <= right; ++x) canvas.setPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
}

}  // namespace

bool GeClipMap::Init(int32_t width, int32_t height, int32_t bitsPerPixel) {
  Destroy();
  if (width < 1 || height < 1 || bitsPerPixel != 32 || int64_t{width} * height > maxPixels) return false;
  HostBitmap canvas;
  if (!canvas.allocate(width, height, true)) return false;
  canvas.fill({0, 0, 0, 0});
  bitmap_ = std::move(canvas);
  return true;
}

void GeClipMap::Destroy() { bitmap_ = HostBitmap(); }

// Cells are 0.5 · size wide; cell i starts at ceil(i · cell width), so n cells end exactly at the
// text's width, ceil(n · cell width).
int32_t GeClipMap::GetTextWidth(const String& text) const {
  return static_cast<int32_t>(std::ceil(0.5 * std::max(fontSize_, 0.0) * codePointCount(utf8Of(text))));
}

int32_t GeClipMap::GetTextHeight() const { return static_cast<int32_t>(std::ceil(1.25 * std::max(fontSize_, 0.0))); }

void GeClipMap::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  fillClipped(bitmap_, x1, y1, x2, y2, colour());
}

void GeClipMap::TextAt(int32_t x, int32_t y, const String& text) {
  const double cell = 0.5 * std::max(fontSize_, 0.0);
  const int32_t height = GetTextHeight();
  const int32_t count = codePointCount(utf8Of(text));
  for (int32_t i = 0; i < count; ++i) {
    // At size 13 a cell is 6.5 wide: the first covers x+0 to x+6, the second x+7 to x+12, with no
    // gap or overlap.
    const int64_t left = x + static_cast<int64_t>(std::ceil(i * cell));
    const int64_t right = x + static_cast<int64_t>(std::ceil((i + 1) * cell)) - 1;
    // At size 0 right is left - 1 and the height is 0; the fill would sort such corners and paint,
    // hence the test.
    if (right >= left && height > 0) fillClipped(bitmap_, left, y, right, int64_t{y} + height - 1, colour());
  }
}

PixelRgba GeClipMap::colour() const {
  return {channel(color_[0]), channel(color_[1]), channel(color_[2]), channel(color_[3])};
}

}  // namespace cinema
