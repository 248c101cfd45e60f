#include "analytics_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Zv {
namespace {

TEST(WidenUtf8, DecodesEveryFormIncludingSurrogatePairs) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {"3.0.0.0020", u"3.0.0.0020"},
      {"\xC3\xA9", u"\u00E9"},                       // two bytes
      {"\xE2\x82\xAC", u"\u20AC"},                   // three bytes
      {"\xEF\xBF\xBF", u"\uFFFF"},                   // the last three-byte value
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},         // four bytes: a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},         // U+10FFFF
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& [utf8, expected] : cases) EXPECT_EQ(widenUtf8(utf8), expected) << utf8;
}

TEST(WidenUtf8, RefusesIllFormedText) {
  const char* cases[] = {
      "\x80",              // continuation without a lead
      "\xC3",              // truncated
      "a\xE2\x82",         // truncated at the end
      "\xC3\x28",          // lead followed by a non-continuation
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAF",      // overlong three-byte form
      "\xF0\x80\x80\xAF",  // overlong four-byte form
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF8\x88\x80\x80\x80",
      "\xFF",
  };
  for (const char* text : cases) EXPECT_THROW(widenUtf8(text), std::range_error) << text;
}

TEST(NarrowAscii, KeepsTheLowByteOfEachUnit) {
  EXPECT_EQ(narrowAscii(u"Cinema 4D"), "Cinema 4D");
  EXPECT_EQ(narrowAscii(u"C4D_S24"), "C4D_S24");
  EXPECT_EQ(narrowAscii(u"\u0141\u00E9"), "\x41\xE9");
}

}  // namespace
}  // namespace Zv
