/*
 * Checks the exact text XMLPrinter writes, both when a caller pushes pieces by hand and when a
 * parsed document is walked with it. Calls must nest: an element is opened, given its text or
 * children, and then closed. What stands inside decides the layout, as children go on indented
 * lines and text keeps the element on one line. The last tests parse and print again to show that
 * the printer's own layout comes back unchanged.
 */
#include "wxml/xml_printer.h"

#include "wxml_test_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace wxml {
namespace {

using test::kMaterial;
using test::printed;

// What the printer writes for one element holding one text.
std::u16string printedElement(const char16_t* name, const char16_t* text, bool asCData = false) {
  XMLPrinter printer;
  printer.openElement(name);
  printer.pushText(text, asCData);
  printer.closeElement();
  // The view refers to the printer's storage, so it is copied before the local printer is
  // destroyed.
  return std::u16string(printer.resultView());
}

TEST(XMLPrinter, EmptyChildGoesOnItsOwnIndentedLine) {
  XMLPrinter printer;
  printer.openElement(u"a");
  printer.openElement(u"b");
  // Nothing was pushed into b, so closing it gives the short empty form. The outer element holds a
  // child and therefore gets an end tag on a line of its own.
  printer.closeElement();
  printer.closeElement();
  EXPECT_EQ(printer.resultView(), u"<a>\n    <b/>\n</a>\n");
  // result gives the same text as a pointer, which must be NUL-terminated to be turned into a
  // string here.
  EXPECT_EQ(std::u16string(printer.result()), u"<a>\n    <b/>\n</a>\n");
}

TEST(XMLPrinter, ElementHoldingTextStaysOnOneLine) {
  EXPECT_EQ(printedElement(u"a", u"t"), u"<a>t</a>\n");
}

TEST(XMLPrinter, WritesAMaterialRecordLineByLine) {
  XMLPrinter printer;
  printer.openElement(u"Material_2");
  const std::pair<const char16_t*, const char16_t*> properties[] = {
      {u"id", u"Wood"},
      {u"Type", u"/Game/MatLib2/Base/Base/Base_9/m.m"},
      {u"Base--Color", u"0.5,0.25,1,"},
      {u"map", u"a&b.png"},
      {u"Empty", u""},
      {u"Opacity--", nullptr},
  };
  for (const auto& [name, text] : properties) {
    printer.openElement(name);
    // An empty text is not the same as none. Pushing it still completes the start tag, giving
    // <Empty></Empty>, while skipping the call leaves <Opacity--/>.
    if (text != nullptr) printer.pushText(text);
    printer.closeElement();
  }
  printer.closeElement();
  EXPECT_EQ(printer.resultView(),
            u"<Material_2>\n"
            u"    <id>Wood</id>\n"
            u"    <Type>/Game/MatLib2/Base/Base/Base_9/m.m</Type>\n"
            u"    <Base--Color>0.5,0.25,1,</Base--Color>\n"
            u"    <map>a&amp;b.png</map>\n"
            u"    <Empty></Empty>\n"
            u"    <Opacity--/>\n"
            u"</Material_2>\n");
}

TEST(XMLPrinter, DeclarationCommentAndOtherMarkupEachGetALine) {
  XMLDocument document;
  ASSERT_EQ(document.parse(u"<?xml version=\"1.0\"?><!DOCTYPE m><!--c--><a><!--in--><b/></a>"),
            XMLError::NoError);
  // The source has no line breaks, so those expected here come from the printer, and the comment
  // inside the root is indented like a child element.
  EXPECT_EQ(printed(document),
            u"<?xml version=\"1.0\"?>\n<!DOCTYPE m>\n<!--c-->\n<a>\n    <!--in-->\n    <b/>\n</a>\n");

  XMLPrinter printer;
  // The caller passes only the inner part; the printer adds the question marks and brackets.
  printer.pushDeclaration(u"xml version=\"1.0\"");
  printer.openElement(u"a");
  printer.closeElement();
  EXPECT_EQ(printer.resultView(), u"<?xml version=\"1.0\"?>\n<a/>\n");
}

// Quotes need no escape between tags, so they pass through. Two special characters in a row check
// that nothing is lost or doubled when no plain text lies between them.
TEST(XMLPrinter, TextModeEscapesAmpersandAndAngleBracketsOnly) {
  struct Case {
    std::u16string text;
    std::u16string written;
  };
  const Case cases[] = {
      {u"<", u"&lt;"},
      {u"&", u"&amp;"},
      {u">", u"&gt;"},
      {u"'\"", u"'\""},
      {u"a<b&c>d", u"a&lt;b&amp;c&gt;d"},
      {u"<<", u"&lt;&lt;"},
      {u"caf\u00e9 \U0001F600", u"caf\u00e9 \U0001F600"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(printedElement(u"a", c.text.c_str()), u"<a>" + c.written + u"</a>\n");
  }
}

TEST(XMLPrinter, AttributeModeAlsoEscapesQuotes) {
  XMLDocument document;
  // The second value uses single quotes around a double quote. The printer puts values in double
  // quotes, so an unescaped one would end the attribute early.
  ASSERT_EQ(document.parse(u"<a v=\"&apos;&quot;&lt;&gt;&amp;x\" w='\"'/>"), XMLError::NoError);
  EXPECT_EQ(printed(document), u"<a v=\"&apos;&quot;&lt;&gt;&amp;x\" w=\"&quot;\"/>\n");
}

TEST(XMLPrinter, CDataIsWrittenUnchanged) {
  // Entities are not read inside CDATA, so escaping the ampersand here would change the content.
  EXPECT_EQ(printedElement(u"a", u"<x> & y", true), u"<a><![CDATA[<x> & y]]></a>\n");
}

TEST(XMLPrinter, DocumentWithoutEntityProcessingIsPrintedUnescaped) {
  XMLDocument document;
  document.setProcessEntities(false);
  ASSERT_EQ(document.parse(u"<a v=\"&lt;\">&amp;&#65;</a>"), XMLError::NoError);
  // The values still hold their references as written. Escaping them again would turn &lt; into
  // &amp;lt;, so printing has to follow the document's setting.
  EXPECT_EQ(printed(document), u"<a v=\"&lt;\">&amp;&#65;</a>\n");
}

TEST(XMLPrinter, LongPiecesAreAppendedWhole) {
  // The lengths step by one around 20 and around 1000 and then go far beyond, so that pieces just
  // below, at and above those sizes are covered.
  for (const std::size_t length : {19u, 20u, 21u, 999u, 1000u, 1001u, 2500u, 70000u}) {
    SCOPED_TRACE(length);
    std::u16string text(length, u'x');
    // The digits depend on their index, such as '4' at 14 and '1' at 21, so a piece that is lost,
    // repeated or moved changes the text.
    for (std::size_t i = 0; i < length; i += 7) text[i] = u'0' + static_cast<char16_t>(i % 10);
    // The name is as long as the text and is written in both tags, which tests long names as well.
    const std::u16string name(length, u'n');
    EXPECT_EQ(printedElement(name.c_str(), text.c_str()),
              u"<" + name + u">" + text + u"</" + name + u">\n");
  }
}

TEST(XMLPrinter, LongTextWithEntitiesKeepsEveryUnit) {
  std::u16string text;
  std::u16string expected;
  for (int i = 0; i < 3000; ++i) {
    // Thirty of the 3000 units are ampersands. Each grows from one unit to five, so the escaped
    // text has 3120 units.
    text += i % 100 == 0 ? u'&' : u'y';
    expected += i % 100 == 0 ? u"&amp;" : u"y";
  }
  EXPECT_EQ(printedElement(u"a", text.c_str()), u"<a>" + expected + u"</a>\n");
}

// Already in the printer's own layout, so printing the parsed tree gives the text back.
const char16_t kCanonical[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    u"<!-- exported -->\n"
    u"<Material_2 id=\"Wood &amp; Oak\" kind=\"a&lt;b&quot;c&apos;\">\n"
    u"    <id>Wood &amp; Oak</id>\n"
    u"    <Type>/Game/MatLib2/Base/Base/Base_9/m.m</Type>\n"
    u"    <Base--Color>0.5,0.25,1,</Base--Color>\n"
    u"    <map>caf\u00e9 &lt;1&gt;.png</map>\n"
    u"    <Opacity--/>\n"
    u"    <note><![CDATA[x < y && z]]></note>\n"
    u"    <group>\n"
    u"        <inner a=\"1\" b=\"2\"/>\n"
    u"    </group>\n"
    u"</Material_2>\n";

TEST(XMLPrinter, RoundTripOfThePrintersOwnLayoutIsExact) {
  XMLDocument document;
  ASSERT_EQ(document.parse(kCanonical), XMLError::NoError);
  // Equality holds only because the input already uses double quotes, four spaces per level, LF
  // line ends and literal characters in place of numeric references.
  EXPECT_EQ(printed(document), kCanonical);
}

TEST(XMLPrinter, ForeignLayoutIsNormalisedAndThenStable) {
  XMLDocument document;
  ASSERT_EQ(document.parse(kMaterial), XMLError::NoError);
  // The input differs in its CR LF line ends, one single-quoted value and two numeric references,
  // and printing replaces these with the printer's own forms.
  const std::u16string once = printed(document);
  EXPECT_EQ(once,
            u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            u"<!-- exported -->\n"
            u"<Material_2 id=\"Wood &amp; Oak\" kind=\"a&lt;b\">\n"
            u"    <id>Wood &amp; Oak</id>\n"
            u"    <Type>/Game/MatLib2/Base/Base/Base_9/m.m</Type>\n"
            u"    <Base--Color>0.5,0.25,1,</Base--Color>\n"
            u"    <map>C:\\tex\\caf\u00e9 \U0001F600.png</map>\n"
            u"    <Opacity--/>\n"
            u"    <note><![CDATA[x < y && z]]></note>\n"
            u"</Material_2>\n");

  XMLDocument again;
  ASSERT_EQ(again.parse(once), XMLError::NoError);
  // A second pass must change nothing; otherwise a file that is loaded and saved repeatedly would
  // keep drifting.
  EXPECT_EQ(printed(again), once);
}

}  // namespace
}  // namespace wxml
