#include "os/code_page.h"

#include <gtest/gtest.h>

using zv::os::multiByteToWide;
using zv::os::wideToMultiByte;

TEST(CodePage, RoundTripsEveryPlaneAndEmbeddedNul) {
  const std::u16string wide = u"a\u00e9\u4e2d\U0001F600z" + std::u16string(1, u'\0') + u"b";
  const std::string utf8 = wideToMultiByte(wide);
  EXPECT_EQ(utf8, std::string("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z\0b", 13));
  EXPECT_EQ(multiByteToWide(utf8), wide);
}

TEST(CodePage, LoneSurrogatesBecomeReplacementCharacters) {
  const std::u16string wide{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
  EXPECT_EQ(wideToMultiByte(wide), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(CodePage, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string input;
    std::u16string expected;
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},                      // never a lead byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong slash
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"a\xE4\xB8", u"a\uFFFD"},                // truncated at the end
      {"\xE4\xB8x", u"\uFFFDx"},                // truncated before ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(multiByteToWide(c.input), c.expected) << c.input;
}
