// Bitmaps, texture-path resolution and the file operations the texture code uses, all through
// real files in a temporary folder. Images are written by stb_image_write and libtiff, so the
// stand-in's readers meet files made by other writers.
#include "host_bitmap.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host_file_ops.h"
#include "host_utf8.h"
#include "temp_dir.h"
#include "texture_paths.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

using cinema::BitmapOperation;
using cinema::FileOperation;
using cinema::Filename;
using cinema::HostBitmap;
using cinema::PixelRgba;
using namespace std::string_literals;

namespace {

Filename file(const std::string& path) { return Filename(cinema::stringOf(path)); }

// ---- Writing test images ----

// 3 × 2 pixels; alpha values stay at 64 or more, so colours survive libtiff's premultiplication.
constexpr int patternWidth = 3;
constexpr int patternHeight = 2;
// Stored row by row: index i is pixel (i % 3, i / 3), so pattern[3] is the first pixel of the
// second row. The colours differ from each other, which makes swapped channels, rows or columns
// show up in a comparison.
const std::vector<PixelRgba> pattern = {{255, 0, 0, 255},  {0, 255, 0, 192},    {0, 0, 255, 128},
                                        {10, 20, 30, 64}, {200, 100, 50, 255}, {255, 255, 255, 100}};

enum class Format { png, jpg, bmp, tga, tif };

// The pattern's pixels reduced to `channels`: 1 grey (red), 2 grey and alpha, 3 RGB, 4 RGBA.
std::vector<uint8_t> packed(const std::vector<PixelRgba>& pixels, int channels) {
  // The result is tightly packed with no padding between rows, as the writers below expect: the
  // row length is always patternWidth * channels. For {10, 20, 30, 64} the bytes are 10 for one
  // channel, 10 64 for two, 10 20 30 for three and 10 20 30 64 for four.
  std::vector<uint8_t> bytes;
  for (const PixelRgba& p : pixels) {
    const uint8_t all[4] = {p.r, p.g, p.b, p.a};
    if (channels <= 2) bytes.push_back(p.r);
    if (channels == 2) bytes.push_back(p.a);
    // The channel test sits in the loop condition, so one- and two-channel images skip the loop
    // and keep just the bytes pushed above.
    for (int c = 0; channels >= 3 && c < channels; ++c) bytes.push_back(all[c]);
  }
  return bytes;
}

// What a file of `channels` made from `p` reads back as.
PixelRgba readBack(PixelRgba p, int channels) {
  // Must mirror packed(): {10, 20, 30, 64} comes back as {10, 10, 10, 64} from two channels and as
  // {10, 20, 30, 255} from three. A file without alpha reads as opaque.
  const uint8_t alpha = channels == 2 || channels == 4 ? p.a : 255;
  return channels <= 2 ? PixelRgba{p.r, p.r, p.r, alpha} : PixelRgba{p.r, p.g, p.b, alpha};
}

// The tags describing the layout have to be set before the first scanline, since libtiff sizes and
// encodes the rows from them. The function returns void because ASSERT_NE needs that.
void writeTiff(const std::string& path, int channels, const std::vector<uint8_t>& bytes) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, patternWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, patternHeight);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, channels <= 2 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  // Without this tag a reader could not tell that the sample beyond grey or RGB is alpha. It is
  // declared unassociated, meaning that the colours are stored without being multiplied by alpha,
  // which is how packed() delivers them.
  if (channels == 2 || channels == 4) {
    const uint16_t kinds[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, kinds);
  }
  std::vector<uint8_t> rows = bytes;  // libtiff wants a writable buffer
  const size_t rowBytes = size_t(patternWidth) * size_t(channels);
  for (uint32_t y = 0; y < patternHeight; ++y) {
    EXPECT_EQ(TIFFWriteScanline(tiff, rows.data() + y * rowBytes, y, 0), 1);
  }
  TIFFClose(tiff);
}

void writeImage(const std::string& path, Format format, int channels) {
  const std::vector<uint8_t> bytes = packed(pattern, channels);
  const int w = patternWidth, h = patternHeight;
  // Starts at 1 for the TIFF case, which assigns nothing here: writeTiff() reports its own
  // failures. The stb writers return 0 on failure, which the assertion at the end catches.
  int written = 1;
  switch (format) {
    case Format::png: written = stbi_write_png(path.c_str(), w, h, channels, bytes.data(), w * channels); break;
    case Format::jpg: written = stbi_write_jpg(path.c_str(), w, h, channels, bytes.data(), 100); break;
    case Format::bmp: written = stbi_write_bmp(path.c_str(), w, h, channels, bytes.data()); break;
    case Format::tga: written = stbi_write_tga(path.c_str(), w, h, channels, bytes.data()); break;
    case Format::tif: writeTiff(path, channels, bytes); break;
  }
  ASSERT_EQ(written, 1) << path;
}

