/*
 * Checks how a span of UTF-16 text is marked out, rewritten and terminated. A span first gets its
 * bounds from set, setCopy, parseName or parseUntil, and resolveText later does the work its flags
 * ask for. Unless the span owns a copy, that work happens in the caller's buffer, so the tests
 * keep a mutable string alive while they read the result.
 */
#include "wxml/text_span.h"

#include <gtest/gtest.h>

#include <string>

namespace wxml {
namespace {

constexpr std::int32_t kEntitiesAndNewlines = TextSpan::ResolveEntities | TextSpan::NormalizeNewlines;

// Resolves the whole of raw as a parser-made span with the given flags.
std::u16string resolved(std::u16string raw, std::int32_t flags) {
  TextSpan span;
  // raw is a by-value copy because resolving overwrites it. The returned string is built before
  // that copy is destroyed.
  span.set(raw.data(), raw.data() + raw.size(), flags | TextSpan::NeedsResolve);
  return resolveText(span);
}

struct ResolveCase {
  const char* what;
  std::u16string raw;
  std::u16string expected;
};

// GoogleTest finds this overload by argument lookup and prints the label in failure messages
// instead of the raw fields.
void PrintTo(const ResolveCase& c, std::ostream* os) {
  *os << c.what;
}

class ResolveEntities : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveEntities, RewritesReferencesInPlace) {
  EXPECT_EQ(resolved(GetParam().raw, kEntitiesAndNewlines), GetParam().expected);
}

// A well-formed reference to an unusable code point vanishes, as with &#xD800;, while a malformed
// one such as &#6a; stays as written. The very long digit runs make sure an overflowing number
// cannot wrap round to a valid character. The label becomes part of the test name, so it must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveEntities,
    testing::Values(
        ResolveCase{"UnknownNameStaysLiteral", u"&foo;", u"&foo;"},
        ResolveCase{"NamedDecimalAndHex", u"&lt;&#65;&#x42;", u"<AB"},
        ResolveCase{"DecimalBeyondAscii", u"&#233;", u"\u00e9"},
        ResolveCase{"AllFiveNames", u"&quot;&amp;&apos;&lt;&gt;", u"\"&'<>"},
        ResolveCase{"NameWithoutSemicolon", u"&amp x", u"&amp x"},
        ResolveCase{"AmpersandBeforeEntity", u"&&amp;", u"&&"},
        ResolveCase{"UpperAndLowerHexDigits", u"&#x4a;&#x4A;", u"JJ"},
        ResolveCase{"AstralBecomesSurrogatePair", u"&#x1F600;", u"\U0001F600"},
        ResolveCase{"LargestCodePoint", u"&#1114111;", u"\U0010FFFF"},
        ResolveCase{"LeadingZeros", u"&#0000000000000000065;", u"A"},
        ResolveCase{"LoneHighSurrogateWritesNothing", u"a&#xD800;b", u"ab"},
        ResolveCase{"LoneLowSurrogateWritesNothing", u"a&#57343;b", u"ab"},
        ResolveCase{"AboveUnicodeWritesNothing", u"a&#x110000;b", u"ab"},
        ResolveCase{"AboveTwentyOneBitsWritesNothing", u"a&#x200000;b", u"ab"},
        ResolveCase{"ZeroWritesNothing", u"a&#0;b", u"ab"},
        ResolveCase{"HugeNumberWritesNothing", u"a&#" + std::u16string(5000, u'9') + u";b", u"ab"},
        ResolveCase{"HugeHexNumberWritesNothing", u"&#x" + std::u16string(64, u'F') + u";", u""},
        ResolveCase{"NoSemicolonStaysLiteral", u"&#65 x", u"&#65 x"},
        ResolveCase{"NoSemicolonBeforeEnd", u"&#65", u"&#65"},
        ResolveCase{"BadDecimalDigit", u"&#6a;", u"&#6a;"},
        ResolveCase{"BadHexDigit", u"&#xG1;", u"&#xG1;"},
        ResolveCase{"UpperCaseXIsNoHexMarker", u"&#X41;", u"&#X41;"},
        ResolveCase{"NoDigits", u"&#;&#x;", u"&#;&#x;"},
        ResolveCase{"HexMarkerAtEnd", u"a&#x", u"a&#x"},
        ResolveCase{"NumberSignAtEndDropsTheAmpersand", u"a&#", u"a#"},
        ResolveCase{"AmpersandAtEnd", u"a&", u"a&"}),
    [](const testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.what); });

TEST(TextSpan, NormalizesEveryKindOfLineEndToOneLineFeed) {
  const std::int32_t flags = TextSpan::NormalizeNewlines;
  EXPECT_EQ(resolved(u"a\r\nb\rc\n\rd", flags), u"a\nb\nc\nd");
  // The first CR stands alone, CR LF forms a pair and the last LF stands alone, which makes three
  // line feeds from four units.
  EXPECT_EQ(resolved(u"\r\r\n\n", flags), u"\n\n\n");
  EXPECT_EQ(resolved(u"x\r", flags), u"x\n");
  EXPECT_EQ(resolved(u"&lt;", flags), u"&lt;") << "entities are left alone without their flag";
}

