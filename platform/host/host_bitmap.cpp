#include "host_bitmap.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "host_utf8.h"

// stb_image and stb_image_write are compiled here, once, private to this file: only the four
// formats the host reads through stb, from memory (this file reads and writes the files itself, so
// failures carry the system's reason), and PNG compression through zlib at its fastest level.
namespace {
unsigned char* compressFast(unsigned char* data, int length, int* outLength, int quality);
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STBIW_ZLIB_COMPRESS compressFast
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// stb's own deflate is slow; zlib at level 1 makes the PNG files the exports write quickly.
unsigned char* compressFast(unsigned char* data, int length, int* outLength, int) {
  uLongf size = compressBound(static_cast<uLong>(length));
  auto* out = static_cast<unsigned char*>(malloc(size));  // stb frees it
  if (!out) return nullptr;
  if (compress2(out, &size, data, static_cast<uLong>(length), Z_BEST_SPEED) != Z_OK) {
    free(out);
    return nullptr;
  }
  *outLength = static_cast<int>(size);
  return out;
}

}  // namespace

namespace cinema {

namespace {

// A decoded image before it replaces a bitmap's pixels.
struct Decoded {
  int32_t width = 0;
  int32_t height = 0;
  bool hasAlpha = false;
  std::vector<uint8_t> rgba;
};

// Empty when a width × height image is within the limits, else what is wrong with it.
std::string sizeError(int64_t width, int64_t height) {
  if (width >= 1 && height >= 1 && width <= HostBitmap::maxSide && height <= HostBitmap::maxSide &&
      width * height <= HostBitmap::maxPixels) {
    return {};
  }
  return std::to_string(width) + " x " + std::to_string(height) + " pixels is no size the host takes";
}

// ---- Files ----

// Reads the whole of `path` into `bytes`; empty, or the reason it cannot. stb measures its input
// in int, so larger files are refused.
std::string readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::unique_ptr<FILE, decltype(&fclose)> file(fopen(path.c_str(), "rb"), fclose);
  if (!file) return std::string("cannot be opened (") + strerror(errno) + ")";
  struct stat status {};
  if (fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) return "is no regular file";
  if (status.st_size > INT_MAX) return "is too large";
  bytes.resize(static_cast<size_t>(status.st_size));
  if (fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return std::string("cannot be read (") + (ferror(file.get()) ? strerror(errno) : "shorter than its size") + ")";
  }
  return {};
}

// Writes `bytes` to `path`, replacing a file there; empty, or the reason it cannot. A failed write
// removes what it left, so no half image lies in the cache folder.
std::string writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return std::string("cannot be written (") + strerror(errno) + ")";
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int writeError = errno;
  const bool closed = fclose(file) == 0;
  if (written && closed) return {};
  const std::string reason = strerror(written ? errno : writeError);
  remove(path.c_str());
  return "cannot be written (" + reason + ")";
}

// ---- stb: PNG, JPEG, BMP, TGA ----

std::string decodeWithStb(const std::vector<uint8_t>& bytes, Decoded& image) {
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  // The header first, so a file cannot make stb allocate for a size the host refuses.
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    return std::string("not a readable image (") + stbi_failure_reason() + ")";
  }
  if (std::string error = sizeError(width, height); !error.empty()) return error;
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4), stbi_image_free);
  if (!pixels) return std::string("not a readable image (") + stbi_failure_reason() + ")";
  image.width = width;
  image.height = height;
  image.hasAlpha = channels == 2 || channels == 4;  // grey + alpha, or RGBA
  image.rgba.assign(pixels.get(), pixels.get() + size_t(width) * size_t(height) * 4);
  return {};
}

// ---- libtiff: TIFF, read from memory ----

struct MemoryFile {
  const std::vector<uint8_t>& bytes;
  uint64_t position = 0;
};

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto& file = *static_cast<MemoryFile*>(handle);
  if (size <= 0 || file.position >= file.bytes.size()) return 0;
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size), file.bytes.size() - file.position);
  memcpy(buffer, file.bytes.data() + file.position, count);
  file.position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto& file = *static_cast<MemoryFile*>(handle);
  const uint64_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.bytes.size() : 0;
  file.position = base + offset;  // past the end is allowed; reads there return nothing
  return file.position;
}

int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

