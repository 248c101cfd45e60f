/*
 * Tests how the channels of a material become image files in a cache folder: images are copied,
 * mixed with a colour or turned into grey, while shaders and plain colours are baked at a set
 * resolution. A typical test fills a channel, runs it against a new slot, then checks the slot's
 * fields, the file on disk and the diagnostic lines. The session's textureCache carries file names
 * and reuse from one pass to the next, so running the same channel again shows reuse, rewriting
 * and recovery after a fault. Faults, worker count and bake resolution lie outside the session, so
 * the fixture sets and resets them.
 */
#include "conversion/textures/texture_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base_document.h"
#include "diagnostic_output.h"
#include "host_bitmap.h"
#include "host_file_ops.h"
#include "host_material.h"
#include "host_parallel.h"
#include "host_text.h"
#include "session/sync_session.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using cinema::Filename;
using cinema::HostBitmap;
using cinema::PixelRgba;
using cinema::String;
using Zv::TextureKey;
using Zv::conversion::TextureChannel;
using Zv::conversion::ZvTexture;

// These ids decide the middle part of an exported name: the tests expect "Diffuse Map" for 0,
// "Normal Map One" for 4 and "OpacityMap" for 9, as in "Wood_Normal Map One.png".
constexpr int32_t slotDiffuse = 0;
constexpr int32_t slotNormal = 4;
constexpr int32_t slotOpacity = 9;

Filename file(const std::string& path) { return Filename(String(path)); }

// A failed load is recorded with EXPECT because the ASSERT macros of googletest need a function
// that returns void. The caller still gets the bitmap, so a wrong pixel reported after a load
// failure may just follow from it.
HostBitmap loaded(const std::string& path) {
  HostBitmap bitmap;
  EXPECT_TRUE(bitmap.load(file(path)).ok()) << path;
  return bitmap;
}

fs::file_time_type modified(const std::string& path) { return fs::last_write_time(path); }

// Goes through sourceFile, which holds the full path in the cache folder; derivedFile holds only
// the bare name and could not be opened from here. The image is loaded again on each call, so the
// result is what lies on disk now.
PixelRgba pixelOf(const ZvTexture& slot, int32_t x, int32_t y) {
  return loaded(Zv::toUtf8String(slot.sourceFile.GetString())).pixel(x, y);
}

