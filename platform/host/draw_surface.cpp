/*
 * Appends one DrawCall per drawing call to the surface's list and paints no pixels. What the
 * numbers mean depends on the record's kind.
 */
#include "draw_surface.h"

#include "host_bitmap.h"
#include "host_utf8.h"

namespace cinema {

void DrawSurface::SetClippingRegion(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Both corners are inclusive, so x = 10 with w = 5 records 10 and 14.
  record({DrawCall::Kind::Clip, {x, y, x + w - 1, y + h - 1}});
}

void DrawSurface::DrawSetPen(const DrawColor& color) { record({DrawCall::Kind::Pen, {}, color}); }

void DrawSurface::DrawRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  record({DrawCall::Kind::FillRect, {x1, y1, x2, y2}});
}

void DrawSurface::DrawEllipseFill(int32_t x, int32_t y, int32_t rx, int32_t ry) {
  record({DrawCall::Kind::FillEllipse, {x, y, rx, ry}});
}

void DrawSurface::DrawSetTextCol(const DrawColor& foreground, const DrawColor& background) {
  record({DrawCall::Kind::TextColors, {}, foreground, background});
}

void DrawSurface::DrawText(const String& text, int32_t x, int32_t y, int32_t flags) {
  // The two zeros only fill the colour members that precede `text` in the positional
  // initialisation.
  record({DrawCall::Kind::Text, {x, y, flags}, int32_t{0}, int32_t{0}, utf8Of(text)});
}

// Counts code points, not bytes: "é" takes two bytes in UTF-8 but measures 6 pixels.
int32_t DrawSurface::DrawGetTextWidth(const String& text) const { return 6 * codePointCount(utf8Of(text)); }

void DrawSurface::DrawBitmap(const HostBitmap& bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                             int32_t sy, int32_t sw, int32_t sh, int32_t flags) {
  // Keeps the bitmap's size rather than a reference, so the record may outlive the bitmap.
  record({DrawCall::Kind::Bitmap, {x, y, w, h, sx, sy, sw, sh, flags}, int32_t{0}, int32_t{0}, {}, bitmap.width(),
          bitmap.height()});
}

}  // namespace cinema
