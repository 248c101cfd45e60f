/*
 * Checks the hex and id formatting and the UTF-8 and UTF-16 conversions, above all how each treats
 * NUL characters and null pointers.
 */
#include "util/string_utils.h"

#include <gtest/gtest.h>

#include <set>

using namespace Zv;

TEST(StringUtils, ToHex16PadsAndUsesUpperCase) {
  EXPECT_EQ(toHex16(0), u"0000000000000000");
  EXPECT_EQ(toHex16(0x1A), u"000000000000001A");
  EXPECT_EQ(toHex16(0xFFFFFFFFFFFFFFFFull), u"FFFFFFFFFFFFFFFF");
  EXPECT_EQ(toHex16(0x0123456789ABCDEFull), u"0123456789ABCDEF");
}

TEST(StringUtils, NewGuidStringIs32UpperCaseHexDigitsAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string guid = newGuidString();
    ASSERT_EQ(guid.size(), 32u);
    EXPECT_EQ(guid.find_first_not_of("0123456789ABCDEF"), std::string::npos) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(StringUtils, ConversionsStopAtTheFirstNulExceptToUtf8) {
  // Joined from pieces because a literal given as a pointer would end at its first NUL. toUtf8
  // keeps all 4 characters, while the pointer version stops after "ab".
  const std::u16string withNul = std::u16string(u"ab") + u'\0' + u"c";
  EXPECT_EQ(toUtf8(withNul), std::string("ab\0c", 4));
  EXPECT_EQ(wstringToUtf8(withNul.c_str()), "ab");
  EXPECT_EQ(wstringToUtf8(nullptr), "");
  EXPECT_EQ(utf8ToWstring("caf\xC3\xA9\0x"), u"caf\u00e9");
  EXPECT_EQ(utf8ToWstring(nullptr), u"");
  // The length of 4 brings the NUL into the string, and the conversion still stops there.
  EXPECT_EQ(utf8ToWide(std::string("ab\0c", 4)), u"ab");
  EXPECT_EQ(toUtf8(u""), "");
}
