/*
 * Checks the shared constants that other code looks up or passes on. The static initialisers read
 * two of them before main() runs, and the tests then compare the stored copies, so a table filled
 * too late shows up here. The expected names, codes, paths and templates are spelled out a second
 * time, so a changed constant needs a deliberate change here as well.
 */
#include "util/zv_constants.h"

#include <gtest/gtest.h>

using namespace Zv;

namespace {

// Read from a static initialiser of another translation unit than the one defining them: the
// constants must already be usable here.
const int32_t waitCodeAtStart = renderStateCodes().at("WAIT");
const std::u16string firstPathAtStart(materialLibraryPaths[0]);

}  // namespace

TEST(ZvConstants, AreUsableFromStaticInitialisers) {
  EXPECT_EQ(waitCodeAtStart, 10);
  EXPECT_EQ(firstPathAtStart, u"/Game/MatLib2/Base/Base/Base_9/m.m");
}

TEST(ZvConstants, RenderStatesMapExactNamesToResultCodes) {
  const struct {
    const char* name;
    int32_t code;
  } cases[] = {{"OK", 0}, {"USER_CANCEL", 6}, {"RENDERING", 4}, {"NOT_OPEN", 2}, {"MODEL_INVALID", 9}, {"WAIT", 10}};
  const auto& codes = renderStateCodes();
  // The loop looks up known names only, so an added state would go unnoticed without this count.
  EXPECT_EQ(codes.size(), std::size(cases));
  for (const auto& c : cases) {
    const auto found = codes.find(c.name);
    ASSERT_NE(found, codes.end()) << c.name;
    EXPECT_EQ(found->second, c.code) << c.name;
  }
  // The lookup neither folds case nor trims: "wait" and "WAIT " are both unknown although "WAIT"
  // is 10.
  for (const char* missing : {"wait", "WAIT ", "", "Ok"}) EXPECT_EQ(codes.count(missing), 0u) << missing;
}

TEST(ZvConstants, MaterialTypeSelectsLibraryPathAndTemplate) {
  EXPECT_EQ(materialLibraryPaths[6], u"/Game/MatLib2/Base/Base/Base_13/m.m");
  EXPECT_EQ(materialTemplateNames[6], "template_custom_alpha");

  // The renderer's library knows these assets under exactly these names.
  const struct {
    const char16_t* path;
    const char* templateName;
  } library[] = {
      {u"/Game/MatLib2/Base/Base/Base_9/m.m", "template_custom"},
      {u"/Game/MatLib2/Base/Base/Base_2/m.m", "template_transparent"},
      {u"/Game/MatLib2/Base/Base/Base_5/m.m", "template_water"},
      {u"/Game/MatLib2/Base/Base/Base_11/m.m", "template_car_paint"},
      {u"/Game/MatLib2/Base/Base/Base_6/m.m", "template_displacement"},
      {u"/Game/MatLib2/Base/Base/Base_12/m.m", "template_cloth"},
      {u"/Game/MatLib2/Base/Base/Base_13/m.m", "template_custom_alpha"},
      {u"/Game/MatLib2/Base/Base/Base_15/m.m", "template_foliage"},
      {u"/Game/MatLib2/Base/Base/Base_17/m.m", "template_video"},
      {u"/Game/MatLib2/Base/Base/Base_18/m.m", "template_grass"},
  };
  // Both sizes must hold before the loop, which indexes the two tables by the length of this list.
  ASSERT_EQ(materialLibraryPaths.size(), std::size(library));
  ASSERT_EQ(materialTemplateNames.size(), std::size(library));
  for (size_t type = 0; type < std::size(library); ++type) {
    EXPECT_EQ(materialLibraryPaths[type], library[type].path) << type;
    EXPECT_EQ(materialTemplateNames[type], library[type].templateName) << type;
  }
}

// A view's size leaves out the terminator, so index size() is where a C reader has to find it.
TEST(ZvConstants, TextsAreNulTerminatedForCApis) {
  // Callers hand `.data()` to interfaces that read up to a NUL (mapping and registry names).
  for (const std::u16string_view text : {bulkMappingName, rendererUninstallKey, defaultMaterialName})
    EXPECT_EQ(text.data()[text.size()], u'\0');
  for (const std::string_view text : {statusMappingName, portMappingName, sessionIdHeader, noSessionId})
    EXPECT_EQ(text.data()[text.size()], '\0');
}