// Every call writes the same file name and reads it back at once, so a later call may overwrite
// the file without harming bytes already returned. A failed assertion in writeImage() leaves only
// that function, so this one still goes on to read the file.
std::string imageBytes(const zv::test::TempDir& dir, Format format, int channels) {
  const std::string path = dir / "made.image";
  writeImage(path, format, channels);
  return zv::test::readFile(path);
}

void paintPattern(HostBitmap& bitmap) {
  // Uses the same row order as the packed files: i = 4 paints pattern[4] at (1, 1).
  for (int i = 0; i < patternWidth * patternHeight; ++i) {
    bitmap.setPixel(i % patternWidth, i / patternWidth, pattern[size_t(i)]);
  }
}

void expectNear(PixelRgba actual, PixelRgba expected, int tolerance, const std::string& where) {
  EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
  EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
  EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
  EXPECT_NEAR(actual.a, expected.a, tolerance) << where;
}

// Clears every process-wide control these tests plan with, before and after each test.
class TextureFiles : public ::testing::Test {
 protected:
  // Faults and texture locations are process-wide, so a plan left over from one test would strike
  // a call in the next. Clearing on both sides also guards against tests outside this fixture.
  void SetUp() override { clearControls(); }
  void TearDown() override { clearControls(); }
  static void clearControls() {
    cinema::bitmapFaults().clear();
    cinema::fileFaults().clear();
    cinema::textureLocations().clear();
  }
  // GoogleTest constructs a new fixture object for each test, so each test gets its own TempDir
  // and file names may repeat between tests.
  zv::test::TempDir dir;
};

// ---- Loading ----

