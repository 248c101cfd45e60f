#include "os/code_page.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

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
    bool countIsTheSystems;  // on Windows the system decides how many U+FFFD the sequence gives
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD", false},                      // never a lead byte
      {"\xC0\xAF", u"\uFFFD\uFFFD", false},            // overlong slash
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", true},  // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", true},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", true},  // above U+10FFFF
      {"a\xE4\xB8", u"a\uFFFD", false},                // truncated at the end
      {"\xE4\xB8x", u"\uFFFDx", false},                // truncated before ASCII
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    if (c.countIsTheSystems) {
      const std::u16string converted = multiByteToWide(c.input);
      EXPECT_TRUE(!converted.empty() && converted.size() <= c.expected.size() &&
                  converted.find_first_not_of(u'\uFFFD') == std::u16string::npos)
          << c.input;
      continue;
    }
#endif
    EXPECT_EQ(multiByteToWide(c.input), c.expected) << c.input;
  }
}

// The system code page is the ANSI one on Windows (Windows-1252 on a Western system) and UTF-8 on
// Linux.
TEST(CodePage, SystemCodePageIsTheSystemsOwn) {
#ifdef _WIN32
  if (GetACP() != 1252) GTEST_SKIP() << "the system's ANSI code page is " << GetACP() << ", not 1252";
  const std::string encoded = "caf\xE9";
#else
  const std::string encoded = "caf\xC3\xA9";
#endif
  EXPECT_EQ(wideToMultiByte(u"caf\u00e9", zv::os::CodePage::System), encoded);
  EXPECT_EQ(multiByteToWide(encoded, zv::os::CodePage::System), u"caf\u00e9");
}