// libtiff reports through handlers; the first error becomes the message, warnings (unknown tags
// and the like) are dropped rather than printed by the process-wide default.
int keepFirstError(TIFF*, void* message, const char*, const char* format, va_list args) {
  auto& text = *static_cast<std::string*>(message);
  if (text.empty()) {
    char buffer[512];
    vsnprintf(buffer, sizeof buffer, format, args);
    text = buffer;
  }
  return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's RGBA reader takes the first extra sample as alpha when it is marked as alpha, or marked
// as nothing in particular beside three colours.
bool tiffHasAlpha(TIFF* tiff) {
  uint16_t count = 0, samples = 0;
  uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (count == 0 || !kinds) return false;
  return kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA ||
         (kinds[0] == EXTRASAMPLE_UNSPECIFIED && samples > 3);
}

// libtiff hands colours multiplied by alpha; the host's bitmap holds them straight.
uint8_t straight(uint32_t colour, uint32_t alpha) {
  return alpha == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}

void unpackRaster(const std::vector<uint32_t>& raster, bool hasAlpha, std::vector<uint8_t>& rgba) {
  rgba.resize(raster.size() * 4);
  for (size_t i = 0; i < raster.size(); ++i) {
    const uint32_t p = raster[i], a = hasAlpha ? TIFFGetA(p) : 255;
    rgba[i * 4 + 0] = straight(TIFFGetR(p), a);
    rgba[i * 4 + 1] = straight(TIFFGetG(p), a);
    rgba[i * 4 + 2] = straight(TIFFGetB(p), a);
    rgba[i * 4 + 3] = static_cast<uint8_t>(a);
  }
}

std::string decodeWithLibtiff(const std::vector<uint8_t>& bytes, Decoded& image) {
  std::string error;
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                            TIFFOpenOptionsFree);
  if (!options) return "out of memory";
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepFirstError, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropWarning, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), HostBitmap::maxPixels * 4);
  MemoryFile file{bytes};
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(
      TIFFClientOpenExt("image", "rm", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                        tiffUnmap, options.get()),
      TIFFClose);
  const auto failed = [&](const char* what) { return std::string(what) + " (" + error + ")"; };
  if (!tiff) return failed("not a readable TIFF image");
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  if (std::string sizeProblem = sizeError(width, height); !sizeProblem.empty()) return sizeProblem;
  char reason[1024] = "";
  if (!TIFFRGBAImageOK(tiff.get(), reason)) return std::string("not a TIFF image the host reads (") + reason + ")";
  std::vector<uint32_t> raster(size_t(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1) ||
      !error.empty()) {
    return failed("not a readable TIFF image");
  }
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.hasAlpha = tiffHasAlpha(tiff.get());
  unpackRaster(raster, image.hasAlpha, image.rgba);
  return {};
}

// ---- Choosing the decoder ----

bool startsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

bool isTiff(const std::vector<uint8_t>& bytes) {
  // Little- or big-endian, classic (42) or BigTIFF (43).
  return startsWith(bytes, {'I', 'I', 42, 0}) || startsWith(bytes, {'M', 'M', 0, 42}) ||
         startsWith(bytes, {'I', 'I', 43, 0}) || startsWith(bytes, {'M', 'M', 0, 43});
}

bool isPng(const std::vector<uint8_t>& bytes) {
  return startsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
}

// stb ignores checksums and stops once it has the pixels, so a PNG cut inside its end chunk would
// pass. The end chunk is always the same 12 bytes (empty, so its CRC is fixed); it must be there.
bool hasPngEnd(const std::vector<uint8_t>& bytes) {
  static constexpr uint8_t end[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  return std::search(bytes.begin(), bytes.end(), std::begin(end), std::end(end)) != bytes.end();
}

bool hasStbSignature(const std::vector<uint8_t>& bytes) {
  return isPng(bytes) || startsWith(bytes, {0xff, 0xd8, 0xff}) || startsWith(bytes, {'B', 'M'});
}

// ---- Icons: an ICO file whose images are PNG ----
//
// An icon file is a 6-byte header, a table of 16-byte entries, then the images; numbers are
// little-endian. A 32 x 32 icon holding one PNG of 229 bytes:
//   00 00  01 00  01 00                 reserved 0, type 1 (icon), 1 image
//   20 20 00 00 01 00 20 00             width 32, height 32 (0 means 256), colours, reserved,
//                                       planes 1, 32 bits a pixel
//   e5 00 00 00  16 00 00 00            the image's size (229) and its offset (22)
//   89 50 4e 47 ...                     the PNG image

uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + size_t(i)];
  return value;
}

