/*
 * Host materials are built in code, put through the Standard or Corona converter, and the
 * resulting record is compared with the expected one. The channel and layer rules are tables of
 * cases, each building a material and listing how its summary departs from the defaults. Mixing
 * and inversion are checked on small PNG files written to a temporary folder, because those paths
 * read real images. The last two tests go through the dispatcher instead and read the outcome from
 * the connector's bundle or the session's material map. Converters also add to the session's
 * statistics, which some tests read after several conversions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter_summary.h"
#include "conversion/materials/corona_material.h"
#include "conversion/materials/material_record.h"
#include "conversion/materials/standard_material.h"
#include "host_bitmap.h"
#include "host_material.h"
#include "host_shader.h"
#include "host_text.h"
#include "host_version.h"
#include "node_space.h"
#include "scene_file.h"
#include "scoped_env.h"
#include "session/sync_session.h"
#include "util/string_utils.h"
#include "temp_dir.h"
#include "engine/zv_material.h"

namespace {

using namespace converter_test;

using cinema::GeData;
using cinema::HostMaterial;
using cinema::HostShader;
using cinema::String;
using cinema::Vec3;
using Zv::conversion::ConverterContext;
using Zv::conversion::ZvMaterialV2;

// Corona materials come under two type ids that must convert alike, so the Corona table runs once
// for each.
constexpr int32_t coronaTypes[] = {cinema::materialCorona, cinema::materialCoronaAlt};

// Switches a channel on or off and, if asked, links a sampler without a file to it. That is enough
// for a slot to appear in the summary. With `on` false the map stays linked, which lets a case
// show that a switched-off channel ignores it. Returns null when no shader was made.
HostShader* channel(HostMaterial& material, int32_t id, bool on = true, bool withShader = true) {
  material.setChannelState(id, on);
  if (!withShader) return nullptr;
  HostShader* shader = material.addShader(std::make_unique<HostShader>(cinema::shaderSampler));
  material.setChannelShader(id, shader);
  return shader;
}

// A first reflectance layer of `kind` with roughness 0.6, metallic 0.7 and specular 0.8, and
// maps on all three when `maps`.
void layer(HostMaterial& material, int32_t kind, bool maps) {
  // The layer's parameters lie at fixed offsets from its base id, which is known only once the
  // layer has been added.
  material.setChannelState(cinema::channelReflectance, true);
  const int32_t base = material.addReflectanceLayer(5).base();
  set(material, base + 16, kind);
  set(material, base + 32, 0.6);
  set(material, base + 36, 0.7);
  set(material, base + 37, 0.8);
  if (!maps) return;
  for (const int32_t offset : {40, 44, 45}) link(material, base + offset);
}

// `expect` receives a default summary and changes only what the material should alter. A case that
// leaves it untouched therefore asserts that the record keeps its defaults throughout.
struct Case {
  const char* what;
  std::function<void(HostMaterial&)> build;
  std::function<void(Summary&)> expect;
};

// Gives each test its own temporary folder, connector and session, so that files, statistics and
// sent materials do not carry over between tests.
class MaterialConvertersTest : public testing::Test {
 protected:
  MaterialConvertersTest() {
    session_.connector = Zv::createConnector();
    session_.cacheFolder = cinema::Filename(String(dir_ / "cache"));
    session_.documentFolder = cinema::Filename(String(dir_.str()));
    // The session is only told the path of the cache folder, so the folder itself is created here
    // before a converter runs.
    std::filesystem::create_directories(dir_ / "cache");
  }

  // Accepts a null material, which gives an empty material name but still the given key string.
  // The placement is offset 0 and tiling 1.
  Zv::TextureKey keyOf(HostMaterial* material, const std::string& keyString) {
    return Zv::TextureKey{material, material ? material->name() : String(), String(keyString), {0, 0, 1, 1}};
  }

  using Converter = bool (*)(Zv::conversion::ZvMaterial&, const ConverterContext&);

  // Converts `material` into a fresh V2 record.
  std::unique_ptr<ZvMaterialV2> convert(Converter converter, HostMaterial& material) {
    auto record = std::make_unique<ZvMaterialV2>();
    const Zv::TextureKey key = keyOf(&material, "Key[1]");
    // The context holds pointers to the local key and the session, so it is built for this one
    // call. The record is returned and the key is gone afterwards.
    EXPECT_TRUE(converter(*record, ConverterContext{&key, &session_}));
    return record;
  }

  // Each pairing of case and type gets a new material, so settings from one case cannot leak into
  // the next. The type in the message tells the two Corona runs apart.
  void runCases(Converter converter, const std::vector<Case>& cases, const std::vector<int32_t>& types) {
    for (const int32_t type : types) {
      for (const Case& c : cases) {
        HostMaterial material(String("Wood"), type);
        c.build(material);
        Summary expected;
        c.expect(expected);
        EXPECT_EQ(summarise(*convert(converter, material)), expected) << c.what << ", type " << type;
      }
    }
  }

  // A one-colour PNG in the document folder, for the strategies that read files; with an alpha
  // channel when the colour is translucent.
  cinema::Filename image(const std::string& name, cinema::PixelRgba colour) {
    cinema::HostBitmap bitmap;
    // The bitmap gets an alpha channel when the colour's alpha is below 255, so a colour of alpha
    // 128 keeps it in the file.
    EXPECT_TRUE(bitmap.allocate(2, 2, colour.a < 255).ok());
    bitmap.fill(colour);
    const cinema::Filename file(String(dir_ / name));
    EXPECT_TRUE(bitmap.savePng(file).ok());
    return file;
  }

  // Links a real file, unlike channel(), so a slot made from this shader has an image whose pixels
  // can be checked.
  HostShader* bitmapShader(HostMaterial& material, const std::string& name, cinema::PixelRgba colour) {
    auto shader = std::make_unique<HostShader>(cinema::shaderBitmap);
    shader->setParameter(cinema::bitmapFile, GeData(image(name, colour)));
    return material.addShader(std::move(shader));
  }

  // The image is half transparent, with alpha 128, so the PNG it writes has an alpha channel.
  HostShader* samplerShader(HostMaterial& material, const std::string& name) {
    auto shader = std::make_unique<HostShader>(cinema::shaderSampler);
    shader->setParameter(cinema::samplerFile, GeData(image(name, {200, 200, 200, 128})));
    return material.addShader(std::move(shader));
  }

  // The first pixel of the file a slot was given.
  static cinema::PixelRgba firstPixel(const Zv::conversion::ZvTexture& texture) {
    // Images here are one flat colour, so a single pixel stands for the whole. If loading fails,
    // the expectation is recorded and a default pixel returned, because an empty bitmap has no
    // pixel (0, 0) to read.
    cinema::HostBitmap bitmap;
    EXPECT_TRUE(bitmap.load(texture.sourceFile).ok()) << Zv::toUtf8String(texture.sourceFile.GetString());
    return bitmap.isEmpty() ? cinema::PixelRgba{} : bitmap.pixel(0, 0);
  }

  // Looks the bundle up through the session's current connector on each call, so it follows when a
  // test replaces the connector.
  Zv::SceneBundle& bundle() { return session_.connector->engine.bundle(); }

  // Declared first because appData_ and the constructor use its path, and so it is also destroyed
  // after them.
  zv::test::TempDir dir_;
  // Points LOCALAPPDATA at the temporary folder while the fixture lives, so code that looks the
  // variable up does not touch the user's own data folder.
  zv::test::ScopedEnv appData_{"LOCALAPPDATA", dir_.str()};
  Zv::SyncSession session_;
};

// Components are multiplied by 255 and cut, not rounded: 0.5 gives 127.5, so 7F, and 0.999 gives
// 254.7, so FE. Values beyond 0 to 1 are clamped to 00 or FF, and NaN becomes 00.
TEST_F(MaterialConvertersTest, HexColorTruncatesAndClampsEachComponent) {
  struct Row {
    Vec3 color;
    std::u16string text;
  };
  const Row rows[] = {
      {{1, 0.5, 0}, u"#FF7F00"},     {{1.5, -0.2, 1}, u"#FF00FF"}, {{0.999, 0, 0}, u"#FE0000"},
      {{0.1, 0.2, 0.3}, u"#19334C"}, {{NAN, 0, 0}, u"#000000"},
  };
  for (const Row& row : rows) EXPECT_EQ(Zv::conversion::toHexColor(row.color), row.text) << Zv::toUtf8(row.text);
}

// Switched-off channels are given values and maps as well, so that these cases fail if a converter
// reads a channel without checking its state.
TEST_F(MaterialConvertersTest, StandardChannelsFillTheirFieldsOnlyWhenOn) {
  using namespace cinema;
  const std::vector<Case> cases = {
      {"nothing on", [](HostMaterial&) {}, [](Summary&) {}},
      {"colour scaled by brightness",
       [](HostMaterial& m) { channel(m, channelColor, true, false); set(m, 2100, Vec3{1, 1, 1}); set(m, 2101, 0.5); },
       [](Summary& s) { s.diffuse = u"#7F7F7F"; }},
      {"colour off",
       [](HostMaterial& m) {
         // The map stays linked here, so both the colour and the slot have to be held back by the
         // channel state.
         channel(m, channelColor, false);
         set(m, 2100, Vec3{1, 0, 0});
         set(m, 2101, 1.0);
       },
       [](Summary&) {}},
      {"colour map at full strength",
       [](HostMaterial& m) {
         // At strength 1 the map replaces the colour, so the diffuse colour turns white and the
         // red of 2100 is dropped.
         channel(m, channelColor);
         set(m, 2100, Vec3{1, 0, 0});
         set(m, 2101, 1.0);
         set(m, 2102, 1.0);
       },
       [](Summary& s) { s.diffuse = u"#FFFFFF"; s.slots = {0}; }},
      {"colour map at strength 0.8",
       [](HostMaterial& m) {
         // Below full strength the channel colour is kept next to the map: red stays red at 0.8.
         channel(m, channelColor);
         set(m, 2100, Vec3{1, 0, 0});
         set(m, 2101, 1.0);
         set(m, 2102, 0.8);
       },
       [](Summary& s) { s.diffuse = u"#FF0000"; s.slots = {0}; }},
      {"luminance",
       [](HostMaterial& m) {
         // Brightness goes into the strength, as 0.5 × 100 = 50, and not into the colour, which
         // stays full green. The colour channel above works the other way and scales its colour.
         channel(m, channelLuminance, true, false);
         set(m, 2300, Vec3{0, 1, 0});
         set(m, 2301, 0.5);
       },
       [](Summary& s) { s.emissiveOn = true; s.emissiveStrength = 50; s.emissive = u"#00FF00"; }},
      {"luminance map",
       [](HostMaterial& m) {
         // With a map linked, the green of 2300 is not taken over and the emissive colour keeps
         // its default. The strength is still read, 2.0 giving 200.
         channel(m, channelLuminance);
         set(m, 2300, Vec3{0, 1, 0});
         set(m, 2301, 2.0);
       },
       [](Summary& s) { s.emissiveOn = true; s.emissiveStrength = 200; s.slots = {6}; }},
      {"luminance off",
       [](HostMaterial& m) {
         channel(m, channelLuminance, false);
         set(m, 2300, Vec3{0, 1, 0});
         set(m, 2301, 0.5);
       },
       [](Summary&) {}},
      {"transparency",
       [](HostMaterial& m) {
         // Opacity is one minus the transparency: 1 − 0.25 = 0.75. Being transparent at all also
         // changes the material type to 1.
         channel(m, channelTransparency, true, false);
         set(m, 2400, Vec3{1, 1, 1});
         set(m, 2401, 0.25);
         set(m, 1005, 1.33);
       },
       [](Summary& s) { s.opacity = 0.75f; s.materialType = 1; s.ior = 1.33f; }},
      {"clear transparency",
       [](HostMaterial& m) {
         // A brightness of 0 means nothing shows through, so opacity and type keep their defaults.
         // The refraction index is still read because the channel is on.
         channel(m, channelTransparency, true, false);
         set(m, 2400, Vec3{1, 1, 1});
         set(m, 2401, 0.0);
         set(m, 1005, 1.33);
       },
       [](Summary& s) { s.ior = 1.33f; }},
      {"transparency off",
       [](HostMaterial& m) {
         channel(m, channelTransparency, false, false);
         set(m, 2401, 0.25);
         set(m, 1005, 1.33);
       },
       [](Summary&) {}},
      {"reflectance with maps", [](HostMaterial& m) { layer(m, 3, true); },
       [](Summary& s) { s.roughness = 0.6f; s.metallic = 0.7f; s.specular = 0.8f; s.slots = {2, 1, 3}; }},
      {"reflectance without maps", [](HostMaterial& m) { layer(m, 6, false); },
       [](Summary& s) { s.roughness = 0.6f; s.metallic = 0.7f; s.specular = 0.8f; }},
      {"reflectance kind 0", [](HostMaterial& m) { layer(m, 0, true); }, [](Summary&) {}},
      {"reflectance kind 1", [](HostMaterial& m) { layer(m, 1, true); }, [](Summary&) {}},
      {"reflectance kind 7", [](HostMaterial& m) { layer(m, 7, true); }, [](Summary&) {}},
      {"reflectance off", [](HostMaterial& m) { layer(m, 3, true); m.setChannelState(channelReflectance, false); },
       [](Summary&) {}},
      {"reflectance without layer", [](HostMaterial& m) { m.setChannelState(channelReflectance, true); },
       [](Summary&) {}},
      {"bump map", [](HostMaterial& m) { channel(m, channelBump); }, [](Summary& s) { s.slots = {4}; }},
      {"normal map", [](HostMaterial& m) { channel(m, channelNormal); }, [](Summary& s) { s.bump = 1; s.slots = {4}; }},
      {"normal channel without map", [](HostMaterial& m) { channel(m, channelNormal, true, false); }, [](Summary&) {}},
      {"bump and normal maps", [](HostMaterial& m) { channel(m, channelBump); channel(m, channelNormal); },
       [](Summary& s) { s.bump = 1; s.slots = {4, 4}; }},
      {"normal map off", [](HostMaterial& m) { channel(m, channelNormal, false); }, [](Summary&) {}},
      {"alpha map over transparency",
       [](HostMaterial& m) {
         // Transparency of 0.5 would by itself set type 1. The alpha map then sets type 6, while
         // the opacity and the refraction index from this channel remain.
         channel(m, channelTransparency, true, false);
         set(m, 2400, Vec3{1, 1, 1});
         set(m, 2401, 0.5);
         set(m, 1005, 1.33);
         channel(m, channelAlpha);
       },
       [](Summary& s) { s.opacity = 0.5f; s.ior = 1.33f; s.materialType = 6; s.slots = {9}; }},
      {"alpha channel without map", [](HostMaterial& m) { channel(m, channelAlpha, true, false); }, [](Summary&) {}},
      {"every map, in reading order",
       [](HostMaterial& m) {
         // The channels are set up in the reverse of the expected slot order, which shows that the
         // order comes from the converter's reading and not from the order of linking.
         for (const int32_t id : {channelAlpha, channelNormal, channelBump, channelLuminance, channelColor}) {
           channel(m, id);
         }
         // Kind 2 is accepted like kinds 3 and 6 in the cases above, while 0, 1 and 7 leave the
         // layer unread.
         layer(m, 2, true);
       },
       [](Summary& s) {
         // No colour or strength was set, so the diffuse colour comes out black. The white of a
         // full-strength map does not apply.
         s.diffuse = u"#000000";
         s.emissiveOn = true;
         s.roughness = 0.6f; s.metallic = 0.7f; s.specular = 0.8f;
         s.bump = 1;
         s.materialType = 6;
         s.slots = {0, 6, 2, 1, 3, 4, 4, 9};
       }},
  };
  runCases(&Zv::conversion::convertStandard, cases, {cinema::materialStandard});
}

// Corona keeps a switch parameter per layer instead of a channel state. Several cases separate
// three states of a map parameter: no link record, a record that links nothing, and a record with
// a shader.
TEST_F(MaterialConvertersTest, CoronaLayersFillTheirFieldsOnlyWhenOn) {
  // Sets a layer's switch to an integer 1. A layer whose switch was never set counts as off, which
  // the "off" cases rely on by leaving this call out.
  const auto on = [](HostMaterial& m, int32_t enable) { set(m, enable, int32_t{1}); };
  const std::vector<Case> cases = {
      {"nothing on", [](HostMaterial&) {}, [](Summary&) {}},
      {"diffuse scaled by level", [&](HostMaterial& m) { on(m, 4101); set(m, 4300, Vec3{1, 1, 1}); set(m, 4302, 0.5); },
       [](Summary& s) { s.diffuse = u"#7F7F7F"; }},
      {"diffuse map",
       [&](HostMaterial& m) {
         // The diffuse colour stays blue beside its map, at a level of 1.
         on(m, 4101);
         set(m, 4300, Vec3{0, 0, 1});
         set(m, 4302, 1.0);
         link(m, 4301);
       },
       [](Summary& s) { s.diffuse = u"#0000FF"; s.slots = {0}; }},
      {"diffuse off", [](HostMaterial& m) { set(m, 4300, Vec3{0, 0, 1}); set(m, 4302, 1.0); link(m, 4301); },
       [](Summary&) {}},
      {"emission of power 0", [&](HostMaterial& m) { on(m, 4105); set(m, 4701, Vec3{1, 0, 0}); set(m, 4703, 0.0); },
       [](Summary& s) { s.emissive = u"#FF0000"; }},
      {"emission of power 2", [&](HostMaterial& m) { on(m, 4105); set(m, 4701, Vec3{1, 0, 0}); set(m, 4703, 2.0); },
       [](Summary& s) { s.emissive = u"#FF0000"; s.emissiveOn = true; s.emissiveStrength = 200; }},
      {"refraction at level 1",
       [&](HostMaterial& m) {
         // Full refraction gives opacity 1 − 1 = 0 and type 1.
         on(m, 4104);
         set(m, 4600, Vec3{1, 1, 1});
         set(m, 4602, 1.0);
         set(m, 4621, 1.33);
       },
       [](Summary& s) { s.opacity = 0; s.materialType = 1; s.ior = 1.33f; }},
      {"refraction at level 0",
       [&](HostMaterial& m) {
         // At level 0 the material stays opaque and keeps its default type, and just the
         // refraction index is taken, as with clear transparency in the standard converter.
         on(m, 4104);
         set(m, 4600, Vec3{1, 1, 1});
         set(m, 4602, 0.0);
         set(m, 4621, 1.33);
       },
       [](Summary& s) { s.ior = 1.33f; }},
      {"glossiness, no link record", [&](HostMaterial& m) { on(m, 4103); set(m, 4511, 0.8); },
       [](Summary& s) { s.roughness = 0.2f; s.specular = 0; }},
      {"glossiness, link record to nothing",
       [&](HostMaterial& m) {
         on(m, 4103);
         set(m, 4511, 0.8);
         // The mere presence of the link record changes the roughness. Without one it is 1 − 0.8 =
         // 0.2, with one it is the plain 0.8, even when the record points to nothing and no slot
         // is made.
         linkNowhere(m, 4512);
       },
       [](Summary& s) { s.roughness = 0.8f; s.specular = 0; }},
      {"glossiness map", [&](HostMaterial& m) { on(m, 4103); set(m, 4511, 0.8); link(m, 4512); },
       [](Summary& s) { s.roughness = 0.8f; s.specular = 0; s.slots = {2}; }},
      {"specular with map",
       [&](HostMaterial& m) {
         on(m, 4103);
         set(m, 4511, 0.8);
         set(m, 4500, Vec3{1, 1, 0.4});
         set(m, 4502, 0.5);
         // The specular map is linked before the glossiness map, yet the slots are expected as 2,
         // then 1, since the converter reads glossiness first.
         link(m, 4501);
         link(m, 4512);
       },
       [](Summary& s) { s.roughness = 0.8f; s.specular = 0.4f; s.slots = {2, 1}; }},
      {"reflection off", [](HostMaterial& m) { set(m, 4511, 0.8); set(m, 4502, 0.5); link(m, 4512); }, [](Summary&) {}},
      {"bump map", [&](HostMaterial& m) { on(m, 4106); link(m, 4802); }, [](Summary& s) { s.slots = {4}; }},
      {"bump link record to nothing", [&](HostMaterial& m) { on(m, 4106); linkNowhere(m, 4802); }, [](Summary&) {}},
      {"normal map", [&](HostMaterial& m) { on(m, 4108); link(m, 4851); set(m, 4850, 2.5); },
       [](Summary& s) { s.bump = 2.5f; s.slots = {4}; }},
      {"normal map through a wrapper",
       [&](HostMaterial& m) {
         on(m, 4108);
         HostShader* wrapper = link(m, 4851);
         // The shader on 4851 is a wrapper, and the map is the one it links through 11321. The
         // converter follows that link and makes one slot, not one for each shader.
         m.linkShader(*wrapper, 11321, std::make_unique<HostShader>(cinema::shaderSampler));
         set(m, 4850, 0.5);
       },
       [](Summary& s) { s.bump = 0.5f; s.slots = {4}; }},
      {"normal wrapper linking nothing",
       [&](HostMaterial& m) {
         on(m, 4108);
         HostShader* wrapper = link(m, 4851);
         // The wrapper has a record for 11321 that links nothing, so there is no map to use. The
         // strength of 0.5 must then be left out too, and the record keeps its default bump.
         wrapper->setParameter(11321, GeData(cinema::LinkValue{}));
         set(m, 4850, 0.5);
       },
       [](Summary&) {}},
      {"bump and normal maps",
       [&](HostMaterial& m) {
         // Bump and normal maps both go to slot id 4 and neither replaces the other, so the record
         // holds two textures with the same id.
         on(m, 4106);
         link(m, 4802);
         on(m, 4108);
         link(m, 4851);
         set(m, 4850, 1.0);
       },
       [](Summary& s) { s.bump = 1; s.slots = {4, 4}; }},
      {"opacity link record to nothing", [&](HostMaterial& m) { on(m, 4109); linkNowhere(m, 4751); },
       [](Summary& s) { s.materialType = 6; }},
      {"opacity without link record", [&](HostMaterial& m) { on(m, 4109); }, [](Summary&) {}},
      {"opacity map over refraction",
       [&](HostMaterial& m) {
         // Refraction of 0.5 gives opacity 0.5 and type 1. The opacity layer is read later and
         // turns the type into 6, leaving the opacity and the index as they are.
         on(m, 4104);
         set(m, 4600, Vec3{1, 1, 1});
         set(m, 4602, 0.5);
         set(m, 4621, 1.5);
         on(m, 4109);
         link(m, 4751);
       },
       [](Summary& s) { s.opacity = 0.5f; s.ior = 1.5f; s.materialType = 6; s.slots = {9}; }},
      {"every map, in reading order",
       [&](HostMaterial& m) {
         for (const int32_t id : {4101, 4103, 4106, 4108, 4109}) on(m, id);
         // Linked in the reverse of the reading order, as in the standard table, so the expected
         // order can only come from the converter.
         for (const int32_t id : {4751, 4851, 4802, 4501, 4512, 4301}) link(m, id);
       },
       [](Summary& s) {
         s.diffuse = u"#000000";
         // With no values set, the roughness is 0 and not 1 because the glossiness link record is
         // present, and the bump strength is the 0 read from 4850.
         s.roughness = 0; s.specular = 0; s.bump = 0;
         s.materialType = 6;
         s.slots = {0, 2, 1, 4, 4, 9};
       }},
  };
  runCases(&Zv::conversion::convertCorona, cases, {std::begin(coronaTypes), std::end(coronaTypes)});
}

// Without a host material the slots are emptied and the names stay; the type is counted anyway.
TEST_F(MaterialConvertersTest, ConvertersCountEveryMaterialAndNeedAHostMaterial) {
  HostMaterial standard(String("Wood"));
  HostMaterial corona(String("Glass"), cinema::materialCorona);
  struct Row {
    Converter converter;
    HostMaterial* material;
    bool converted;
    std::u16string keyName, displayName;
  };
  const Row rows[] = {
      {&Zv::conversion::convertStandard, &standard, true, u"Key[1]", u"Wood"},
      {&Zv::conversion::convertCorona, &corona, true, u"Key[1]", u"Glass"},
      {&Zv::conversion::convertStandard, nullptr, false, u"Default material", u"Default material"},
      {&Zv::conversion::convertCorona, nullptr, false, u"Default material", u"Default material"},
  };
  for (const Row& row : rows) {
    ZvMaterialV2 record;
    // The record starts with a texture in it, so the check below shows that old slots are removed
    // on success and on failure alike.
    record.textures.push_back(record.createTexture(0));
    const Zv::TextureKey key = keyOf(row.material, "Key[1]");
    EXPECT_EQ(row.converter(record, ConverterContext{&key, &session_}), row.converted);
    EXPECT_TRUE(record.textures.empty());
    // After a failed conversion the name is the default one, although the key passed in still
    // carries "Key[1]".
    EXPECT_EQ(record.keyName, row.keyName);
    EXPECT_EQ(record.displayName, row.displayName);
  }
  // The list follows the order of the rows, including the two without a host material: the type is
  // noted before the converter gives up.
  EXPECT_EQ(std::get<std::vector<std::string>>(session_.statistics.at("dccmaterial_type")),
            (std::vector<std::string>{"standard", "corona 8", "standard", "corona 8"}));
}

// Mode 0 mixes C × (1 − s) + P × s. The standard colour channel's mix colour also takes the
// transparency brightness (2401) as a factor.
TEST_F(MaterialConvertersTest, ColourMapsMixWithTheChannelColour) {
  // With map colour 100, channel colour 255 and strength 0.5, the mix is 127.5 + 50 = 177.5, cut
  // to 177. Blue has channel colour 0 and gives 50. When 2401 is 0 the channel's share vanishes
  // and red and green also drop to 50.
  struct Row {
    const char* what;
    int32_t type;
    double transparencyBrightness;
    cinema::PixelRgba mixed;
  };
  const Row rows[] = {
      {"standard, 2401 = 1", cinema::materialStandard, 1.0, {177, 177, 50, 255}},
      {"standard, 2401 = 0", cinema::materialStandard, 0.0, {50, 50, 50, 255}},
      {"corona", cinema::materialCorona, 0.0, {177, 177, 50, 255}},
  };
  for (const Row& row : rows) {
    HostMaterial material(String(row.what), row.type);
    HostShader* shader = bitmapShader(material, "wood.png", {100, 100, 100, 255});
    if (row.type == cinema::materialStandard) {
      // Switches the channel on without the file-less sampler, because the mix needs the real
      // image that is linked on the next line.
      channel(material, cinema::channelColor, true, false);
      material.setChannelShader(cinema::channelColor, shader);
      set(material, 2100, Vec3{1, 1, 0});
      set(material, 2101, 1.0);
      set(material, 2102, 0.5);
      set(material, 2401, row.transparencyBrightness);
    } else {
      set(material, 4101, int32_t{1});
      // Corona has no channel shader; its map hangs on a link value in the parameter itself.
      material.setParameter(4301, GeData(cinema::LinkValue{shader}));
      set(material, 4300, Vec3{1, 1, 0});
      set(material, 4302, 1.0);
      set(material, 4303, 0.5);
    }
    const auto record = convert(row.type == cinema::materialStandard ? &Zv::conversion::convertStandard
                                                                     : &Zv::conversion::convertCorona,
                                material);
    // Stops the test if the slot is missing, since the lines below index into the list.
    ASSERT_EQ(record->textures.size(), 1u) << row.what;
    ASSERT_TRUE(record->textures[0]->hasImage) << row.what;
    // Reads the file the slot points to, so this checks the pixels that were written and not just
    // the settings recorded for them.
    EXPECT_EQ(firstPixel(*record->textures[0]), row.mixed) << row.what;
  }
}

// Standard alpha maps take the invert flag 1014; Corona glossiness maps are always inverted.
TEST_F(MaterialConvertersTest, InversionReachesTheSlot) {
  // `invert` is used by the standard rows alone. The Corona row holds 0 there and still expects an
  // inverted slot.
  struct Row {
    const char* what;
    int32_t type;
    int32_t invert;
    int slot;
    bool inverted;
  };
  const Row rows[] = {
      {"standard alpha, 1014 set", cinema::materialStandard, 1, 9, true},
      {"standard alpha, 1014 clear", cinema::materialStandard, 0, 9, false},
      {"corona glossiness", cinema::materialCorona, 0, 2, true},
  };
  for (const Row& row : rows) {
    HostMaterial material(String("Wood"), row.type);
    HostShader* shader = samplerShader(material, "mask.png");
    if (row.type == cinema::materialStandard) {
      material.setChannelState(cinema::channelAlpha, true);
      material.setChannelShader(cinema::channelAlpha, shader);
      set(material, 1014, row.invert);
    } else {
      set(material, 4103, int32_t{1});
      material.setParameter(4512, GeData(cinema::LinkValue{shader}));
    }
    const auto record = convert(row.type == cinema::materialStandard ? &Zv::conversion::convertStandard
                                                                     : &Zv::conversion::convertCorona,
                                material);
    ASSERT_EQ(record->textures.size(), 1u) << row.what;
    EXPECT_EQ(slotIdOf(*record->textures[0]), row.slot) << row.what;
    // An image has to be present here, as the shader links a real file; the flag would otherwise
    // be tested on an empty slot.
    EXPECT_TRUE(record->textures[0]->hasImage) << row.what;
    EXPECT_EQ(record->textures[0]->inverted, row.inverted) << row.what;
  }
}

// The dispatcher sends each family through its converter in both forms; an Octane material of no
// known kind keeps the defaults under its own names.
TEST_F(MaterialConvertersTest, SendMaterialsConvertsEachFamily) {
  HostMaterial standard(String("Wood"));
  standard.setChannelState(cinema::channelColor, true);
  set(standard, 2100, Vec3{1, 1, 1});
  set(standard, 2101, 0.5);
  // Uses the alternative Corona type, so the dispatcher has to recognise that id as well.
  HostMaterial corona(String("Glass"), cinema::materialCoronaAlt);
  set(corona, 4104, int32_t{1});
  set(corona, 4600, Vec3{1, 1, 1});
  set(corona, 4602, 0.25);
  set(corona, 4621, 1.5);
  // An Octane type with none of its parameters set, so its kind cannot be recognised. The record
  // is still sent, with its defaults.
  HostMaterial octane(String("Steel"), 1029501);
  const Zv::MaterialSet materials{keyOf(&standard, "Wood[1]"), keyOf(&corona, "Glass[2]"), keyOf(&octane, "Steel[3]")};

  session_.materialVersion = 1;
  // The version is set in the session and in the connector, and the two are changed together in
  // both halves of the test.
  Zv::setMaterialVersion(session_.connector, 1);
  ASSERT_TRUE(Zv::sendMaterials(session_, materials));
  const auto property = [&](const std::u16string& material, const std::u16string& name) {
    const auto* sent = dynamic_cast<const Zv::ZvMaterial*>(bundle().getMaterial(material).get());
    // A missing material, or one of another class, makes the cast return null. Throwing names the
    // material and fails the test before the pointer is used.
    if (sent == nullptr) throw std::runtime_error("no connector material " + Zv::toUtf8(material));
    return sent->properties().at(Zv::ZvEntity::keyOf(name));
  };
  EXPECT_EQ(property(u"Wood[1]", u"Diffuse (Color)").text(), u"#7F7F7F");
  EXPECT_EQ(property(u"Wood[1]", u"name").text(), u"Wood");
  // The name ends in a space, which is part of the property's key. The value is the refraction
  // level 0.25 itself, whereas the XML form below holds the opacity, 1 − 0.25 = 0.75.
  EXPECT_FLOAT_EQ(property(u"Glass[2]", u"Opacity ").valueAt<float>(0), 0.25f);
  EXPECT_FLOAT_EQ(property(u"Glass[2]", u"Refraction").valueAt<float>(0), 1.5f);
  EXPECT_EQ(property(u"Steel[3]", u"name").text(), u"Steel");
  EXPECT_EQ(property(u"Steel[3]", u"Diffuse (Color)").text(), u"#FFFFFF");
  EXPECT_FLOAT_EQ(property(u"Steel[3]", u"Roughness Map (opacity)").valueAt<float>(0), 0.4f);

  // The second half starts with a new connector, so the materials found below come from the second
  // send and cannot be left over from the first.
  session_.closeSession();
  session_.connector = Zv::createConnector();
  session_.materialVersion = 0;
  Zv::setMaterialVersion(session_.connector, 0);
  ASSERT_TRUE(Zv::sendMaterials(session_, materials));
  // Returns empty text for a missing material. The searches below then find nothing and fail, with
  // no need to throw.
  const auto xml = [&](const std::u16string& material) {
    const auto* sent = dynamic_cast<const Zv::Material*>(bundle().getMaterial(material).get());
    return sent ? sent->toXml() : std::u16string();
  };
  EXPECT_NE(xml(u"Wood[1]").find(u"<DiffuseColor>#7F7F7F</DiffuseColor>"), std::u16string::npos);
  EXPECT_NE(xml(u"Glass[2]").find(u"<Opacity>0.75</Opacity>"), std::u16string::npos);
  // The elements are matched as one run of text, so their order and line breaks are checked along
  // with the default values.
  EXPECT_NE(xml(u"Steel[3]").find(u"<Name>Steel[3]</Name>\n<Type>Custom</Type>\n<Opacity>1</Opacity>\n"
                                   u"<DiffuseColor>#FFFFFF</DiffuseColor>"),
            std::u16string::npos);
}

// The sample scene's Octane, Redshift and Redshift node materials, as the scene file describes
// them, reach their converters through the dispatcher.
TEST_F(MaterialConvertersTest, SampleSceneMaterialsOfEveryRendererFamilyConvert) {
  if constexpr (!cinema::hostHasNodeMaterials) {
    GTEST_SKIP() << "R23 has no node materials";
  } else {
    // The active node space is shared state outside the fixture. It is kept here and put back
    // after the export, so that other tests find it as it was.
    const std::string spaceBefore = cinema::nodes::activeNodeSpace();
    // The scene is found relative to this source file, so the test does not depend on the working
    // directory.
    const auto sample = std::filesystem::path(__FILE__).parent_path() / "../../../scenes/sample.json";
    // The keys below point at materials owned by this document, so it has to stay alive until the
    // export is done.
    const auto document = cinema::loadSceneFile(sample);
    Zv::MaterialSet materials;
    for (const auto& material : document->materials()) {
      // The material's own name serves as its key string, which is why the map can be searched by
      // plain names further down.
      materials.insert(keyOf(material.get(), Zv::toUtf8String(material->name())));
    }
    session_.materialVersion = 1;
    ASSERT_TRUE(Zv::exportMaterials(session_, materials));
    cinema::nodes::setActiveNodeSpace(spaceBefore);

    const auto families = std::get<std::vector<std::string>>(session_.statistics.at("dccmaterial_type"));
    for (const char* family : {"octane", "redshift 3.0", "redshift 3.5"}) {
      // Exactly one material of each listed family is expected. Other entries in the statistics do
      // not disturb the count.
      EXPECT_EQ(std::count(families.begin(), families.end(), family), 1) << family;
    }
    // at() throws if the material was not converted, so a missing entry fails the test instead of
    // adding an empty record to the map.
    const auto& octane = *session_.materialMap.at("Octane gold");
    EXPECT_FLOAT_EQ(octane.roughness, 0.25f);
    EXPECT_FLOAT_EQ(octane.metallic, 1.0f);

    const auto& paint = *session_.materialMap.at("Redshift painted wood");
    EXPECT_FLOAT_EQ(paint.roughness, 0.35f);
    EXPECT_FLOAT_EQ(paint.bumpStrength, 1.0f);
    ASSERT_EQ(paint.textures.size(), 2u);  // the diffuse sampler, then the same sampler as bump
    EXPECT_TRUE(paint.textures[0]->hasImage);
    EXPECT_FLOAT_EQ(paint.textures[0]->uTiling, 2.0f);

    const auto& tiles = *session_.materialMap.at("Redshift node tiles");
    // The diffuse colour is white beside the map, the same result as a standard colour map at full
    // strength.
    EXPECT_EQ(tiles.diffuseColor, u"#FFFFFF");
    ASSERT_EQ(tiles.textures.size(), 1u);
    const Zv::conversion::ZvTexture& diffuse = *tiles.textures[0];
    EXPECT_TRUE(diffuse.hasImage);
    EXPECT_TRUE(diffuse.inverted);  // through the colour-invert node
    // Only the end of the path is compared, because the part before it depends on where the
    // sources lie.
    EXPECT_TRUE(Zv::toUtf8String(diffuse.sourceFile.GetString()).ends_with("scenes/tex/tiles.png"));
    // Tiling, offset and angle belong to the texture slot here, in contrast to the key's
    // placement, which keyOf leaves at offset 0 and tiling 1.
    EXPECT_FLOAT_EQ(diffuse.uTiling, 3.0f);
    EXPECT_FLOAT_EQ(diffuse.xMove, 0.5f);
    EXPECT_FLOAT_EQ(diffuse.uvAngle, 15.0f);
  }
}

}  // namespace