// A session whose document lies in a temporary folder, with its cache folder beside it, and a
// standard material "Wood" to export channels of.
class TextureFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "cache");
    session_.documentFolder = file(dir_.str());
    session_.cacheFolder = file(dir_ / "cache");
    session_.document = &document_;
    cinema::clearDiagnostics();
    // With three workers a bake makes render records 1 to 3, and the test of failing records
    // relies on that count. The bake size of 8 set next is what the checker test and the reads of
    // pixel (7, 7) rely on.
    cinema::setWorkerCount(3);
    Zv::conversion::setBakeResolution(8);
  }
  void TearDown() override {
    // These settings outlive the fixture object. A planned fault whose operation never ran, for
    // example because an assertion ended the test early, must not stay armed for the next test.
    cinema::bitmapFaults().clear();
    cinema::fileFaults().clear();
    cinema::planRenderRecordFailure(0);
    cinema::setWorkerCount(0);
    Zv::conversion::setBakeResolution(1024);
  }

  // Writes a width × 1 PNG of `pixels` into the document folder.
  std::string writeImage(const std::string& name, const std::vector<PixelRgba>& pixels, bool withAlpha = false) {
    HostBitmap bitmap;
    EXPECT_TRUE(bitmap.allocate(static_cast<int32_t>(pixels.size()), 1, withAlpha).ok());
    for (size_t x = 0; x < pixels.size(); ++x) bitmap.setPixel(static_cast<int32_t>(x), 0, pixels[x]);
    const std::string path = dir_ / name;
    // The data is written as PNG whatever suffix the name has. "photo.jpg" therefore holds PNG
    // data under a JPEG name, which is enough for the tests where the suffix decides the outcome.
    EXPECT_TRUE(bitmap.savePng(file(path)).ok());
    return path;
  }

  // The material takes over the shader, and the channel keeps plain pointers to shader and key, so
  // material and key must outlive the channel. The mix fields stay at their defaults, with which
  // the image is expected to be copied, not mixed.
  TextureChannel bitmapChannel(cinema::HostMaterial& material, const TextureKey& key, const std::string& image) {
    TextureChannel channel;
    channel.source = &key;
    channel.shader = material.addShader(std::make_unique<cinema::HostShader>(cinema::shaderBitmap));
    channel.shader->setParameter(cinema::bitmapFile, cinema::GeData(file(image)));
    return channel;
  }

  // Each call adds a new shader, and a new shader counts as another user of a file name: two calls
  // with the same key, both run on the normal slot, are expected to give "Wood_Normal Map One.png"
  // and "Wood_Normal Map One_2.png".
  TextureChannel shaderChannel(cinema::HostMaterial& material, const TextureKey& key, const cinema::Vec3& colour) {
    TextureChannel channel;
    channel.source = &key;
    cinema::ProceduralSettings solid;
    solid.a = colour;
    channel.shader = material.addShader(std::make_unique<cinema::ProceduralShader>(solid));
    return channel;
  }

  // Runs the chain on a new V2 slot and keeps it.
  ZvTexture& run(const TextureChannel& channel, int32_t slotId = slotDiffuse) {
    // The slots are held by pointer, so a reference returned earlier stays valid when the vector
    // grows on a later run.
    slots_.push_back(Zv::conversion::createTextureV2(slotId, u"Wood"));
    // True means that the channel was taken up, not that a file exists: a bake that fails must
    // return true as well. Tests therefore look at hasImage for the outcome.
    EXPECT_TRUE(Zv::conversion::runChannelStrategies(session_, *slots_.back(), channel));
    return *slots_.back();
  }

  std::string cached(const std::string& name) const { return dir_ / ("cache/" + name); }

  // The names of the files in the cache folder.
  std::vector<std::string> cacheFolderFiles() const {
    std::vector<std::string> names;
    // The order of a directory listing is unspecified, so comparing the result with a list is
    // reliable only for an empty folder or a single file, which is how the tests use it.
    for (const auto& entry : fs::directory_iterator(dir_ / "cache")) names.push_back(entry.path().filename().string());
    return names;
  }

  // An empty cache folder and no remembered files, as at the start of a session.
  void startAfresh() {
    fs::remove_all(dir_ / "cache");
    fs::create_directories(dir_ / "cache");
    // Names are remembered per user in this cache. Without clearing it, the new shader of a later
    // case could be given a name ending in "_2" instead of the plain name the test expects.
    session_.textureCache.clear();
    cinema::clearDiagnostics();
  }

  TextureChannel samplerChannel(cinema::HostMaterial& material, const TextureKey& key, const std::string& image) {
    TextureChannel channel;
    channel.source = &key;
    channel.shader = material.addShader(std::make_unique<cinema::HostShader>(cinema::shaderSampler));
    channel.shader->setParameter(cinema::samplerFile, cinema::GeData(file(image)));
    return channel;
  }

  // Expects a pass that failed: no file for the slot, one line, nothing left in the cache folder.
  void expectFailedPass(const ZvTexture& slot) {
    // Call this straight after the pass it judges, with the diagnostics and the cache folder
    // emptied before that pass, as startAfresh does; older lines or files would be counted against
    // it.
    EXPECT_FALSE(slot.hasImage);
    const std::vector<std::string> lines = cinema::diagnosticLines();
    // The ASSERT protects the access to lines[0] below. It leaves only this helper, so the calling
    // test carries on after a failure here.
    ASSERT_EQ(lines.size(), 1u);
    // A reverse search starting at position 0 can match only at the very beginning, which makes
    // this a test for the prefix.
    EXPECT_EQ(lines[0].rfind("Texture: ", 0), 0u) << lines[0];
    EXPECT_EQ(cacheFolderFiles(), std::vector<std::string>{});
  }

  // Members are built in this order and destroyed in reverse: the folder goes last, after
  // everything that may refer to it, and wood_ must come before key_, which takes its address.
  zv::test::TempDir dir_;
  cinema::BaseDocument document_;
  Zv::SyncSession session_;
  cinema::HostMaterial wood_{String("Wood")};
  TextureKey key_{&wood_, String("Wood"), String("Wood[1]")};
  std::vector<std::unique_ptr<ZvTexture>> slots_;
};

TEST_F(TextureFilesTest, CopiesAnUnmixedImageUnchangedIntoTheCacheFolder) {
  const std::string image = writeImage("wood.png", {{10, 20, 30, 255}, {40, 50, 60, 255}});
  const ZvTexture& slot = run(bitmapChannel(wood_, key_, image));

  const std::string target = cached("Wood_Diffuse Map_wood.png");
  EXPECT_TRUE(slot.hasImage);
  EXPECT_EQ(slot.sourceFile, file(target));
  EXPECT_EQ(slot.derivedFile, file("Wood_Diffuse Map_wood.png"));
  EXPECT_FALSE(slot.useDerivedFile);
  // Comparing the raw bytes, not the pixels, is what shows a plain copy; an image decoded and
  // saved again could have equal pixels but different bytes.
  EXPECT_EQ(zv::test::readFile(target), zv::test::readFile(image));
}