// The largest side an icon entry states.
uint32_t iconSide(const std::vector<uint8_t>& bytes, size_t entry) {
  const auto side = [](uint8_t stored) { return stored == 0 ? 256u : uint32_t{stored}; };
  return std::max(side(bytes[entry]), side(bytes[entry + 1]));
}

// Reads the icon's largest image, which the host shows best scaled down. Only PNG images are
// read: a BMP image in an icon is refused by name.
std::string decodeIcon(const std::vector<uint8_t>& bytes, Decoded& image) {
  constexpr size_t headerSize = 6, entrySize = 16;
  if (bytes.size() < headerSize || littleEndian(bytes, 0, 2) != 0 || littleEndian(bytes, 2, 2) != 1) {
    return "is no icon (no icon header)";
  }
  const size_t count = littleEndian(bytes, 4, 2);
  if (count == 0) return "is an icon without images";
  if (bytes.size() < headerSize + count * entrySize) return "is an icon cut short (in its image table)";
  size_t best = headerSize;
  for (size_t entry = best + entrySize; entry < headerSize + count * entrySize; entry += entrySize) {
    if (iconSide(bytes, entry) > iconSide(bytes, best)) best = entry;
  }
  const size_t size = littleEndian(bytes, best + 8, 4), offset = littleEndian(bytes, best + 12, 4);
  if (offset > bytes.size() || size > bytes.size() - offset) return "is an icon cut short (in its image)";
  const std::vector<uint8_t> png(bytes.begin() + std::ptrdiff_t(offset), bytes.begin() + std::ptrdiff_t(offset + size));
  if (!isPng(png)) return "is an icon whose image is no PNG (the host reads PNG icon images only)";
  if (!hasPngEnd(png)) return "is an icon cut short (its PNG image has no end chunk)";
  return decodeWithStb(png, image);
}

bool hasImageSuffix(const Filename& file) {
  for (const char* suffix : {"png", "jpg", "jpeg", "bmp", "tga", "tif", "tiff", "ico"}) {
    if (file.CheckSuffix(String(suffix))) return true;
  }
  return false;
}

std::string decode(const Filename& file, Decoded& image) {
  if (!hasImageSuffix(file)) {
    return "has no suffix of an image type the host reads (png, jpg, jpeg, bmp, tga, tif, tiff, ico)";
  }
  std::vector<uint8_t> bytes;
  if (std::string error = readFile(utf8Of(file.GetString()), bytes); !error.empty()) return error;
  if (bytes.empty()) return "is empty";
  // An icon's header is too weak a signature (a TGA may begin the same way): the suffix vouches.
  if (file.CheckSuffix(String("ico"))) return decodeIcon(bytes, image);
  if (isTiff(bytes)) return decodeWithLibtiff(bytes, image);
  if (isPng(bytes) && !hasPngEnd(bytes)) return "is a PNG image cut short (no end chunk)";
  // TGA has no signature: only the suffix vouches for it.
  if (hasStbSignature(bytes) || file.CheckSuffix(String("tga"))) return decodeWithStb(bytes, image);
  return "is no PNG, JPEG, BMP, TGA or TIFF image";
}

// ---- Saving ----

// Keeps the bytes stb hands over; stb is C and must not see an exception.
struct PngBuffer {
  std::vector<uint8_t> bytes;
  bool outOfMemory = false;
};

void appendPng(void* context, void* data, int size) {
  auto& buffer = *static_cast<PngBuffer*>(context);
  try {
    const auto* begin = static_cast<const uint8_t*>(data);
    buffer.bytes.insert(buffer.bytes.end(), begin, begin + size);
  } catch (const std::bad_alloc&) {
    buffer.outOfMemory = true;
  }
}

// One channel (alpha), three (colour) or four (all) of every RGBA pixel, packed.
std::vector<uint8_t> packChannels(const std::vector<uint8_t>& rgba, int first, int count) {
  std::vector<uint8_t> packed(rgba.size() / 4 * size_t(count));
  for (size_t pixel = 0, out = 0; pixel < rgba.size(); pixel += 4) {
    for (int c = 0; c < count; ++c) packed[out++] = rgba[pixel + size_t(first + c)];
  }
  return packed;
}

}  // namespace

// ---- HostBitmap ----

