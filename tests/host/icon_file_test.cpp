// The host's bitmap loader reading icon files: the plug-in's own command icon, the choice of an
// icon's largest image, and icons that are broken or hold what the host does not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ge_resource.h"
#include "host_bitmap.h"
#include "host_utf8.h"
#include "resource_image.h"
#include "temp_dir.h"

namespace {

using cinema::Filename;
using cinema::HostBitmap;
using cinema::PixelRgba;
using cinema::String;

Filename fileIn(const zv::test::TempDir& dir, const std::string& name) { return Filename(String(dir / name)); }

// A side × side PNG of one colour, as bytes.
std::string pngOf(int32_t side, PixelRgba colour) {
  zv::test::TempDir dir;
  HostBitmap image;
  EXPECT_TRUE(image.allocate(side, side, true));
  image.fill(colour);
  // The image is written to a file and read back, because the tests need the encoded bytes to
  // place inside an icon.
  EXPECT_TRUE(image.savePng(fileIn(dir, "image.png")));
  return zv::test::readFile(dir / "image.png");
}

// Appends the low `size` bytes of `value`, lowest first: value 1 with size 2 gives 01 00. `size`
// must not exceed 4, since shifting a 32-bit value by 32 or more is undefined.
void putLittleEndian(std::string& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// An icon file of `images`, each a side as the table stores it (0 for 256) and its bytes, laid
// out as the header, the table, then the images in order.
std::string iconOf(const std::vector<std::pair<uint8_t, std::string>>& images) {
  std::string icon;
  // The header is three 16-bit fields: a reserved zero, the type (1 for an icon) and the number of
  // images.
  putLittleEndian(icon, 0, 2);
  putLittleEndian(icon, 1, 2);
  putLittleEndian(icon, static_cast<uint32_t>(images.size()), 2);
  // The header takes 6 bytes and each table entry 16 (4+2+2+4+4), so the first image starts at 22
  // in an icon of one image and at 54 in an icon of three. Offsets count from the start of the
  // file.
  size_t offset = 6 + 16 * images.size();
  for (const auto& [side, bytes] : images) {
    icon += {static_cast<char>(side), static_cast<char>(side), 0, 0};
    putLittleEndian(icon, 1, 2);   // planes
    putLittleEndian(icon, 32, 2);  // bits a pixel
    putLittleEndian(icon, static_cast<uint32_t>(bytes.size()), 4);
    putLittleEndian(icon, static_cast<uint32_t>(offset), 4);
    // The next image follows directly, which holds only because the loop below appends the images
    // in table order with no padding.
    offset += bytes.size();
  }
  for (const auto& image : images) icon += image.second;
  return icon;
}

// Green is half transparent on purpose: a test that expects it also shows that alpha survives the
// trip through the icon.
constexpr PixelRgba red{255, 0, 0, 255}, green{0, 255, 0, 128}, blue{0, 0, 255, 255};

}  // namespace

TEST(IconFile, ThePluginsCommandIconLoadsFromItsResourceFolder) {
  const cinema::ResourceImage icon = cinema::ResourceImage::load("zv_icon.ico");
  ASSERT_TRUE(icon.loaded());
  const HostBitmap& bitmap = icon.bitmap();
  EXPECT_EQ(bitmap.width(), 32);
  EXPECT_EQ(bitmap.height(), 32);
  EXPECT_TRUE(bitmap.hasAlpha());
  EXPECT_EQ(bitmap.pixel(0, 0), (PixelRgba{0, 0, 0, 0}));  // a transparent corner
  EXPECT_EQ(bitmap.pixel(16, 16), (PixelRgba{88, 170, 255, 255}));
  EXPECT_EQ(bitmap.pixel(5, 16), (PixelRgba{40, 60, 92, 255}));
}

TEST(IconFile, TheLargestImageIsReadAndASideOfZeroMeansTwoHundredFiftySix) {
  struct Case {
    std::vector<std::pair<uint8_t, std::string>> images;
    int32_t side;
    PixelRgba colour;
  };
  // In the first two lists the largest image stands in the middle, so taking the first or the last
  // would fail. In the second, comparing the stored bytes as they are would rank 0 lowest and pick
  // the red 48 image instead of the blue 256 one.
  const std::vector<Case> cases{
      {{{16, pngOf(16, red)}, {48, pngOf(48, green)}, {24, pngOf(24, blue)}}, 48, green},
      {{{48, pngOf(48, red)}, {0, pngOf(256, blue)}, {16, pngOf(16, green)}}, 256, blue},
      {{{32, pngOf(32, red)}}, 32, red},
  };
  zv::test::TempDir dir;
  for (const Case& c : cases) {
    dir.write("icon.ico", iconOf(c.images));
    HostBitmap bitmap;
    ASSERT_TRUE(bitmap.load(fileIn(dir, "icon.ico"))) << c.side;
    EXPECT_EQ(bitmap.width(), c.side);
    EXPECT_EQ(bitmap.pixel(c.side - 1, c.side - 1), c.colour) << c.side;
  }
}

TEST(IconFile, BrokenIconsAndIconsOfBmpImagesAreRefusedByName) {
  const std::string png = pngOf(4, red);
  const std::string icon = iconOf({{4, png}});
  // Byte 2 is the low byte of the type field; everything else stays a valid icon, so the type
  // alone causes the refusal.
  std::string cursor = icon;
  cursor[2] = 2;  // type 2: a cursor
  // The table will give this image its true length, 62 bytes, so the icon is complete and only the
  // kind of image is wrong.
  const std::string bmp = "BM" + std::string(60, '\0');
  struct Case {
    std::string bytes;
    const char* reason;
  };
  // Each case breaks one layer. Six bytes with a zero count make a whole header without images; 21
  // bytes end one short of the 22 that header and table need; dropping the last byte cuts the
  // image itself. The last case removes the PNG's 12-byte end chunk before the icon is built, so
  // the table agrees with the shortened image and only the PNG is incomplete.
  const std::vector<Case> cases{
      {cursor, "is no icon (no icon header)"},
      {icon.substr(0, 4) + std::string(2, '\0'), "is an icon without images"},
      {icon.substr(0, 21), "is an icon cut short (in its image table)"},
      {icon.substr(0, icon.size() - 1), "is an icon cut short (in its image)"},
      {iconOf({{4, bmp}}), "is an icon whose image is no PNG (the host reads PNG icon images only)"},
      {iconOf({{4, png.substr(0, png.size() - 12)}}), "is an icon cut short (its PNG image has no end chunk)"},
  };
  zv::test::TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.write("broken.ico", c.bytes);
    // A new bitmap for each case, so the emptiness check below cannot be satisfied or spoiled by
    // an earlier load.
    HostBitmap bitmap;
    const cinema::BitmapStatus status = bitmap.load(Filename(String(path)));
    EXPECT_FALSE(status.ok()) << c.reason;
    EXPECT_EQ(status.message(), path + ": " + c.reason);
    EXPECT_TRUE(bitmap.isEmpty());
  }
}

TEST(IconFile, EveryCutOfAnIconIsRefusedAndTrailingBytesAreIgnored) {
  const std::string icon = iconOf({{4, pngOf(4, blue)}});
  zv::test::TempDir dir;
  // The cuts run from one byte up to one byte less than the whole file, so they fall in the
  // header, the table and the image in turn.
  for (size_t length = 1; length < icon.size(); ++length) {
    dir.write("cut.ico", icon.substr(0, length));
    HostBitmap bitmap;
    EXPECT_FALSE(bitmap.load(fileIn(dir, "cut.ico"))) << length;
  }
  // The extra bytes lie beyond the range the table gives for the image, so the load must succeed
  // and the pixels stay the same.
  dir.write("padded.ico", icon + "trailing");
  HostBitmap bitmap;
  ASSERT_TRUE(bitmap.load(fileIn(dir, "padded.ico")));
  EXPECT_EQ(bitmap.pixel(3, 3), blue);
}