// Pixel (200, 50, 100) mixed with the colour (0.5, 0, 1), which the host reads as (127, 0, 255).
TEST_F(TextureFilesTest, MixesEveryModeAndStrengthClampedToTheByteRange) {
  struct Case {
    int32_t mode;
    float strength;
    PixelRgba expected;
  };
  // The expected values, cut to whole numbers, follow these rules for image i, colour c and
  // strength s. Mode 0 gives i * s + c * (1 - s): 200 * 0.5 + 127 * 0.5 = 163.5, so 163, and
  // strength 2 gives 400 - 127 = 273, clamped to 255. Mode 1 gives i * s + c: 100 + 127 = 227.
  // Mode 2 gives i - c * s: 200 - 63.5 = 136.5, so 136. Mode 3 gives i * c / 255 * s: 200 * 127 /
  // 255 = 99.6, so 99.
  const std::vector<Case> cases = {
      {0, 0.5f, {163, 25, 177, 255}}, {0, 2.0f, {255, 100, 0, 255}},
      {1, 1.0f, {255, 50, 255, 255}}, {1, 0.5f, {227, 25, 255, 255}}, {1, 2.0f, {255, 100, 255, 255}},
      {2, 1.0f, {73, 50, 0, 255}},    {2, 0.5f, {136, 50, 0, 255}},   {2, 2.0f, {0, 50, 0, 255}},
      {3, 1.0f, {99, 0, 100, 255}},   {3, 0.5f, {49, 0, 50, 255}},    {3, 2.0f, {199, 0, 200, 255}},
      {7, 2.0f, {200, 50, 100, 255}},  // an unknown mode leaves the image as it is
  };
  // All cases share one channel, so the file name stays the same and each edit of mode or strength
  // must write the file again. A stale file would show up as the pixel of an earlier case.
  TextureChannel channel = bitmapChannel(wood_, key_, writeImage("wood.png", {{200, 50, 100, 255}}));
  channel.color = {0.5, 0.0, 1.0};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " strength " + std::to_string(c.strength));
    channel.mixMode = c.mode;
    channel.mixStrength = c.strength;
    const ZvTexture& slot = run(channel);
    ASSERT_TRUE(slot.hasImage);
    EXPECT_EQ(slot.sourceFile, file(cached("Wood_Diffuse Map_wood_Mix.png")));
    EXPECT_EQ(pixelOf(slot, 0, 0), c.expected);
  }
}

TEST_F(TextureFilesTest, ExtractsAnAlphaChannelOnlyWhenItHoldsTransparency) {
  struct Case {
    std::string image;
    std::vector<PixelRgba> pixels;
    bool withAlpha;
    std::string expectedFile;  // empty: no image
  };
  // Only the first image has both a suffix that can hold alpha and a pixel below 255. "opaque.png"
  // has an alpha channel without transparency and "flat.png" has none, so neither gives a file.
  // "photo.jpg" is copied under its own name, without the "_Alpha" ending.
  const std::vector<Case> cases = {
      {"leaf.png", {{9, 9, 9, 10}, {9, 9, 9, 255}}, true, "Wood_OpacityMap_leaf_Alpha.png"},
      {"opaque.png", {{9, 9, 9, 255}, {9, 9, 9, 255}}, true, ""},
      {"flat.png", {{9, 9, 9, 255}, {9, 9, 9, 255}}, false, ""},
      {"photo.jpg", {{9, 9, 9, 10}, {9, 9, 9, 255}}, true, "Wood_OpacityMap_photo.jpg"},  // no alpha in a JPEG
  };
  wood_.setParameter(1013, cinema::GeData(1));  // the material asks its bitmap shaders for alpha
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    TextureChannel channel = bitmapChannel(wood_, key_, writeImage(c.image, c.pixels, c.withAlpha));
    channel.mapOnly = true;
    const ZvTexture& slot = run(channel, slotOpacity);
    EXPECT_EQ(slot.hasImage, !c.expectedFile.empty());
    if (!slot.hasImage) continue;
    EXPECT_EQ(slot.derivedFile, file(c.expectedFile));
    if (c.image == "leaf.png") {
      // The alpha value becomes the grey level of an opaque pixel: alpha 10 turns into (10, 10,
      // 10, 255), while the original colour 9 is gone.
      EXPECT_EQ(pixelOf(slot, 0, 0), (PixelRgba{10, 10, 10, 255}));
      EXPECT_EQ(pixelOf(slot, 1, 0), (PixelRgba{255, 255, 255, 255}));
    }
  }
  // An image without transparency is a normal outcome for an alpha request, so it must leave the
  // slot empty without a diagnostic line.
  EXPECT_TRUE(cinema::diagnosticLines().empty());
}

