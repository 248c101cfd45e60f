// The host's interface language, from its setting.
#include "host_language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host_utf8.h"
#include "scoped_env.h"

// Only letters, digits and hyphens in a tag's shape pass; a trailing newline, an underscore or a
// non-ASCII letter falls back to en-US. The longest accepted value has 35 characters, and 36 is
// too many.
TEST(HostLanguage, TheSettingNamesTheLanguageAndAnythingButATagGivesEnglish) {
  struct Case {
    std::optional<std::string> setting;
    std::string language;
  };
  const std::vector<Case> cases{
      {std::nullopt, "en-US"},
      {"de-DE", "de-DE"},
      {"zh-Hant-TW", "zh-Hant-TW"},
      {"ja", "ja"},
      {"", "en-US"},
      {"en US", "en-US"},
      {"de-DE\n", "en-US"},
      {"1de", "en-US"},
      {"-de", "en-US"},
      {"fr_FR", "en-US"},
      {"d\xc3\xa9", "en-US"},
      {std::string(35, 'a'), std::string(35, 'a')},
      {std::string(36, 'a'), "en-US"},
  };
  for (const Case& c : cases) {
    // Scoped to one pass of the loop, so no case inherits the setting before it.
    const zv::test::ScopedEnv setting("ZV_HOST_LANGUAGE", c.setting);
    EXPECT_EQ(cinema::utf8Of(cinema::GetInterfaceLanguage()), c.language) << c.setting.value_or("(unset)");
  }
}
