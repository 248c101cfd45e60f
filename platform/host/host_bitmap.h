// The host's bitmap: a width × height image of 8-bit red, green, blue and alpha, as the texture
// code loads, mixes, tests for alpha and saves it.
//
// Loading accepts the host's image suffixes (any case: png, jpg, jpeg, bmp, tga, tif, tiff, ico)
// and refuses any other. The content then picks the decoder: a PNG, JPEG or BMP signature goes to
// stb_image, a TIFF one to libtiff (so a PNG named .jpg still loads); TGA has no signature and is
// tried (by stb_image) only under a tga suffix, so stray bytes never pass for an image. An ico
// file is read as an icon: its largest image, which must be a PNG (the form of the plug-in's own
// icon; icons with BMP images are refused). A bitmap remembers whether its file had an alpha
// channel; without one every alpha value is 255.
//
// Every operation that can fail returns a BitmapStatus; none throws. Malformed files are refused,
// as are PNG and TIFF files cut short (stb reads cut JPEG, BMP and TGA data as far as it goes and
// fills the rest). A failure's message names the file:
//   "/tmp/cache/wood.png: is a PNG image cut short (no end chunk)"
//
// A bitmap is a plain value. Different threads may read and write different pixels of one bitmap
// at once (the texture code works on whole columns in parallel), and load or save different
// bitmaps at once; everything else on one bitmap wants one thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host_filename.h"

namespace cinema {

struct PixelRgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  bool operator==(const PixelRgba&) const = default;
};

// Success, or a failure with a message for the user that names the file (when there is one).
class [[nodiscard]] BitmapStatus {
 public:
  static BitmapStatus success() { return BitmapStatus(true, {}); }
  static BitmapStatus failure(std::string message) { return BitmapStatus(false, std::move(message)); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& message() const { return message_; }

 private:
  BitmapStatus(bool ok, std::string message) : ok_(ok), message_(std::move(message)) {}
  bool ok_;
  std::string message_;
};

class HostBitmap {
 public:
  // Neither side may exceed this, nor the area maxPixels (1 GiB of pixels): a file's header cannot
  // make the stand-in allocate more.
  static constexpr int32_t maxSide = 65535;
  static constexpr int64_t maxPixels = int64_t{1} << 28;

  HostBitmap() = default;  // empty: 0 × 0

  // Makes this a width × height bitmap of opaque black, with an alpha channel when `withAlpha`.
  // Fails for a side below 1, an image over the limits, no memory, or a planned failure; the
  // bitmap is then unchanged.
  BitmapStatus allocate(int32_t width, int32_t height, bool withAlpha = false);

  // Replaces this bitmap by the image in `file`. On failure the bitmap is unchanged.
  BitmapStatus load(const Filename& file);

  // Writes the bitmap as PNG to `file`, replacing a file there: red, green and blue, and alpha
  // when the bitmap has an alpha channel. The image is compressed at zlib's fastest level (the
  // renderer reads it once; the time goes into every export). A failed write leaves no file.
  // Precondition: not empty.
  BitmapStatus savePng(const Filename& file) const;
  // Writes the alpha channel alone as a grey PNG (a mask), as savePng does.
  BitmapStatus saveAlphaPng(const Filename& file) const;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool isEmpty() const { return width_ == 0; }
  // Whether the bitmap has an alpha channel: its file had one, or it was allocated with one.
  bool hasAlpha() const { return hasAlpha_; }
  // Forgets the alpha channel: every alpha becomes 255.
  void dropAlpha();

  // Precondition for the pixel calls: 0 <= x < width(), 0 <= y < height(); y grows downwards.
  PixelRgba pixel(int32_t x, int32_t y) const;
  // Sets a pixel; without an alpha channel its alpha stays 255.
  void setPixel(int32_t x, int32_t y, PixelRgba value);
  void fill(PixelRgba value);

 private:
  size_t offset(int32_t x, int32_t y) const;
  BitmapStatus savePngChannels(const Filename& file, bool alphaOnly) const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  bool hasAlpha_ = false;
  std::vector<uint8_t> rgba_;  // rows top to bottom, 4 bytes a pixel
};

// Planned failures of bitmap operations, for tests of the paths the texture code takes when the
// host cannot allocate, load or save. Process-wide; any thread may call.
enum class BitmapOperation { allocate, load, save };

class BitmapFaults {
 public:
  // Makes the `n`-th call of `operation` from now fail (1: the next one). Precondition: n >= 1.
  void fail(BitmapOperation operation, int n = 1);
  // Forgets planned failures and counts.
  void clear();

  // Counts a call of `operation`; false when it must fail.
  bool admit(BitmapOperation operation);

 private:
  std::mutex mutex_;
  int calls_[3] = {};
  std::set<int> planned_[3];  // call numbers, counted from 1
};

BitmapFaults& bitmapFaults();

}  // namespace cinema