TEST_F(TextureFiles, LoadsEveryHostImageTypeWithItsPixelsAndWhetherItHadAlpha) {
  struct Case {
    const char* name;
    Format format;
    int channels;
    bool hasAlpha;
    int tolerance;  // JPEG is lossy; libtiff premultiplies alpha, which rounds
  };
  // The files cover one to four channels, suffixes in capitals and both spellings of the JPEG and
  // TIFF suffixes. Only the JPEGs and the TIFF with alpha get a tolerance; the rest must match
  // exactly.
  const Case cases[] = {
      {"rgba.png", Format::png, 4, true, 0},      {"UPPER.PNG", Format::png, 4, true, 0},
      {"grey_alpha.png", Format::png, 2, true, 0}, {"rgb.png", Format::png, 3, false, 0},
      {"grey.png", Format::png, 1, false, 0},      {"photo.jpg", Format::jpg, 3, false, 6},
      {"photo.jpeg", Format::jpg, 3, false, 6},    {"rgb.bmp", Format::bmp, 3, false, 0},
      {"rgba.tga", Format::tga, 4, true, 0},       {"rgb.tga", Format::tga, 3, false, 0},
      {"rgba.tif", Format::tif, 4, true, 3},       {"rgb.tiff", Format::tif, 3, false, 0},
      {"grey.tif", Format::tif, 1, false, 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    writeImage(path, c.format, c.channels);
    HostBitmap bitmap;
    const cinema::BitmapStatus status = bitmap.load(file(path));
    ASSERT_TRUE(status) << status.message();
    ASSERT_EQ(bitmap.width(), patternWidth) << c.name;
    ASSERT_EQ(bitmap.height(), patternHeight) << c.name;
    EXPECT_EQ(bitmap.hasAlpha(), c.hasAlpha) << c.name;
    for (int i = 0; i < patternWidth * patternHeight; ++i) {
      // The expectation depends on the channels written, not on the file type: a grey file repeats
      // the red value in all three colours, and a file without alpha must give 255.
      const PixelRgba expected = readBack(pattern[size_t(i)], c.channels);
      expectNear(bitmap.pixel(i % patternWidth, i / patternWidth), expected, c.tolerance,
                 std::string(c.name) + " pixel " + std::to_string(i));
    }
  }
}

// Every alpha value here is 255, so a loader that inferred the flag from the pixel values would
// report no alpha. The flag has to come from the channels stored in the file.
TEST_F(TextureFiles, AnImageWhoseAlphaIsOpaqueEverywhereStillHasAnAlphaChannel) {
  HostBitmap opaque;
  ASSERT_TRUE(opaque.allocate(4, 4, true));
  opaque.fill({9, 8, 7, 255});
  ASSERT_TRUE(opaque.savePng(file(dir / "opaque.png")));

  HostBitmap loaded;
  ASSERT_TRUE(loaded.load(file(dir / "opaque.png")));
  EXPECT_TRUE(loaded.hasAlpha());
  EXPECT_EQ(loaded.pixel(3, 3), (PixelRgba{9, 8, 7, 255}));
}

TEST_F(TextureFiles, RefusesBrokenMissingAndForeignFilesNamingThemAndKeepsTheBitmap) {
  const std::string png = imageBytes(dir, Format::png, 4);
  const std::string tiff = imageBytes(dir, Format::tif, 3);
  std::string hugePng = png;
  // The width follows the 8-byte signature, the 4-byte chunk length and the 4 bytes "IHDR", hence
  // offset 16. It is big-endian: 0x00011170 is 70000. The explicit length 4 keeps the leading zero
  // byte, which would otherwise end the string at once.
  hugePng.replace(16, 4, std::string("\x00\x01\x11\x70", 4));  // IHDR width 70000 (stb skips the CRC)
  std::string corruptPng = png;
  // The signature (8) and the whole IHDR chunk (25) end at 33; the next chunk's length and type
  // take 8 more, so its data starts at 41.
  corruptPng.replace(41, 8, std::string(8, '\xff'));  // the compressed pixels' first bytes
  std::filesystem::create_directory(dir / "folder.png");
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: nothing written
    const char* reason;
  };
  // Several entries isolate one check. picture.gif holds valid PNG bytes, so only its suffix can
  // be the reason; folder.png exists but is a directory; garbage.tga gets a vaguer message than
  // garbage.png. The s suffix on the TIFF text keeps the bytes after its embedded zero.
  const Case cases[] = {
      {"truncated.png", png.substr(0, png.size() / 2), "is a PNG image cut short"},
      {"corrupt.png", corruptPng, "not a readable image"},
      {"garbage.png", "this is not an image", "is no PNG, JPEG, BMP, TGA or TIFF image"},
      {"garbage.tga", "this is not an image at all", "not a readable image"},
      {"truncated.tif", tiff.substr(0, tiff.size() / 2), "not a readable TIFF image"},
      {"garbage.tiff", "II*\0 and then nothing a TIFF reader wants"s, "not a readable TIFF image"},
      {"empty.png", "", "is empty"},
      {"huge.png", hugePng, "70000 x 2 pixels is no size the host takes"},
      {"picture.gif", png, "has no suffix of an image type the host reads"},
      {"missing.png", std::nullopt, "cannot be opened (No such file or directory)"},
      {"folder.png", std::nullopt, "is no regular file"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    if (c.bytes) dir.write(c.name, *c.bytes);
    HostBitmap bitmap;
    // The 2 x 1 size differs from the 3 x 2 of the pattern, so a width of 2 after the failed load
    // shows that the old bitmap was left in place.
    ASSERT_TRUE(bitmap.allocate(2, 1));
    const cinema::BitmapStatus status = bitmap.load(file(path));
    EXPECT_FALSE(status) << c.name;
    // rfind() with start position 0 can match only at the beginning, so this tests that the
    // message starts with the path.
    EXPECT_EQ(status.message().rfind(path + ": ", 0), 0u) << status.message();
    EXPECT_NE(status.message().find(c.reason), std::string::npos) << status.message();
    EXPECT_EQ(bitmap.width(), 2) << c.name;
  }
}

TEST_F(TextureFiles, EveryTruncatedPrefixOfAnImageIsRefusedOrReadWhole) {
  // PNG and TIFF detect the cut; stb reads cut JPEG, BMP and TGA data as far as it goes (and
  // fills the rest), which is no danger, only a damaged picture.
  struct Case {
    const char* name;
    Format format;
    int channels;
    bool mustRefuse;
    size_t step;  // the JPEG is mostly its fixed tables: every 7th cut keeps the test quick
  };
  const Case cases[] = {{"cut.png", Format::png, 4, true, 1},  {"cut.tif", Format::tif, 4, true, 1},
                        {"cut.jpg", Format::jpg, 3, false, 7}, {"cut.bmp", Format::bmp, 3, false, 1},
                        {"cut.tga", Format::tga, 4, false, 1}};
  for (const Case& c : cases) {
    const std::string whole = imageBytes(dir, c.format, c.channels);
    // Starts at 1 because the empty file has its own case in the test above, and stops before the
    // full length, which would be an intact image. With step 7 the JPEG is cut at 1, 8, 15 and so
    // on.
    for (size_t length = 1; length < whole.size(); length += c.step) {
      const std::string path = dir.write(c.name, whole.substr(0, length));
      HostBitmap bitmap;
      const cinema::BitmapStatus status = bitmap.load(file(path));
      // Both outcomes are allowed unless mustRefuse is set. A load that succeeds must still report
      // the full 3 x 2 size, and one that fails must name the file.
      if (status) {
        EXPECT_FALSE(c.mustRefuse) << c.name << " cut at " << length;
        EXPECT_EQ(bitmap.width(), patternWidth);
        EXPECT_EQ(bitmap.height(), patternHeight);
      } else {
        EXPECT_EQ(status.message().rfind(path + ": ", 0), 0u) << status.message();
      }
    }
  }
}

// ---- Allocating, saving, pixels ----

TEST_F(TextureFiles, AllocationRefusesSizesOutsideTheLimits) {
  // In the last pair neither side exceeds maxSide, yet it is refused, so checking the sides one by
  // one is not enough.
  const int32_t sizes[][2] = {
      {0, 1}, {1, 0}, {-3, 5}, {HostBitmap::maxSide + 1, 1}, {HostBitmap::maxSide, HostBitmap::maxSide}};
  for (const auto& size : sizes) {
    HostBitmap bitmap;
    const cinema::BitmapStatus status = bitmap.allocate(size[0], size[1]);
    EXPECT_FALSE(status) << size[0] << " x " << size[1];
    EXPECT_NE(status.message().find("cannot allocate a " + std::to_string(size[0]) + " x "), std::string::npos);
    EXPECT_TRUE(bitmap.isEmpty());
  }
}

TEST_F(TextureFiles, SavedPngsReadBackAsTheyWereWithOrWithoutAlpha) {
  for (const bool withAlpha : {true, false}) {
    HostBitmap bitmap;
    ASSERT_TRUE(bitmap.allocate(patternWidth, patternHeight, withAlpha));
    paintPattern(bitmap);
    const std::string path = dir / "round.png";
    ASSERT_TRUE(bitmap.savePng(file(path)));

    HostBitmap loaded;
    ASSERT_TRUE(loaded.load(file(path)));
    EXPECT_EQ(loaded.hasAlpha(), withAlpha);
    for (int i = 0; i < patternWidth * patternHeight; ++i) {
      const PixelRgba expected = readBack(pattern[size_t(i)], withAlpha ? 4 : 3);
      EXPECT_EQ(loaded.pixel(i % patternWidth, i / patternWidth), expected) << "pixel " << i;
      // The source bitmap is checked as well: without an alpha channel it must already read 255,
      // although paintPattern() handed it values such as 192 and 64.
      EXPECT_EQ(bitmap.pixel(i % patternWidth, i / patternWidth), expected) << "pixel " << i;
    }
  }
}

TEST_F(TextureFiles, TheAlphaChannelSavesAsAGreyMaskAndCanBeDropped) {
  HostBitmap bitmap;
  ASSERT_TRUE(bitmap.allocate(patternWidth, patternHeight, true));
  paintPattern(bitmap);
  ASSERT_TRUE(bitmap.saveAlphaPng(file(dir / "mask.png")));

  HostBitmap mask;
  ASSERT_TRUE(mask.load(file(dir / "mask.png")));
  EXPECT_FALSE(mask.hasAlpha());
  // Pixel (0, 1) is index 1 * 3 + 0 = 3, whose alpha is 64. The mask therefore holds grey 64 there
  // and, having no alpha channel itself, reads as {64, 64, 64, 255}.
  const uint8_t a = pattern[3].a;
  EXPECT_EQ(mask.pixel(0, 1), (PixelRgba{a, a, a, 255}));

  // Dropping alpha leaves the colours as they are: {10, 20, 30, 64} becomes {10, 20, 30, 255},
  // with no blending against a background.
  bitmap.dropAlpha();
  EXPECT_FALSE(bitmap.hasAlpha());
  EXPECT_EQ(bitmap.pixel(0, 1), (PixelRgba{10, 20, 30, 255}));
}

TEST_F(TextureFiles, ASaveThatCannotWriteNamesTheFileAndLeavesNothing) {
  HostBitmap bitmap;
  ASSERT_TRUE(bitmap.allocate(2, 2));
  // None of the parent folders exists. Saving must not create them but fail with the system's
  // reason.
  const std::string path = dir / "no/such/folder/out.png";
  const cinema::BitmapStatus status = bitmap.savePng(file(path));
  EXPECT_FALSE(status);
  EXPECT_EQ(status.message(), path + ": cannot be written (No such file or directory)");
}

TEST_F(TextureFiles, PlannedFailuresHitTheCallTheyNameAndNoOther) {
  const std::string image = dir / "image.png";
  writeImage(image, Format::png, 4);
  HostBitmap bitmap;

  // Without a count the plan hits the next call of that operation and is then used up, so the same
  // allocation succeeds right afterwards.
  cinema::bitmapFaults().fail(BitmapOperation::allocate);
  EXPECT_EQ(bitmap.allocate(4, 4).message(), "cannot allocate a 4 x 4 bitmap (planned failure)");
  EXPECT_TRUE(bitmap.isEmpty());
  EXPECT_TRUE(bitmap.allocate(4, 4));

  // A count of 2 lets the first load pass and fails the second; the third passes again.
  cinema::bitmapFaults().fail(BitmapOperation::load, 2);
  EXPECT_TRUE(bitmap.load(file(image)));
  EXPECT_EQ(bitmap.load(file(image)).message(), image + ": planned load failure");
  EXPECT_TRUE(bitmap.load(file(image)));

  cinema::bitmapFaults().fail(BitmapOperation::save);
  EXPECT_EQ(bitmap.savePng(file(dir / "a.png")).message(), dir / "a.png" + ": planned save failure");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
  // The same path that just failed now works, because the planned save failure was spent on
  // savePng().
  EXPECT_TRUE(bitmap.saveAlphaPng(file(dir / "a.png")));
}

// ---- Texture paths ----

TEST_F(TextureFiles, TexturePathsResolveAsTheHostSearchesForThem) {
  // The contents are plain text, not image data: resolving a path depends on the file being there,
  // never on decoding it.
  for (const char* existing : {"project/wood.jpg", "project/tex/bark.png", "project/maps/stone.tga",
                               "project/wo:od.jpg", "library/metal.tif", "library/wood.jpg", "elsewhere/abs.png",
                               "suggested/leaf.png"}) {
    dir.write(existing, "image");
  }
  // The empty location comes first, so each case found in the library also shows that such an
  // entry does not end the search.
  cinema::textureLocations().set({Filename(), file(dir / "library")});
  struct Case {
    // A std::string rather than a char pointer, because one name contains a zero byte that has to
    // survive.
    std::string name;
    const char* documentFolder;  // below the temporary folder; "" for a document never saved
    const char* suggestedFolder;
    const char* found;  // below the temporary folder; null when nothing is found
  };
  // Lookup tries the path as given, then its bare name. So an absolute path from another machine,
  // even with backslashes, still finds metal.tif in the library or bark.png in the document's tex
  // folder. stone.tga lies in project/maps, which the bare name does not reach. The last entries
  // must find nothing although matching things exist: "maps" is a folder, "wo:od.jpg" contains a
  // colon, and the text before the zero byte names a real file.
  const Case cases[] = {
      {dir / "elsewhere/abs.png", "project", "", "elsewhere/abs.png"},
      {"wood.jpg", "project", "", "project/wood.jpg"},  // the document's folder before the locations
      {"maps/stone.tga", "project", "", "project/maps/stone.tga"},
      {"maps\\stone.tga", "project", "", "project/maps/stone.tga"},
      {"../library/metal.tif", "project", "", "project/../library/metal.tif"},
      {"bark.png", "project", "", "project/tex/bark.png"},
      {"leaf.png", "project", "suggested", "suggested/leaf.png"},
      {"metal.tif", "project", "", "library/metal.tif"},
      {"wood.jpg", "", "", "library/wood.jpg"},
      {"/old/machine/textures/metal.tif", "project", "", "library/metal.tif"},
      {"C:\\Users\\me\\bark.png", "project", "", "project/tex/bark.png"},
      {"old/maps/stone.tga", "project", "", nullptr},  // the bare name is searched only in the folders
      {"missing.png", "project", "", nullptr},
      {"maps", "project", "", nullptr},
      {"", "project", "", nullptr},
      {"wo:od.jpg", "project", "", nullptr},
      {"wood.jpg\0.png"s, "project", "", nullptr},
  };
  for (const Case& c : cases) {
    // An empty string has to become an empty Filename; joining it to dir would name the temporary
    // folder itself and let the search start there.
    const Filename documentFolder = *c.documentFolder ? file(dir / c.documentFolder) : Filename();
    const Filename suggested = *c.suggestedFolder ? file(dir / c.suggestedFolder) : Filename();
    const std::optional<Filename> found = cinema::resolveTexturePath(file(c.name), documentFolder, suggested);
    if (!c.found) {
      EXPECT_EQ(found, std::nullopt) << c.name;
    } else {
      ASSERT_TRUE(found.has_value()) << c.name;
      // Paths are compared as text, so the case with ".." expects project/../library/metal.tif,
      // not a shortened form.
      EXPECT_EQ(cinema::utf8Of(found->GetString()), dir / c.found) << c.name;
    }
  }
}

// ---- File operations ----

TEST_F(TextureFiles, CopyingReplacesTheTargetLeavesASameFileAloneAndFailsCleanly) {
  const std::string source = dir.write("wood.jpg", "new bytes");
  const std::string target = dir.write("cache/Wood_Diffuse_wood.jpg", "old");
  EXPECT_TRUE(cinema::copyFile(file(source), file(target)));
  EXPECT_EQ(zv::test::readFile(target), "new bytes");
  // The "./" gives the same file a different spelling, so comparing names would not reveal it.
  // Opening the target for writing first would empty the source; the copy must succeed and keep
  // the bytes.
  EXPECT_TRUE(cinema::copyFile(file(target), file(dir / "cache/./Wood_Diffuse_wood.jpg")));
  EXPECT_EQ(zv::test::readFile(target), "new bytes");

  EXPECT_FALSE(cinema::copyFile(file(dir / "missing.jpg"), file(target)));
  EXPECT_FALSE(cinema::copyFile(file(source), file(dir / "no/folder/x.jpg")));
  // Neither side may be a folder: here the target is one, and in the next call the source is.
  EXPECT_FALSE(cinema::copyFile(file(source), file(dir / "cache")));
  EXPECT_FALSE(cinema::copyFile(file(dir / "cache"), file(dir / "copy")));

  // The planned failure must strike before a target appears. Repeating the call then succeeds,
  // which shows that the fault, not the paths, caused the refusal.
  cinema::fileFaults().fail(FileOperation::copy);
  EXPECT_FALSE(cinema::copyFile(file(source), file(dir / "planned.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir / "planned.jpg"));
  EXPECT_TRUE(cinema::copyFile(file(source), file(dir / "planned.jpg")));
}

TEST_F(TextureFiles, RenamingMovesAFileOverAnotherAndFailsCleanly) {
  const std::string package = dir.write("scene.zva", "package");
  dir.write("scene.zip", "stale");
  EXPECT_TRUE(cinema::renameFile(file(package), file(dir / "scene.zip")));
  EXPECT_EQ(zv::test::readFile(dir / "scene.zip"), "package");
  EXPECT_FALSE(std::filesystem::exists(package));
  // The rename above moved the package away, so its old name no longer has anything to rename.
  EXPECT_FALSE(cinema::renameFile(file(package), file(dir / "again.zip")));

  // A failed rename has to leave the source in place with its contents, so that the caller can try
  // again, as the last call does.
  cinema::fileFaults().fail(FileOperation::rename);
  EXPECT_FALSE(cinema::renameFile(file(dir / "scene.zip"), file(package)));
  EXPECT_EQ(zv::test::readFile(dir / "scene.zip"), "package");
  EXPECT_TRUE(cinema::renameFile(file(dir / "scene.zip"), file(package)));
}

TEST_F(TextureFiles, ModificationTimesAreTheFileSystemsOwn) {
  const std::string path = dir.write("wood.jpg", "image");
  // Whole seconds, which every file system keeps exactly.
  using Clock = std::filesystem::file_time_type::clock;
  // Two days back, the stamp cannot be mistaken for the time at which the file was written. The
  // cast turns whole seconds into the duration type that last_write_time() takes.
  const auto stamp = std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
      std::chrono::floor<std::chrono::seconds>(Clock::now() - std::chrono::hours(48)));
  std::filesystem::last_write_time(path, stamp);
  EXPECT_EQ(cinema::fileModificationTime(file(path)), stamp);
  // A missing file and an empty name give no value rather than some default time.
  EXPECT_EQ(cinema::fileModificationTime(file(dir / "missing.jpg")), std::nullopt);
  EXPECT_EQ(cinema::fileModificationTime(Filename()), std::nullopt);
}

}  // namespace