TEST(TextSpan, CollapsesWhitespaceAfterResolvingEntities) {
  const std::int32_t flags = kEntitiesAndNewlines | TextSpan::CollapseWhitespace;
  EXPECT_EQ(resolved(u"  a \t\r\n b  ", flags), u"a b");
  // The two spaces exist only once the references are resolved, so collapsing has to come
  // afterwards to join them.
  EXPECT_EQ(resolved(u"a&#32;&#32;b", flags), u"a b");
  EXPECT_EQ(resolved(u" \n ", flags), u"");
  // The wide spaces at both ends are trimmed, but the no-break space counts as ordinary text.
  EXPECT_EQ(resolved(u"\u3000a\u00A0b\u2003", flags), u"a\u00A0b") << "U+00A0 has bit 0x80 set";
}

TEST(TextSpan, ResolvesOnceInPlaceAndClearsItsFlags) {
  std::u16string buffer = u"a&amp;b>rest";
  TextSpan span;
  // Seven units cover a&amp;b and leave the '>' at index 7 outside. That unit may be lost to the
  // terminator, so only the text from index 8 on is checked for being unchanged.
  span.set(buffer.data(), buffer.data() + 7, kEntitiesAndNewlines | TextSpan::NeedsResolve);

  const char16_t* text = resolveText(span);
  EXPECT_EQ(text, buffer.data()) << "resolution works inside the given text";
  EXPECT_EQ(std::u16string(text), u"a&b");
  EXPECT_EQ(span.flags(), 0);
  EXPECT_EQ(span.end() - span.start(), 3);
  EXPECT_EQ(buffer.substr(8), u"rest") << "units after the span are untouched";
  // With its flags cleared, the second call has nothing left to do. Resolving twice would be
  // wrong: &amp;lt; would become &lt; and then a bare less-than sign.
  EXPECT_EQ(resolveText(span), text);
}

TEST(TextSpan, RawSpanIsOnlyTerminated) {
  std::u16string buffer = u"name attr";
  TextSpan span;
  // NeedsResolve without other flags asks only for the terminator, which replaces the space at
  // index 4. A caller that still needs the unit behind a span must read it before resolving.
  span.set(buffer.data(), buffer.data() + 4, TextSpan::NeedsResolve);
  EXPECT_EQ(std::u16string(resolveText(span)), u"name");
  EXPECT_EQ(buffer[4], u'\0');
}

TEST(TextSpan, OwnedCopyIsIndependentOfItsSource) {
  TextSpan span;
  {
    std::u16string source = u"copy me";
    // The source string dies at the end of this scope, so a span that merely pointed into it would
    // be left dangling.
    span.setCopy(source);
  }
  EXPECT_EQ(span.flags(), TextSpan::OwnsText);
  EXPECT_EQ(std::u16string(resolveText(span)), u"copy me");
  span.setCopy(u"again");  // frees the first copy
  EXPECT_EQ(std::u16string(resolveText(span)), u"again");
}

TEST(TextSpan, UnsetSpanResolvesToNull) {
  TextSpan span;
  EXPECT_TRUE(span.empty());
  EXPECT_EQ(resolveText(span), nullptr);
}

struct NameCase {
  std::u16string text;
  std::u16string name;  // empty: no name starts there
};

// A digit, underscore or colon may start a name here, while a hyphen or full stop may only
// continue one. Units above 0xFF are accepted or refused by their low byte.
TEST(TextSpan, ParseNameTakesTheLongestRunOfNameUnits) {
  const NameCase cases[] = {
      {u"abc def", u"abc"},
      {u"a-b.c:d_e>", u"a-b.c:d_e"},
      {u"_a", u"_a"},
      {u":a", u":a"},
      {u"1a", u"1a"},
      {u"-a", u""},
      {u".a", u""},
      {u"\u00e9t\u00e9 x", u"\u00e9t\u00e9"},  // low byte 0xE9 has bit 0x80 set
      {u"\u0141x=", u"\u0141x"},               // low byte 0x41 is 'A'
      {u"\u0100", u""},                        // low byte 0
      {u"a\u2000b", u"a"},
      {u"", u""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::u16string buffer = c.text;
    TextSpan span;
    char16_t* after = span.parseName(buffer.data());
    if (c.name.empty()) {
      EXPECT_EQ(after, nullptr);
      continue;
    }
    ASSERT_NE(after, nullptr);
    // The returned pointer is the first unit that is not part of the name. Resolving the span puts
    // the terminator on that same unit.
    EXPECT_EQ(after, buffer.data() + c.name.size());
    EXPECT_EQ(std::u16string(resolveText(span)), c.name);
  }
}

TEST(TextSpan, ParseUntilStopsAfterTheWholeMarker) {
  std::u16string buffer = u"a]]b]]>tail";
  TextSpan span;
  char16_t* after = span.parseUntil(buffer.data(), u"]]>", TextSpan::NormalizeNewlines);
  // The brackets at index 1 are a false start; the marker fills indexes 4 to 6, so parsing goes on
  // at 7 and the span keeps four units.
  ASSERT_EQ(after, buffer.data() + 7);
  // parseUntil adds NeedsResolve to the flags it was given, so the caller does not pass it.
  EXPECT_EQ(span.flags(), TextSpan::NormalizeNewlines | TextSpan::NeedsResolve);
  EXPECT_EQ(std::u16string(resolveText(span)), u"a]]b");
}

TEST(TextSpan, ParseUntilWithoutMarkerLeavesTheSpanUnset) {
  // The texts ending in part of the marker check that the comparison stops at the terminator and
  // does not take a partial match.
  for (std::u16string text : {u"abc", u"abc]]", u"abc]", u""}) {
    TextSpan span;
    EXPECT_EQ(span.parseUntil(text.data(), u"]]>", 0), nullptr);
    EXPECT_EQ(span.start(), nullptr);
  }
}

}  // namespace
}  // namespace wxml
