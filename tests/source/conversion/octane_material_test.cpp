/*
 * Checks how an Octane host material becomes a converter record, driving the converter through raw
 * parameter ids instead of a renderer. Most tests are tables: a row fills a fresh material, edits
 * a default Summary to state what should differ, and the fixture converts the material and
 * compares the two. The conversion reads a texture key and a session, which the fixture supplies
 * and which all rows of a test share. The Octane library is state outside the fixture, so it has
 * to be put in place before a conversion and removed afterwards. The last tests look past the
 * summary at type counts, baked pixels and the export entry point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "converter_summary.h"
#include "conversion/materials/material_record.h"
#include "conversion/materials/octane_material.h"
#include "host_bitmap.h"
#include "host_material.h"
#include "host_text.h"
#include "octane_nodes.h"
#include "scoped_env.h"
#include "session/sync_session.h"
#include "util/string_utils.h"
#include "temp_dir.h"

namespace {

using namespace converter_test;

using cinema::GeData;
using cinema::HostMaterial;
using cinema::HostShader;
using cinema::String;
using cinema::Vec3;
using Zv::conversion::ConverterContext;
using Zv::conversion::ZvMaterialV2;

// Switches a channel on. This goes in as a parameter, while `kind` and `flag` write to the
// material's container, so the two kinds of setter are not interchangeable.
void on(HostMaterial& material, int32_t enable) { material.setParameter(enable, GeData(int32_t{1})); }
// Container value 2509 decides which channels the converter reads. The tables cover 2510, 2511,
// 2513, 2514 and 2516; a value without a reader yields names only.
void kind(HostMaterial& material, int32_t value) { material.setContainerValue(2509, GeData(value)); }
// Container flag 2573 set, with float 2551.
void flag(HostMaterial& material, double value) {
  // What the pair means depends on the kind: under 2511 a float of 1.0 turns the material into a
  // metal while 0.5 does not, and under 2513 the float 1.4 comes out as the index of refraction.
  material.setContainerValue(2573, GeData(int32_t{1}));
  material.setContainerValue(2551, GeData(value));
}

// The first argument of linkShader is the object the link hangs from, here the material itself.
// Emission rows pass the emission shader there instead, to hang a texture one level deeper.
void linkTo(HostMaterial& material, int32_t id, std::unique_ptr<HostShader> shader) {
  material.linkShader(material, id, std::move(shader));
}

// The last two states differ in what is missing: `absent` installs no library at all,
// `withoutEntry` installs one with nothing in it. Both must lead to the same black emission
// colour.
enum class Library { absent, present, withoutEntry };

// `expect` receives a default Summary and changes just the fields the row is about, so a field it
// leaves alone is still checked, against its default.
struct Case {
  const char* what;
  std::function<void(HostMaterial&)> build;
  std::function<void(Summary&)> expect;
  // The default lets rows stop after `expect`; the two blackbody rows about a missing library or
  // entry name another state.
  Library library = Library::present;
};

class OctaneMaterialTest : public testing::Test {
 protected:
  // Members are initialised before this body runs, so `dir_` already exists here although it is
  // declared at the end of the class.
  OctaneMaterialTest() {
    session_.connector = Zv::createConnector();
    session_.cacheFolder = cinema::Filename(String(dir_ / "cache"));
    session_.documentFolder = cinema::Filename(String(dir_.str()));
    std::filesystem::create_directories(dir_ / "cache");
  }
  // A library installed by the last row would otherwise stay in place for the next test in the
  // process.
  ~OctaneMaterialTest() override { cinema::removeOctaneLibrary(); }

  // Accepts null, giving a key with an empty name, so that the missing-material path can be
  // tested. The fixed "Key[1]" later shows up as the record's keyName and as the key in the
  // session's material map.
  Zv::TextureKey keyOf(HostMaterial* material) {
    return Zv::TextureKey{material, material ? material->name() : String(), String("Key[1]"), {0, 0, 1, 1}};
  }

  // The context holds pointers to a local key and to the session, so it is built for this one
  // call. The check is an EXPECT because gtest's ASSERT macros return without a value and cannot
  // be used in a function that returns one.
  std::unique_ptr<ZvMaterialV2> convert(HostMaterial& material) {
    auto record = std::make_unique<ZvMaterialV2>();
    const Zv::TextureKey key = keyOf(&material);
    EXPECT_TRUE(Zv::conversion::convertOctane(*record, ConverterContext{&key, &session_}));
    return record;
  }

  // Removing first makes every state start from nothing, so `absent` needs no branch of its own.
  static void useLibrary(Library library) {
    cinema::removeOctaneLibrary();
    if (library == Library::present) cinema::installOctaneLibrary({&cinema::blackbodyColor});
    if (library == Library::withoutEntry) cinema::installOctaneLibrary({});
  }

  // Each row gets its own material, so no parameter carries over from the row before. The session
  // is shared, so its statistics keep growing through the table. EXPECT lets later rows run after
  // a mismatch, and `what` names the row that failed.
  void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      useLibrary(c.library);
      HostMaterial material(String("Steel"), cinema::materialOctane);
      c.build(material);
      Summary expected;
      c.expect(expected);
      EXPECT_EQ(summarise(*convert(material)), expected) << c.what;
    }
  }

  // Reads back the file the texture points to, so the test sees what was really written. If
  // loading fails, a default pixel is returned instead of indexing an empty bitmap.
  static cinema::PixelRgba firstPixel(const Zv::conversion::ZvTexture& texture) {
    cinema::HostBitmap bitmap;
    EXPECT_TRUE(bitmap.load(texture.sourceFile).ok()) << Zv::toUtf8String(texture.sourceFile.GetString());
    return bitmap.isEmpty() ? cinema::PixelRgba{} : bitmap.pixel(0, 0);
  }

  // The order of these two matters: the initialiser of `appData_` reads `dir_`, and destruction in
  // reverse order drops the environment override before the directory.
  zv::test::TempDir dir_;
  zv::test::ScopedEnv appData_{"LOCALAPPDATA", dir_.str()};
  Zv::SyncSession session_;
};

TEST_F(OctaneMaterialTest, BlackbodyColourWarmsBelowAndCoolsAbove6600Kelvin) {
  struct Row {
    double kelvin;
    Vec3 color;
  };
  // At 3300 green and blue are 3300 / 6600 = 0.5, and at 13200 red and green are 6600 / 13200 =
  // 0.5. Zero and negative temperatures give black. Halves are exact in binary, so comparing with
  // == holds.
  const Row rows[] = {
      {6600, {1, 1, 1}}, {3300, {1, 0.5, 0.5}}, {13200, {0.5, 0.5, 1}}, {0, {0, 0, 0}}, {-5, {0, 0, 0}}};
  for (const Row& row : rows) EXPECT_EQ(cinema::blackbodyColor(row.kelvin, 0.0), row.color) << row.kelvin;
}

TEST_F(OctaneMaterialTest, ValueChannelsReadColourGreyConstantShaderOrTexture) {
  const std::vector<Case> cases = {
      {"2510 diffuse grey, nothing linked",
       [](HostMaterial& m) {
         kind(m, 2510);
         on(m, 2563);
         set(m, 2515, Vec3{0.5, 0.5, 0.5});
       },
       [](Summary& s) { s.diffuse = u"#7F7F7F"; s.specular = 0; }},
      {"2510 diffuse black, float 0.7", [](HostMaterial& m) { kind(m, 2510); on(m, 2563); set(m, 2518, 0.7); },
       [](Summary& s) { s.diffuse = u"#B2B2B2"; s.specular = 0; }},
      {"2510 diffuse red, float ignored",
       [](HostMaterial& m) {
         // The float 2518 is a fallback for a black colour. Red is not black, so 0.7 must leave no
         // trace.
         kind(m, 2510);
         on(m, 2563);
         set(m, 2515, Vec3{1, 0, 0});
         set(m, 2518, 0.7);
       },
       [](Summary& s) { s.diffuse = u"#FF0000"; s.specular = 0; }},
      {"2510 diffuse switched off", [](HostMaterial& m) { kind(m, 2510); set(m, 2515, Vec3{0.5, 0.5, 0.5}); },
       [](Summary& s) { s.specular = 0; }},
      {"2510 diffuse link pointing nowhere",
       [](HostMaterial& m) {
         kind(m, 2510);
         on(m, 2563);
         set(m, 2515, Vec3{0.5, 0.5, 0.5});
         // The link parameter is there but has no target, which has to count as nothing linked, so
         // the grey of 2515 stays.
         linkNowhere(m, 2517);
       },
       [](Summary& s) { s.diffuse = u"#7F7F7F"; s.specular = 0; }},
      {"2510 diffuse constant colour",
       [](HostMaterial& m) {
         kind(m, 2510);
         on(m, 2563);
         set(m, 2515, Vec3{0.5, 0.5, 0.5});
         // A constant shader is folded into the value: red replaces the grey and no slot appears.
         linkTo(m, 2517, cinema::makeOctaneColor({1, 0, 0}));
       },
       [](Summary& s) { s.diffuse = u"#FF0000"; s.specular = 0; }},
      {"2510 diffuse constant float",
       [](HostMaterial& m) {
         kind(m, 2510);
         on(m, 2563);
         // One float fills all three components: 0.25 × 255 = 63.75, cut to 63, which is 3F.
         linkTo(m, 2517, cinema::makeOctaneFloat(0.25));
       },
       [](Summary& s) { s.diffuse = u"#3F3F3F"; s.specular = 0; }},
      {"2510 diffuse texture",
       [](HostMaterial& m) {
         kind(m, 2510);
         on(m, 2563);
         set(m, 2515, Vec3{0.5, 0.5, 0.5});
         // With a texture the colour turns white, not the grey of 2515, and slot 0 takes the
         // image.
         link(m, 2517);
       },
       [](Summary& s) { s.diffuse = u"#FFFFFF"; s.specular = 0; s.slots = {0}; }},
      {"2510 roughness takes the largest component",
       [](HostMaterial& m) {
         kind(m, 2510);
         on(m, 2565);
         set(m, 2531, Vec3{0.2, 0.5, 0.3});
       },
       [](Summary& s) { s.roughness = 0.5f; s.specular = 0; }},
      {"2510 roughness near grey takes the smallest",
       [](HostMaterial& m) {
         // The components differ by just 0.0001, which still counts as grey, and then the smallest
         // is taken: 0.4999. In the row above, 0.2, 0.5 and 0.3 are far apart and the largest
         // wins.
         kind(m, 2510);
         on(m, 2565);
         set(m, 2531, Vec3{0.5, 0.4999, 0.5});
       },
       [](Summary& s) { s.roughness = 0.4999f; s.specular = 0; }},
      {"2510 roughness black", [](HostMaterial& m) { kind(m, 2510); on(m, 2565); },
       [](Summary& s) { s.roughness = 0; s.specular = 0; }},
      {"2510 roughness texture",
       [](HostMaterial& m) {
         kind(m, 2510);
         on(m, 2565);
         set(m, 2531, Vec3{0.2, 0.5, 0.3});
         // A texture puts roughness at 1 whatever colour 2531 holds; the image goes into slot 2.
         link(m, 2533);
       },
       [](Summary& s) { s.roughness = 1; s.specular = 0; s.slots = {2}; }},
      {"2511 diffuse and specular",
       [](HostMaterial& m) {
         kind(m, 2511);
         on(m, 2563);
         on(m, 2564);
         set(m, 2515, Vec3{0.5, 0.5, 0.5});
         set(m, 2522, Vec3{0.2, 0.4, 0.8});
       },
       [](Summary& s) { s.diffuse = u"#7F7F7F"; s.specular = 0.8f; }},
      {"2511 flag with float 0.5 keeps diffuse",
       [](HostMaterial& m) {
         kind(m, 2511);
         flag(m, 0.5);
         on(m, 2563);
         on(m, 2564);
         set(m, 2515, Vec3{0.5, 0.5, 0.5});
         set(m, 2522, Vec3{0.2, 0.4, 0.8});
       },
       [](Summary& s) { s.diffuse = u"#7F7F7F"; s.specular = 0.8f; }},
      {"2511 metal: specular as diffuse",
       [](HostMaterial& m) {
         kind(m, 2511);
         // As a metal the material takes its diffuse from the specular colour: 0.2, 0.4 and 0.8
         // become 33, 66 and CC. The grey of 2515 is dropped even though its channel is on.
         flag(m, 1.0);
         on(m, 2563);
         on(m, 2564);
         set(m, 2515, Vec3{0.5, 0.5, 0.5});
         set(m, 2522, Vec3{0.2, 0.4, 0.8});
       },
       [](Summary& s) { s.diffuse = u"#3366CC"; s.specular = 0.8f; s.metallic = 1; }},
      {"2511 metal: specular texture fills 0 and 1",
       [](HostMaterial& m) {
         kind(m, 2511);
         flag(m, 1.0);
         on(m, 2564);
         set(m, 2522, Vec3{0.2, 0.4, 0.8});
         // One texture serves two slots, 0 and 1. Specular rises to 1, but diffuse keeps the
         // colour of 2522 and does not turn white as it does with a diffuse texture.
         link(m, 2524);
       },
       [](Summary& s) { s.diffuse = u"#3366CC"; s.specular = 1; s.metallic = 1; s.slots = {0, 1}; }},
      {"2513 transmission off", [](HostMaterial& m) { kind(m, 2513); set(m, 2554, Vec3{0.25, 0.25, 0.25}); },
       [](Summary& s) { s.opacity = 0; }},
      {"2513 transmission grey, IOR from the container",
       [](HostMaterial& m) {
         kind(m, 2513);
         // Opacity is the inverse of the transmission: 1 − 0.25 = 0.75. The 1.4 has to arrive
         // through the container for the index of refraction to change.
         flag(m, 1.4);
         on(m, 2574);
         set(m, 2554, Vec3{0.25, 0.25, 0.25});
       },
       [](Summary& s) { s.opacity = 0.75f; s.materialType = 1; s.ior = 1.4f; }},
      {"2513 transmission black", [](HostMaterial& m) { kind(m, 2513); on(m, 2574); },
       [](Summary& s) { s.opacity = 1; }},
      {"2513 transmission texture", [](HostMaterial& m) { kind(m, 2513); on(m, 2574); link(m, 2555); },
       [](Summary& s) { s.opacity = 0; s.materialType = 1; s.slots = {9}; }},
      {"2513 second specular",
       [](HostMaterial& m) {
         kind(m, 2513);
         on(m, 2566);
         set(m, 2526, Vec3{0.6, 0.2, 0.2});
         // The ordinary specular channel is on and white, yet the result is 0.6, the largest
         // component of 2526, so under this kind the second specular decides.
         on(m, 2564);
         set(m, 2522, Vec3{1, 1, 1});
       },
       [](Summary& s) { s.opacity = 0; s.specular = 0.6f; }},
      {"2513 second specular texture", [](HostMaterial& m) { kind(m, 2513); on(m, 2566); link(m, 2528); },
       [](Summary& s) { s.opacity = 0; s.specular = 1; s.slots = {1}; }},
      {"2514 specular as diffuse after diffuse",
       [](HostMaterial& m) {
         kind(m, 2514);
         on(m, 2563);
         on(m, 2564);
         set(m, 2515, Vec3{0.5, 0.5, 0.5});
         // Kind 2514 needs no flag for this: the specular value overwrites the diffuse grey,
         // giving 3F for the colour and 0.25 for specular.
         linkTo(m, 2524, cinema::makeOctaneFloat(0.25));
       },
       [](Summary& s) { s.diffuse = u"#3F3F3F"; s.specular = 0.25f; }},
  };
  runCases(cases);
}

TEST_F(OctaneMaterialTest, LinkChannelsAndOpacityAddTheirSlots) {
  const std::vector<Case> cases = {
      {"2514 metallic without link", [](HostMaterial& m) { kind(m, 2514); on(m, 2586); set(m, 2613, 0.9); },
       [](Summary& s) { s.metallic = 0.9f; }},
      {"2514 metallic, bump and normal",
       [](HostMaterial& m) {
         kind(m, 2514);
         on(m, 2586);
         set(m, 2613, 0.9);
         link(m, 2587);
         // Bump and normal both land in slot 4. With a normal map the bump strength is 1, whereas
         // the next row, with bump alone, expects 0.1.
         on(m, 2569);
         link(m, 2539);
         on(m, 2570);
         link(m, 2542);
       },
       [](Summary& s) { s.metallic = 0.9f; s.bump = 1; s.slots = {3, 4, 4}; }},
      {"2514 bump only", [](HostMaterial& m) { kind(m, 2514); on(m, 2569); link(m, 2539); },
       [](Summary& s) { s.bump = 0.1f; s.slots = {4}; }},
      {"2514 links off or pointing nowhere",
       [](HostMaterial& m) {
         kind(m, 2514);
         // This link has a target but its channel 2569 is off; the two below are on but lead
         // nowhere. Each half alone must add nothing.
         link(m, 2539);
         on(m, 2570);
         linkNowhere(m, 2542);
         on(m, 2586);
         linkNowhere(m, 2587);
       },
       [](Summary&) {}},
      {"2510 opacity white, nothing linked",
       [](HostMaterial& m) {
         kind(m, 2510);
         on(m, 2571);
         set(m, 2546, Vec3{1, 1, 1});
       },
       [](Summary& s) { s.specular = 0; s.slots = {9}; }},
      {"2510 opacity black with float 0.5", [](HostMaterial& m) { kind(m, 2510); on(m, 2571); set(m, 2547, 0.5); },
       [](Summary& s) { s.specular = 0; s.slots = {9}; }},
      {"2510 opacity black, link pointing nowhere",
       [](HostMaterial& m) {
         kind(m, 2510);
         on(m, 2571);
         linkNowhere(m, 2545);
       },
       [](Summary& s) { s.specular = 0; }},
      {"2510 opacity constant shader is a map",
       [](HostMaterial& m) {
         kind(m, 2510);
         on(m, 2571);
         // Unlike diffuse, opacity does not fold a constant shader into a value: it becomes a map
         // in slot 9 and sets type 6.
         linkTo(m, 2545, cinema::makeOctaneFloat(0.5));
       },
       [](Summary& s) { s.specular = 0; s.materialType = 6; s.slots = {9}; }},
      {"2516 every channel linked, in reading order", [](HostMaterial& m) {
         kind(m, 2516);
         for (const int32_t enable : {2563, 2564, 2565, 2569, 2570, 2571, 2575, 2586}) on(m, enable);
         for (const int32_t id : {2517, 2524, 2587, 2533, 2539, 2542, 2545}) link(m, id);
         // The emission object sits between material and texture, so the returned pointer is
         // needed to hang the sampler on its link 2170. In the expected slots metallic (3) comes
         // before roughness (2), and emission (6) is last.
         HostShader* emission = m.linkShader(m, 2557, cinema::makeTextureEmission(3));
         m.linkShader(*emission, 2170, std::make_unique<HostShader>(cinema::shaderSampler));
       },
       [](Summary& s) {
         s.specular = 1; s.roughness = 1; s.bump = 1; s.materialType = 6;
         s.emissiveStrength = 3; s.emissiveOn = true; s.slots = {0, 1, 3, 2, 4, 4, 9, 6};
       }},
  };
  runCases(cases);
}

TEST_F(OctaneMaterialTest, EmissionFollowsTheLinkedObjectAndTheLibrary) {
  // Shared by three rows so that the library is the one thing that varies. With it, 3300 K gives
  // (1, 0.5, 0.5), hence FF7F7F; without it the colour is black while strength 2 and the on state
  // remain.
  const auto blackbody = [](HostMaterial& m) {
    kind(m, 2510);
    on(m, 2575);
    linkTo(m, 2557, cinema::makeBlackbodyEmission(3300, 2));
  };
  const std::vector<Case> cases = {
      {"blackbody, library present", blackbody,
       [](Summary& s) { s.specular = 0; s.emissive = u"#FF7F7F"; s.emissiveStrength = 2; s.emissiveOn = true; }},
      {"blackbody, library absent", blackbody,
       [](Summary& s) { s.specular = 0; s.emissive = u"#000000"; s.emissiveStrength = 2; s.emissiveOn = true; },
       Library::absent},
      {"blackbody, library without the entry", blackbody,
       [](Summary& s) { s.specular = 0; s.emissive = u"#000000"; s.emissiveStrength = 2; s.emissiveOn = true; },
       Library::withoutEntry},
      {"texture emission, power 0",
       [](HostMaterial& m) {
         kind(m, 2516);
         on(m, 2575);
         // Power 0 is carried over as strength 0 and leaves the emission off.
         linkTo(m, 2557, cinema::makeTextureEmission(0));
       },
       [](Summary& s) { s.emissiveStrength = 0; s.emissiveOn = false; }},
      {"texture emission with a shader", [](HostMaterial& m) {
         kind(m, 2516); on(m, 2575);
         HostShader* emission = m.linkShader(m, 2557, cinema::makeTextureEmission(5));
         m.linkShader(*emission, 2170, std::make_unique<HostShader>(cinema::shaderSampler));
       },
       [](Summary& s) { s.emissiveStrength = 5; s.emissiveOn = true; s.slots = {6}; }},
      {"texture emission, its link pointing nowhere", [](HostMaterial& m) {
         kind(m, 2516); on(m, 2575);
         HostShader* emission = m.linkShader(m, 2557, cinema::makeTextureEmission(5));
         // Leaves 2170 set but without a target: strength 5 still applies and slot 6 is not added.
         emission->setParameter(2170, GeData(cinema::LinkValue{}));
       },
       [](Summary& s) { s.emissiveStrength = 5; s.emissiveOn = true; }},
      {"emission link absent", [](HostMaterial& m) { kind(m, 2510); on(m, 2575); },
       [](Summary& s) { s.specular = 0; }},
      {"emission link pointing nowhere", [](HostMaterial& m) { kind(m, 2510); on(m, 2575); linkNowhere(m, 2557); },
       [](Summary& s) { s.specular = 0; }},
      {"emission switched off",
       [](HostMaterial& m) {
         kind(m, 2510);
         linkTo(m, 2557, cinema::makeBlackbodyEmission(3300, 2));
       },
       [](Summary& s) { s.specular = 0; }},
      {"2511 reads no emission",
       [](HostMaterial& m) {
         kind(m, 2511);
         on(m, 2575);
         linkTo(m, 2557, cinema::makeBlackbodyEmission(3300, 2));
       },
       [](Summary&) {}},
  };
  runCases(cases);
}

TEST_F(OctaneMaterialTest, KindsWithoutReadersGiveNamesOnly) {
  for (const int32_t value : {0, 2512, 2515}) {
    HostMaterial material(String("Steel"), cinema::materialOctane);
    // Zero stands for a material whose 2509 was never written. The channels below are filled in
    // anyway, to show that their contents are not read.
    if (value != 0) kind(material, value);
    for (const int32_t enable : {2563, 2564, 2565, 2571, 2575}) on(material, enable);
    link(material, 2517);
    set(material, 2546, Vec3{1, 1, 1});
    const auto record = convert(material);
    EXPECT_EQ(summarise(*record), Summary{}) << value;
    EXPECT_EQ(record->keyName, u"Key[1]") << value;
    EXPECT_EQ(record->displayName, u"Steel") << value;
  }
}

// Without a host material the slots are emptied and the names stay; the type is counted anyway.
TEST_F(OctaneMaterialTest, CountsEveryMaterialAndNeedsAHostMaterial) {
  HostMaterial material(String("Steel"), cinema::materialOctane);
  // Both elements need one type for the initializer list, hence the cast of nullptr.
  for (HostMaterial* source : {&material, static_cast<HostMaterial*>(nullptr)}) {
    ZvMaterialV2 record;
    // The record starts with a stale texture so that the empty list checked below proves the
    // converter cleared it, on success and on failure alike.
    record.textures.push_back(record.createTexture(0));
    const Zv::TextureKey key = keyOf(source);
    EXPECT_EQ(Zv::conversion::convertOctane(record, ConverterContext{&key, &session_}), source != nullptr);
    EXPECT_TRUE(record.textures.empty());
    EXPECT_EQ(record.displayName, source ? u"Steel" : u"Default material");
  }
  // Two equal entries show that repeats are kept and that the call without a material was counted
  // as well. `at` throws if nothing was recorded.
  EXPECT_EQ(std::get<std::vector<std::string>>(session_.statistics.at("dccmaterial_type")),
            (std::vector<std::string>{"octane", "octane"}));
}

// The texture slot carries the strength 2519 into the mix, C × (1 − s) + P × s; an opacity
// colour with nothing linked is baked as a plain image.
TEST_F(OctaneMaterialTest, SlotsReachTheStrategies) {
  HostMaterial material(String("Steel"), cinema::materialOctane);
  kind(material, 2510);
  on(material, 2563);
  set(material, 2515, Vec3{1, 1, 0});
  set(material, 2519, 0.5);
  // Every pixel has the same value, so it does not matter which one the mix is checked on: red and
  // green are 255 × 0.5 + 100 × 0.5 = 177.5, cut to 177, and blue is 0 + 50.
  cinema::HostBitmap bitmap;
  ASSERT_TRUE(bitmap.allocate(2, 2, false).ok());
  bitmap.fill({100, 100, 100, 255});
  const cinema::Filename file(String(dir_ / "wood.png"));
  ASSERT_TRUE(bitmap.savePng(file).ok());
  auto shader = std::make_unique<HostShader>(cinema::shaderBitmap);
  shader->setParameter(cinema::bitmapFile, GeData(file));
  linkTo(material, 2517, std::move(shader));
  on(material, 2571);
  set(material, 2546, Vec3{1, 1, 1});

  const auto record = convert(material);
  // Must be an ASSERT, since the lines below index both textures: first the diffuse mix, then the
  // opacity image.
  ASSERT_EQ(record->textures.size(), 2u);
  ASSERT_TRUE(record->textures[0]->hasImage);
  EXPECT_EQ(firstPixel(*record->textures[0]), (cinema::PixelRgba{177, 177, 50, 255}));
  ASSERT_TRUE(record->textures[1]->hasImage);
  EXPECT_EQ(firstPixel(*record->textures[1]).r, 255);
  EXPECT_EQ(firstPixel(*record->textures[1]).g, 255);
  EXPECT_EQ(firstPixel(*record->textures[1]).b, 255);
}

// The dispatcher sends Octane materials through their converter.
TEST_F(OctaneMaterialTest, ExportMaterialsConvertsOctane) {
  HostMaterial material(String("Steel"), cinema::materialOctane);
  kind(material, 2510);
  on(material, 2563);
  set(material, 2515, Vec3{0.5, 0.5, 0.5});
  const Zv::MaterialSet materials{keyOf(&material)};
  ASSERT_TRUE(Zv::exportMaterials(session_, materials));
  // The map is keyed by the key's own name, not by the material's "Steel". Specular 0 below is
  // what kind 2510 gives in the tables above.
  const auto& record = *session_.materialMap.at("Key[1]");
  EXPECT_EQ(record.diffuseColor, u"#7F7F7F");
  EXPECT_FLOAT_EQ(record.specular, 0.0f);
}

}  // namespace