TEST_F(TextureFilesTest, GreyImageAveragesTheColourOfEveryPixel) {
  const std::string image = writeImage("stone.png", {{30, 60, 91, 255}, {255, 255, 254, 255}});
  TextureChannel channel;
  channel.source = &key_;
  channel.mapOnly = true;
  channel.shader = wood_.addShader(std::make_unique<cinema::HostShader>(cinema::shaderImageTexture));
  channel.shader->setContainerValue(cinema::imageTextureFile, cinema::GeData(file(image)));
  channel.shader->setContainerValue(cinema::imageTextureKind, cinema::GeData(2));
  const ZvTexture& slot = run(channel);

  ASSERT_TRUE(slot.hasImage);
  EXPECT_EQ(slot.derivedFile, file("Wood_Diffuse Map_stone_Alpha.png"));
  // The average is cut, not rounded: (30 + 60 + 91) / 3 = 60.3 gives 60, and in the next pixel
  // (255 + 255 + 254) / 3 = 254.7 gives 254.
  EXPECT_EQ(pixelOf(slot, 0, 0), (PixelRgba{60, 60, 60, 255}));
  EXPECT_EQ(pixelOf(slot, 1, 0), (PixelRgba{254, 254, 254, 255}));
}

TEST_F(TextureFilesTest, ImageTexturePlacementTreatsAZeroTilingAsOne) {
  struct Case {
    double tiling;
    float expectedMove;  // offset / tiling + (1 - 1 / tiling) / 2 + the tag's offset 0.25
  };
  // Tiling 2 gives 1.2 / 2 + (1 - 1 / 2) / 2 + 0.25 = 1.1. Tiling 0 is counted as 1 in the
  // formula, which avoids the division by zero: 1.2 + 0 + 0.25 = 1.45.
  const std::vector<Case> cases = {{2.0, 0.6f + 0.25f + 0.25f}, {0.0, 1.2f + 0.25f}};
  const std::string image = writeImage("wood.png", {{1, 2, 3, 255}});
  key_.placement = {0.25f, 0.25f, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tiling);
    TextureChannel channel;
    channel.source = &key_;
    channel.shader = wood_.addShader(std::make_unique<cinema::HostShader>(cinema::shaderImageTexture));
    channel.shader->setContainerValue(cinema::imageTextureFile, cinema::GeData(file(image)));
    cinema::HostShader* uv = wood_.addShader(std::make_unique<cinema::UvTransform>(
        cinema::UvPlacement{0.5, c.tiling, c.tiling, 1.2, 1.2}));
    channel.shader->setContainerValue(cinema::imageTextureUv, cinema::GeData(cinema::LinkValue{uv}));
    const ZvTexture& slot = run(channel);
    EXPECT_TRUE(slot.localUv);
    EXPECT_FLOAT_EQ(slot.xMove, c.expectedMove);
    EXPECT_FLOAT_EQ(slot.yMove, c.expectedMove);
    // The substitution of 1 applies to the move only; the slot itself still receives the tiling as
    // given, zero included.
    EXPECT_EQ(slot.uTiling, static_cast<float>(c.tiling));
  }
}

// A 2 × 2 checker of red and blue over 8 pixels: red where floor(x / 4) + floor(y / 4) is even.
TEST_F(TextureFilesTest, BakesAShaderIntoEveryPixelWithSeveralWorkers) {
  TextureChannel channel;
  channel.source = &key_;
  cinema::ProceduralSettings checker{cinema::ProceduralKind::Checker, {1, 0, 0}, {0, 0, 1}, 2, 0};
  channel.shader = wood_.addShader(std::make_unique<cinema::ProceduralShader>(checker));
  const ZvTexture& slot = run(channel);

  ASSERT_TRUE(slot.hasImage);
  EXPECT_EQ(slot.sourceFile, file(cached("Wood_Diffuse Map.png")));
  const HostBitmap baked = loaded(cached("Wood_Diffuse Map.png"));
  ASSERT_EQ(baked.width(), 8);
  ASSERT_EQ(baked.height(), 8);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      // Integer division does the floor: pixel (3, 4) gives 0 + 1 = 1, which is odd and so blue,
      // while (4, 4) gives 1 + 1 = 2 and is red.
      const PixelRgba expected = (x / 4 + y / 4) % 2 == 0 ? PixelRgba{255, 0, 0, 255} : PixelRgba{0, 0, 255, 255};
      EXPECT_EQ(baked.pixel(x, y), expected) << x << "," << y;
    }
  }
  // The shader is prepared and released once for the whole bake, not once for each of the three
  // workers.
  EXPECT_EQ(channel.shader->prepareCount(), 1);
  EXPECT_EQ(channel.shader->releaseCount(), 1);
}