BitmapStatus HostBitmap::allocate(int32_t width, int32_t height, bool withAlpha) {
  const auto failed = [&](const std::string& why) {
    return BitmapStatus::failure("cannot allocate a " + std::to_string(width) + " x " + std::to_string(height) +
                                 " bitmap (" + why + ")");
  };
  if (std::string error = sizeError(width, height); !error.empty()) return failed(error);
  if (!bitmapFaults().admit(BitmapOperation::allocate)) return failed("planned failure");
  try {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    rgba_ = std::move(pixels);
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  }
  width_ = width;
  height_ = height;
  hasAlpha_ = withAlpha;
  return BitmapStatus::success();
}

BitmapStatus HostBitmap::load(const Filename& file) {
  const std::string path = utf8Of(file.GetString());
  if (!bitmapFaults().admit(BitmapOperation::load)) return BitmapStatus::failure(path + ": planned load failure");
  Decoded image;
  std::string error;
  try {
    error = decode(file, image);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  if (!error.empty()) return BitmapStatus::failure(path + ": " + error);
  width_ = image.width;
  height_ = image.height;
  hasAlpha_ = image.hasAlpha;
  rgba_ = std::move(image.rgba);
  return BitmapStatus::success();
}

BitmapStatus HostBitmap::savePng(const Filename& file) const { return savePngChannels(file, false); }

BitmapStatus HostBitmap::saveAlphaPng(const Filename& file) const { return savePngChannels(file, true); }

BitmapStatus HostBitmap::savePngChannels(const Filename& file, bool alphaOnly) const {
  assert(!isEmpty());
  const std::string path = utf8Of(file.GetString());
  if (!bitmapFaults().admit(BitmapOperation::save)) return BitmapStatus::failure(path + ": planned save failure");
  const int channels = alphaOnly ? 1 : hasAlpha_ ? 4 : 3;
  PngBuffer png;
  std::string error;
  try {
    const std::vector<uint8_t> packed =
        channels == 4 ? std::vector<uint8_t>() : packChannels(rgba_, alphaOnly ? 3 : 0, channels);
    const uint8_t* pixels = channels == 4 ? rgba_.data() : packed.data();
    if (!stbi_write_png_to_func(appendPng, &png, width_, height_, channels, pixels, width_ * channels) ||
        png.outOfMemory) {
      error = "cannot be encoded as PNG (out of memory)";
    }
  } catch (const std::bad_alloc&) {
    error = "cannot be encoded as PNG (out of memory)";
  }
  if (error.empty()) error = writeFile(path, png.bytes);
  return error.empty() ? BitmapStatus::success() : BitmapStatus::failure(path + ": " + error);
}

void HostBitmap::dropAlpha() {
  for (size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
  hasAlpha_ = false;
}

size_t HostBitmap::offset(int32_t x, int32_t y) const {
  assert(x >= 0 && x < width_ && y >= 0 && y < height_);
  return (size_t(y) * size_t(width_) + size_t(x)) * 4;
}

PixelRgba HostBitmap::pixel(int32_t x, int32_t y) const {
  const uint8_t* p = rgba_.data() + offset(x, y);
  return {p[0], p[1], p[2], p[3]};
}

void HostBitmap::setPixel(int32_t x, int32_t y, PixelRgba value) {
  uint8_t* p = rgba_.data() + offset(x, y);
  p[0] = value.r;
  p[1] = value.g;
  p[2] = value.b;
  p[3] = hasAlpha_ ? value.a : 255;
}

void HostBitmap::fill(PixelRgba value) {
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) setPixel(x, y, value);
  }
}

// ---- BitmapFaults ----

void BitmapFaults::fail(BitmapOperation operation, int n) {
  assert(n >= 1);
  const std::lock_guard lock(mutex_);
  const int index = static_cast<int>(operation);
  planned_[index].insert(calls_[index] + n);
}

void BitmapFaults::clear() {
  const std::lock_guard lock(mutex_);
  for (int i = 0; i < 3; ++i) {
    calls_[i] = 0;
    planned_[i].clear();
  }
}

bool BitmapFaults::admit(BitmapOperation operation) {
  const std::lock_guard lock(mutex_);
  const int index = static_cast<int>(operation);
  return planned_[index].erase(++calls_[index]) == 0;
}

BitmapFaults& bitmapFaults() {
  static BitmapFaults faults;
  return faults;
}

}  // namespace cinema
