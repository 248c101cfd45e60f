/*
 * Converts sample texts between host strings, UTF-8 and UTF-16 and compares the results, for
 * well-formed and for broken input.
 */
#include "host_text.h"

#include <gtest/gtest.h>

using namespace Zv;

TEST(HostText, ConvertsThroughTheUtf8Form) {
  const cinema::String text("Caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(toUtf8String(text), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(toWide(text), u"Caf\u00e9 \U0001F600");
  EXPECT_EQ(fromWide(u"Caf\u00e9 \U0001F600"), text);
  EXPECT_EQ(filenameToWide(cinema::Filename(cinema::String("/scenes/a.c4d"))), u"/scenes/a.c4d");
  EXPECT_EQ(toWide(cinema::String()), u"");
}

TEST(HostText, BadInputStillGivesAString) {
  // The byte FF never occurs in UTF-8, so it alone becomes U+FFFD. The literal is split because
  // the hex escape would otherwise take the b as another digit.
  EXPECT_EQ(toWide(cinema::String("a\xFF" "b")), u"a\uFFFDb");
  // A host string holds no NUL: the text ends at the first one.
  EXPECT_EQ(fromWide(std::u16string(u"ab") + u'\0' + u"c"), cinema::String("ab"));
  const std::u16string loneSurrogate{u'x', char16_t(0xD800)};
  EXPECT_EQ(fromWide(loneSurrogate), cinema::String("x\xEF\xBF\xBD"));
}
