// Where the plug-in draws: a user area, or a cell of a tree view. Headless: every call is recorded
// as a typed record, in order, so tests read back what was drawn (colours, positions, texts,
// blits). The records of a surface are cleared when a new draw begins.
//
// Colours are either a host colour id (the theme's colours: 1101 background, 1003 text, 999
// transparent, 1157 selected text, ...) or an RGB vector with components 0..1.
//
// Thread rules: the host draws on its main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host_string.h"
#include "host_vector.h"

namespace cinema {

class HostBitmap;

// Text alignment flags of DrawText.
inline constexpr int32_t textLeft = 0;
inline constexpr int32_t textRight = 2;
inline constexpr int32_t textCenterV = 16;  // vertically centred on y

// Blit flags of DrawBitmap.
inline constexpr int32_t blitAlpha = 256;
inline constexpr int32_t blitNormalScale = 1;

// A colour as the host takes it: a colour id or an RGB vector.
using DrawColor = std::variant<int32_t, Vec3>;

struct DrawCall {
  enum class Kind { OffScreen, Clip, Pen, FillRect, FillEllipse, TextColors, Text, Bitmap, Background };
  Kind kind;
  // Clip, FillRect: x1, y1, x2, y2, both corners included (a clip of x, y, w, h is recorded as
  // x, y, x + w - 1, y + h - 1). FillEllipse: centre x, y and radii x, y. Text: x, y, flags.
  // Bitmap: destination x, y, w, h, source x, y, w, h, flags.
  std::vector<int32_t> numbers{};
  DrawColor color = int32_t{0};    // Pen, TextColors (foreground)
  DrawColor background = int32_t{0};  // TextColors
  std::string text{};                // Text (UTF-8)
  int32_t bitmapWidth = 0;           // Bitmap: the blitted bitmap's size
  int32_t bitmapHeight = 0;
  bool operator==(const DrawCall&) const = default;
};

class DrawSurface {
 public:
  virtual ~DrawSurface() = default;

  void OffScreenOn() { record({DrawCall::Kind::OffScreen}); }
  void SetClippingRegion(int32_t x, int32_t y, int32_t w, int32_t h);
  void DrawSetPen(const DrawColor& color);
  // Fills the rectangle from (x1, y1) to (x2, y2), both corners included, with the pen.
  void DrawRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Fills the ellipse of centre (x, y) and radii (rx, ry) with the pen.
  void DrawEllipseFill(int32_t x, int32_t y, int32_t rx, int32_t ry);
  void DrawSetTextCol(const DrawColor& foreground, const DrawColor& background);
  void DrawText(const String& text, int32_t x, int32_t y, int32_t flags = textLeft);
  // The host's height of a line of text in the default font: 12 pixels here.
  int32_t DrawGetFontHeight() const { return 12; }
  // The host's width of `text` in the default font: 6 pixels per character (code point) here.
  int32_t DrawGetTextWidth(const String& text) const;
  void DrawBitmap(const HostBitmap& bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                  int32_t sw, int32_t sh, int32_t flags);
  // The host's default background over the area.
  void OffScreenBackground() { record({DrawCall::Kind::Background}); }

  const std::vector<DrawCall>& drawCalls() const { return calls_; }
  void clearDrawCalls() { calls_.clear(); }

 private:
  void record(DrawCall call) { calls_.push_back(std::move(call)); }
  std::vector<DrawCall> calls_;
};

}  // namespace cinema