TEST_F(TextureFilesTest, BakesAMapOnlyChannelWithNothingLinkedAsItsColour) {
  TextureChannel channel;
  channel.source = &key_;
  channel.mapOnly = true;
  channel.color = {1.0, 0.5, 0.0};
  const ZvTexture& slot = run(channel, slotNormal);

  ASSERT_TRUE(slot.hasImage);
  EXPECT_EQ(slot.derivedFile, file("Wood_Normal Map One.png"));
  // Pixel (7, 7) is the last one at a bake size of 8, so the colour must have reached the far
  // corner. The component 0.5 becomes 127.5 and is cut to 127.
  EXPECT_EQ(pixelOf(slot, 7, 7), (PixelRgba{255, 127, 0, 255}));
}

TEST_F(TextureFilesTest, DropsAColourChannelWithNothingLinked) {
  TextureChannel channel;
  channel.source = &key_;
  // The slot is made by hand because run() expects the channel to be taken up. Without mapOnly, a
  // channel that has only a colour is refused with false.
  const auto slot = Zv::conversion::createTextureV2(slotDiffuse, u"Wood");
  EXPECT_FALSE(Zv::conversion::runChannelStrategies(session_, *slot, channel));
}

// Three files of one material; each edit must redo its own file and leave the others alone.
TEST_F(TextureFilesTest, ReusesUnchangedFilesAndRedoesExactlyTheEditedOne) {
  const std::string image = writeImage("wood.png", {{200, 50, 100, 255}});
  // This channel and the next share one image, so a change to that image must redo both of their
  // files; the bake reads no image and must stay as it is.
  TextureChannel copy = bitmapChannel(wood_, key_, image);
  TextureChannel mix = bitmapChannel(wood_, key_, image);
  mix.mixStrength = 0.5f;
  TextureChannel bake = shaderChannel(wood_, key_, {0, 1, 0});
  const std::vector<std::string> files = {cached("Wood_Diffuse Map_wood.png"),
                                          cached("Wood_Diffuse Map_wood_Mix.png"), cached("Wood_Diffuse Map.png")};
  const fs::file_time_type longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  const auto pass = [&] {
    // The channels are reached by pointer, so an edit made between passes, such as a new
    // mixStrength, is seen by the next pass.
    for (const TextureChannel* channel : {&copy, &mix, &bake}) EXPECT_TRUE(run(*channel).hasImage);
  };
  // Runs a pass after `edit`; true for each file that was written again.
  const auto rewritten = [&](const std::function<void()>& edit) {
    // Setting the files back a day makes any later write visible as a changed time. It also makes
    // them older than their source image, yet the pass without an edit must rewrite nothing, so
    // being older than the image must not by itself cause a rewrite.
    for (const std::string& f : files) fs::last_write_time(f, longAgo);
    edit();
    pass();
    std::vector<bool> result;
    for (const std::string& f : files) result.push_back(modified(f) != longAgo);
    return result;
  };
  // This first pass has to create all three files, because setting the time of a missing file
  // throws.
  pass();

  EXPECT_EQ(rewritten([] {}), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(rewritten([&] { fs::last_write_time(image, fs::file_time_type::clock::now()); }),
            (std::vector<bool>{true, true, false}));
  // Marking the material as changed affects only the bake, whose result comes from a shader; the
  // copied and the mixed file depend on the image and the mix settings.
  EXPECT_EQ(rewritten([&] { wood_.raiseDirty(cinema::dirtyData); }), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(rewritten([] { Zv::conversion::setBakeResolution(4); }), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(loaded(files[2]).width(), 4);
  EXPECT_EQ(rewritten([&] { mix.mixStrength = 0.25f; }), (std::vector<bool>{false, true, false}));
}

TEST_F(TextureFilesTest, DifferentUsersOfOneNameGetDistinctFiles) {
  cinema::HostMaterial otherWood{String("Wood")};
  const TextureKey otherKey{&otherWood, String("Wood"), String("Wood[2]")};
  struct Use {
    TextureChannel channel;
    int32_t slotId;
    std::string expectedFile;
    PixelRgba expectedPixel;
  };
  // The first two uses differ in their material, the last two only in their shader, and both
  // differences call for a separate file. A change of slot already changes the name, so the third
  // use needs no number.
  const std::vector<Use> uses = {
      {shaderChannel(wood_, key_, {1, 0, 0}), slotDiffuse, "Wood_Diffuse Map.png", {255, 0, 0, 255}},
      {shaderChannel(otherWood, otherKey, {0, 1, 0}), slotDiffuse, "Wood_Diffuse Map_2.png", {0, 255, 0, 255}},
      {shaderChannel(wood_, key_, {0, 0, 1}), slotNormal, "Wood_Normal Map One.png", {0, 0, 255, 255}},  // bump
      {shaderChannel(wood_, key_, {1, 1, 1}), slotNormal, "Wood_Normal Map One_2.png", {255, 255, 255, 255}},
  };
  for (int pass = 0; pass < 2; ++pass) {  // the names stay with their users on the next pass
    for (const Use& use : uses) {
      SCOPED_TRACE(use.expectedFile);
      const ZvTexture& slot = run(use.channel, use.slotId);
      EXPECT_EQ(slot.derivedFile, file(use.expectedFile));
      EXPECT_EQ(pixelOf(slot, 0, 0), use.expectedPixel);
    }
  }
}

TEST_F(TextureFilesTest, BadInputsReportOneLineAndLeaveTheSlotWithoutAFile) {
  // A PNG ends with a 12-byte IEND chunk. Cutting exactly that much for "cut.png" below leaves a
  // file that starts correctly but is incomplete.
  const std::string png = zv::test::readFile(writeImage("good.png", {{1, 2, 3, 255}, {4, 5, 6, 255}}));
  struct Case {
    std::string name;
    std::string content;  // empty: no file is written
    std::string expectedLine;
  };
  // "what?.png" is never written either, but its line must name the forbidden characters, not a
  // missing file, so the check of the name has to win over the check for existence.
  const std::vector<Case> cases = {
      {"missing.png", "", "file not found"},
      {"cut.png", png.substr(0, png.size() - 12), "cut.png"},
      {"noise.png", "not an image at all", "noise.png"},
      {"notes.txt", "text", "not an image file"},
      {"what?.png", "", "characters a file name cannot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cinema::clearDiagnostics();
    if (!c.content.empty()) dir_.write(c.name, c.content);
    TextureChannel channel = bitmapChannel(wood_, key_, dir_ / c.name);
    channel.mixStrength = 0.5f;  // loads the image
    auto record = std::make_unique<Zv::conversion::ZvMaterialV2>();
    // A bad image does not drop the channel: the call returns true and the record keeps one
    // texture, just without an image.
    EXPECT_TRUE(Zv::conversion::appendChannelTexture(session_, *record, slotDiffuse, channel));
    ASSERT_EQ(record->textures.size(), 1u);
    EXPECT_FALSE(record->textures[0]->hasImage);
    const std::vector<std::string> lines = cinema::diagnosticLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.expectedLine), std::string::npos) << lines[0];
  }
}

TEST_F(TextureFilesTest, FailedBakeLeavesNoFile) {
  TextureChannel channel = shaderChannel(wood_, key_, {1, 1, 1});
  channel.shader->setFailPrepare(true);
  const ZvTexture& slot = run(channel);
  EXPECT_FALSE(slot.hasImage);
  EXPECT_FALSE(fs::exists(cached("Wood_Diffuse Map.png")));
  // Whatever was prepared must be released, even when preparing fails. Comparing the two counts
  // leaves open whether a failed attempt is counted at all.
  EXPECT_EQ(channel.shader->releaseCount(), channel.shader->prepareCount());
  EXPECT_EQ(cinema::diagnosticLines().size(), 1u);
}

// The sampler always asks for the alpha image; it gets one only on a map-only channel, from an
// image whose suffix can hold alpha and whose alpha holds transparency.
TEST_F(TextureFilesTest, SamplerShaderExportsItsFileAsAnAlphaRequest) {
  struct Case {
    std::string image;  // empty: the sampler names no file
    bool withAlpha;
    bool mapOnly;
    int32_t slotId;
    std::string expectedFile;  // empty: no image
  };
  const std::vector<Case> cases = {
      {"", false, true, slotOpacity, ""},
      {"leaf.png", true, true, slotOpacity, "Wood_OpacityMap_leaf_Alpha.png"},
      {"opaque.png", false, true, slotOpacity, ""},
      {"photo.jpg", true, true, slotOpacity, "Wood_OpacityMap_photo.jpg"},
      {"bark.png", true, false, slotDiffuse, "Wood_Diffuse Map_bark.png"},  // a colour channel copies the image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    // Both branches are uint8_t so that the conditional has that type too; a non-constant int
    // could not be narrowed to a byte inside the braces.
    const std::string image =
        c.image.empty() ? "" : writeImage(c.image, {{9, 9, 9, c.withAlpha ? uint8_t{10} : uint8_t{255}}}, c.withAlpha);
    TextureChannel channel = samplerChannel(wood_, key_, image);
    channel.mapOnly = c.mapOnly;
    channel.inverted = true;
    const auto slot = Zv::conversion::createTextureV2(c.slotId, u"Wood");
    // Starts as true so that the export's reset to false can be seen. With no file named, the
    // export must leave the slot's fields alone, and the value stays true.
    slot->localUv = true;
    EXPECT_TRUE(Zv::conversion::exportSamplerShader(session_, *slot, channel));
    EXPECT_EQ(slot->hasImage, !c.expectedFile.empty());
    EXPECT_EQ(slot->inverted, !c.image.empty());  // set from the channel once a file is named
    EXPECT_EQ(slot->localUv, c.image.empty());
    if (!slot->hasImage) continue;
    EXPECT_EQ(slot->derivedFile, file(c.expectedFile));
    EXPECT_EQ(slot->sourceFile, file(cached(c.expectedFile)));
    EXPECT_TRUE(fs::exists(cached(c.expectedFile)));
  }
  EXPECT_TRUE(cinema::diagnosticLines().empty());
}

TEST_F(TextureFilesTest, ImagePathNodeCopiesItsFileAndReadsItsPlacementWithoutSendingIt) {
  const std::string image = writeImage("wood.png", {{10, 20, 30, 255}});
  cinema::HostNode node(130);
  node.setParameter(1000, cinema::GeData(file(image)));
  // The first two components come back below as uTiling 2 and vTiling 3, those of the next
  // parameter as the move (0.25, 0.5), and the last parameter as the angle.
  node.setParameter(10011, cinema::GeData(cinema::Vec3{2, 3, 1}));
  node.setParameter(10012, cinema::GeData(cinema::Vec3{0.25, 0.5, 0}));
  node.setParameter(10013, cinema::GeData(0.75));
  TextureChannel channel;
  channel.source = &key_;
  channel.pathNode = &node;
  channel.inverted = true;
  channel.mixStrength = 0.5f;  // the node's image is copied, never mixed
  const auto slot = Zv::conversion::createTextureV2(slotDiffuse, u"Wood");

  EXPECT_TRUE(Zv::conversion::exportImagePath(session_, *slot, channel));
  EXPECT_TRUE(slot->hasImage);
  EXPECT_EQ(slot->derivedFile, file("Wood_Diffuse Map_wood.png"));
  EXPECT_EQ(slot->sourceFile, file(cached("Wood_Diffuse Map_wood.png")));
  EXPECT_EQ(zv::test::readFile(cached("Wood_Diffuse Map_wood.png")), zv::test::readFile(image));
  EXPECT_TRUE(slot->inverted);
  // The placement has been read into the slot, but localUv stays false, so the values are stored
  // without being marked as the texture's own placement.
  EXPECT_FALSE(slot->localUv);
  EXPECT_EQ(slot->uTiling, 2.0f);
  EXPECT_EQ(slot->vTiling, 3.0f);
  EXPECT_EQ(slot->xMove, 0.25f);
  EXPECT_EQ(slot->yMove, 0.5f);
  EXPECT_EQ(slot->uvAngle, 0.75f);
}

TEST_F(TextureFilesTest, ImagePathNodeWithoutAUsableFileReportsOneLineUntilTheFileCanBeCopied) {
  const std::string image = writeImage("wood.png", {{10, 20, 30, 255}});
  dir_.write("notes.txt", "text");
  struct Case {
    std::string name;
    std::optional<cinema::GeData> path;  // none: the node has no file parameter
    bool copyFails;
    bool expectedResult;
  };
  // In the first four cases the node itself offers nothing usable, and the export counts as done
  // with true. Only the failed copy of a good image returns false. All five must leave one line
  // and an empty cache folder.
  const std::vector<Case> cases = {
      {"no parameter", std::nullopt, false, true},
      {"not a file name", cinema::GeData(7), false, true},
      {"missing file", cinema::GeData(file(dir_ / "missing.png")), false, true},
      {"not an image", cinema::GeData(file(dir_ / "notes.txt")), false, true},
      {"failed copy", cinema::GeData(file(image)), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    cinema::HostNode node(130);
    if (c.path) node.setParameter(1000, *c.path);
    TextureChannel channel;
    channel.source = &key_;
    channel.pathNode = &node;
    // The fault has to be used up by a single copy: nothing here withdraws it, yet the second
    // export below must succeed.
    if (c.copyFails) cinema::fileFaults().fail(cinema::FileOperation::copy);
    const auto slot = Zv::conversion::createTextureV2(slotDiffuse, u"Wood");
    EXPECT_EQ(Zv::conversion::exportImagePath(session_, *slot, channel), c.expectedResult);
    expectFailedPass(*slot);
    if (!c.copyFails) continue;

    const auto again = Zv::conversion::createTextureV2(slotDiffuse, u"Wood");  // the same node, without the fault
    EXPECT_TRUE(Zv::conversion::exportImagePath(session_, *again, channel));
    EXPECT_TRUE(again->hasImage);
    EXPECT_EQ(cacheFolderFiles(), std::vector<std::string>{"Wood_Diffuse Map_wood.png"});
  }
}

// Three workers make three render records before the shader is prepared; any of them may fail.
TEST_F(TextureFilesTest, FailedRenderRecordDuringABakeLeavesNoFileUntilTheNextPass) {
  for (const int32_t failingRecord : {1, 2, 3}) {
    SCOPED_TRACE(failingRecord);
    startAfresh();
    const TextureChannel channel = shaderChannel(wood_, key_, {0, 1, 0});
    // The plan must be set before the run and is spent by it, since the next run of the same
    // channel has to succeed without any reset.
    cinema::planRenderRecordFailure(failingRecord);
    expectFailedPass(run(channel));

    const ZvTexture& slot = run(channel);
    EXPECT_TRUE(slot.hasImage);
    EXPECT_EQ(slot.sourceFile, file(cached("Wood_Diffuse Map.png")));
    EXPECT_EQ(pixelOf(slot, 7, 7), (PixelRgba{0, 255, 0, 255}));
    EXPECT_EQ(channel.shader->releaseCount(), channel.shader->prepareCount());
  }
}

TEST_F(TextureFilesTest, FailedBitmapAllocationOrSaveLeavesNoFileUntilTheNextPass) {
  using cinema::BitmapOperation;
  const std::string wood = writeImage("wood.png", {{200, 50, 100, 255}});
  const std::string leaf = writeImage("leaf.png", {{9, 9, 9, 10}}, true);
  const std::string stone = writeImage("stone.png", {{30, 60, 90, 255}});
  // With no shader linked, mapOnly is what makes this channel bake its plain colour instead of
  // being refused.
  TextureChannel colour;
  colour.source = &key_;
  colour.mapOnly = true;
  TextureChannel mix = bitmapChannel(wood_, key_, wood);
  mix.mixStrength = 0.5f;
  TextureChannel alpha = samplerChannel(wood_, key_, leaf);
  alpha.mapOnly = true;
  TextureChannel grey;
  grey.source = &key_;
  grey.mapOnly = true;
  grey.shader = wood_.addShader(std::make_unique<cinema::HostShader>(cinema::shaderImageTexture));
  grey.shader->setContainerValue(cinema::imageTextureFile, cinema::GeData(file(stone)));
  grey.shader->setContainerValue(cinema::imageTextureKind, cinema::GeData(2));
  struct Case {
    std::string name;
    TextureChannel channel;
    BitmapOperation operation;
    std::string expectedFile;
  };
  const std::vector<Case> cases = {
      {"shader bake, allocation", shaderChannel(wood_, key_, {0, 1, 0}), BitmapOperation::allocate, "Wood_Diffuse Map.png"},
      {"shader bake, save", shaderChannel(wood_, key_, {0, 1, 0}), BitmapOperation::save, "Wood_Diffuse Map.png"},
      {"colour bake, allocation", colour, BitmapOperation::allocate, "Wood_Diffuse Map.png"},
      {"colour bake, save", colour, BitmapOperation::save, "Wood_Diffuse Map.png"},
      {"mixed image, save", mix, BitmapOperation::save, "Wood_Diffuse Map_wood_Mix.png"},
      {"alpha image, save", alpha, BitmapOperation::save, "Wood_Diffuse Map_leaf_Alpha.png"},
      {"grey image, save", grey, BitmapOperation::save, "Wood_Diffuse Map_stone_Alpha.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    // Armed only after the source images have been written, because writeImage allocates and saves
    // bitmaps itself.
    cinema::bitmapFaults().fail(c.operation);
    expectFailedPass(run(c.channel));

    const ZvTexture& slot = run(c.channel);
    EXPECT_TRUE(slot.hasImage);
    EXPECT_EQ(slot.sourceFile, file(cached(c.expectedFile)));
    // Listing the whole folder, not just looking for the expected file, also catches a partial or
    // temporary file left by the failed pass.
    EXPECT_EQ(cacheFolderFiles(), std::vector<std::string>{c.expectedFile});
  }
}

TEST(SanitizeFileName, RemovesEveryCharacterAFileNameCannotHold) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a:b", "ab"}, {"a?*b", "ab"}, {"x/y\\z", "xyz"}, {"<\"|>", ""}, {std::string("t\x01\x7f.png"), "t.png"},
      {"Wood_Diffuse Map.png", "Wood_Diffuse Map.png"},
  };
  // The pair is copied out of the const list because sanitizeFileName changes its argument in
  // place. A name made only of forbidden characters ends up empty, as the fourth case shows.
  for (auto [name, expected] : cases) {
    Zv::conversion::sanitizeFileName(name);
    EXPECT_EQ(name, expected);
  }
}

// Read in a fresh process of this program, where no other test has changed the resolution.
TEST(BakeResolution, EveryRunStartsAt1024) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The "threadsafe" style starts the program again for this statement, so the 1024 that TearDown
  // puts back cannot hide a different starting value. The result comes back as the exit code, 0
  // for a match.
  EXPECT_EXIT(std::exit(Zv::conversion::bakeResolution() == 1024 ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
