/*
 * Parses UTF-16 documents and checks the outcome from two sides: the error code with its pointers
 * into the text, and the tree of linked nodes. The parameterised cases pair one text with one
 * code, while the later tests walk children, siblings and attributes to see what was built. Names
 * and values may still be unresolved in the tree, so they are read through valueOf, resolveText or
 * elementText. The last tests press on limits: nesting depth, sibling count and input cut off at
 * each length.
 */
#include "wxml/xml_document.h"

#include "wxml_test_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace wxml {
namespace {

using test::firstElement;
using test::kMaterial;
using test::printed;
using test::valueOf;

struct ErrorCase {
  const char* what;
  std::u16string text;
  XMLError expected;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.what;
}

class ParseErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrors, ReportTheirCode) {
  XMLDocument document;
  EXPECT_EQ(document.parse(GetParam().text), GetParam().expected);
  // The code is also stored in the document, and it has to agree with the one parse returned.
  EXPECT_EQ(document.errorId(), GetParam().expected);
}

// The code depends on how far the parser got. In a start tag, a digit, underscore or question mark
// cannot begin an attribute and gives ParsingElement, while U+0100 is let through and fails as
// ParsingAttribute. An element left open at the end gives MismatchedElement when it is empty, but
// Parsing when it already holds a child.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseErrors,
    testing::Values(
        ErrorCase{"AttributeAreaEndsWithTheText", u"<a b=\"1\"", XMLError::ParsingElement},
        ErrorCase{"NameOnlyThenEnd", u"<a", XMLError::ParsingElement},
        ErrorCase{"AttributeNameStartsWithDigit", u"<a 1=\"x\"/>", XMLError::ParsingElement},
        ErrorCase{"AttributeNameStartsWithUnderscore", u"<a _b=\"x\"/>", XMLError::ParsingElement},
        ErrorCase{"StrayUnitInStartTag", u"<a ?>", XMLError::ParsingElement},
        ErrorCase{"AttributeGivenTwice", u"<a b=\"1\" b=\"2\"/>", XMLError::ParsingAttribute},
        ErrorCase{"AttributeWithoutValue", u"<a b/>", XMLError::ParsingAttribute},
        ErrorCase{"UnquotedValue", u"<a b=1/>", XMLError::ParsingAttribute},
        ErrorCase{"UnterminatedValue", u"<a b=\"1/>", XMLError::ParsingAttribute},
        ErrorCase{"MismatchedQuotes", u"<a b=\"1'/>", XMLError::ParsingAttribute},
        ErrorCase{"NonAsciiUnitThatIsNoName", u"<a \u0100=\"1\"/>", XMLError::ParsingAttribute},
        ErrorCase{"TextOnly", u"hello", XMLError::ParsingText},
        ErrorCase{"TextAfterRoot", u"<a/>tail", XMLError::ParsingText},
        ErrorCase{"UnterminatedCData", u"<a><![CDATA[x</a>", XMLError::ParsingCData},
        ErrorCase{"UnterminatedComment", u"<a/><!-- x --", XMLError::ParsingComment},
        ErrorCase{"UnterminatedDeclaration", u"<?xml version", XMLError::ParsingDeclaration},
        ErrorCase{"UnterminatedOtherMarkup", u"<!DOCTYPE x", XMLError::ParsingUnknown},
        ErrorCase{"Empty", u"", XMLError::EmptyDocument},
        ErrorCase{"OnlyWhitespace", u"  \r\n\t ", XMLError::EmptyDocument},
        ErrorCase{"OnlyByteOrderMark", u"\uFEFF \n", XMLError::EmptyDocument},
        ErrorCase{"OnlyNulUnits", std::u16string(3, u'\0'), XMLError::EmptyDocument},
        ErrorCase{"EndTagNamesAnotherElement", u"<a></b>", XMLError::MismatchedElement},
        ErrorCase{"InnerEndTagNamesOuterElement", u"<a><b></a>", XMLError::MismatchedElement},
        ErrorCase{"StartTagOnly", u"<a>", XMLError::MismatchedElement},
        ErrorCase{"EndTagPrefixOfName", u"<ab></a>", XMLError::MismatchedElement},
        ErrorCase{"EmptyElementName", u"<>", XMLError::Parsing},
        ErrorCase{"EmptyEndTagName", u"<a></>", XMLError::Parsing},
        ErrorCase{"TextEndingInLessThan", u"<a>x<", XMLError::Parsing},
        ErrorCase{"OpenElementHoldingChildrenAtEnd", u"<a><b/>", XMLError::Parsing}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.what); });

TEST(XMLDocument, NullTextIsAnEmptyDocument) {
  XMLDocument document;
  // The cast picks the pointer overload of parse, since a bare nullptr would not say which one is
  // meant.
  EXPECT_EQ(document.parse(static_cast<const char16_t*>(nullptr)), XMLError::EmptyDocument);
}

TEST(XMLDocument, BuildsTheTreeInDocumentOrder) {
  XMLDocument document;
  // The start tag mixes spaces around the equals sign, both quote styles and an entity, so one
  // parse covers the accepted attribute forms.
  ASSERT_EQ(document.parse(u"<?xml version=\"1.0\"?>\n<!DOCTYPE m>\n"
                           u"<m a = \"1\" b='two' c=\"&lt;3\">"
                           u"<!--note--><e/>text<![CDATA[<raw>]]><f></f></m>"),
            XMLError::NoError);

  const XMLNode* declaration = document.firstChild();
  ASSERT_NE(declaration, nullptr);
  ASSERT_NE(declaration->asDeclaration(), nullptr);
  EXPECT_EQ(valueOf(*declaration), u"xml version=\"1.0\"");
  const XMLNode* unknown = declaration->nextSibling();
  // Markup such as DOCTYPE that is neither comment nor CDATA is kept as an unknown node, its value
  // holding what stands between the opening "<!" and the closing ">".
  ASSERT_NE(unknown->asUnknown(), nullptr);
  EXPECT_EQ(valueOf(*unknown), u"DOCTYPE m");

  const XMLElement* m = unknown->nextSibling()->asElement();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(document.lastChild(), m);
  EXPECT_EQ(m->parent(), &document);
  EXPECT_EQ(valueOf(*m), u"m");
  EXPECT_EQ(m->closingType(), XMLElement::Open);

  std::u16string attributes;
  for (const XMLAttribute* a = m->firstAttribute(); a != nullptr; a = a->next()) {
    // The explicit string in the middle is needed because resolveText returns a plain pointer and
    // two pointers cannot be added.
    attributes += resolveText(a->name()) + std::u16string(u"=") + resolveText(a->value()) + u";";
  }
  EXPECT_EQ(attributes, u"a=1;b=two;c=<3;");

  const XMLNode* comment = m->firstChild();
  ASSERT_NE(comment->asComment(), nullptr);
  EXPECT_EQ(valueOf(*comment), u"note");
  const XMLElement* e = comment->nextSibling()->asElement();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->closingType(), XMLElement::Closed);
  const XMLText* text = e->nextSibling()->asText();
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->isCData());
  EXPECT_EQ(valueOf(*text), u"text");
  // Text and CDATA share one node type and differ only in isCData. Standing side by side they stay
  // two nodes and are not merged.
  const XMLText* cdata = text->nextSibling()->asText();
  ASSERT_NE(cdata, nullptr);
  EXPECT_TRUE(cdata->isCData());
  EXPECT_EQ(valueOf(*cdata), u"<raw>");
  const XMLNode* f = cdata->nextSibling();
  // The sibling links are checked in both directions at the end of the list, where a wrong tail
  // pointer would show.
  EXPECT_EQ(f, m->lastChild());
  EXPECT_EQ(f->previousSibling(), cdata);
  EXPECT_EQ(f->nextSibling(), nullptr);
  EXPECT_EQ(f->firstChild(), nullptr);
}

TEST(XMLDocument, EndTagAtTopLevelEndsTheParse) {
  XMLDocument document;
  // An end tag with nothing open stops the parse without an error. What follows is not read, so
  // neither the second element nor the stray less-than sign has any effect.
  EXPECT_EQ(document.parse(u"<a/></x><b/>never < parsed"), XMLError::NoError);
  ASSERT_NE(document.firstChild(), nullptr);
  EXPECT_EQ(document.firstChild(), document.lastChild());
  EXPECT_EQ(valueOf(*document.firstChild()), u"a");
}

TEST(XMLDocument, MismatchPointsAtTheElementNameAndKeepsThePartialTree) {
  XMLDocument document;
  ASSERT_EQ(document.parse(u"<done/><ab></b>"), XMLError::MismatchedElement);
  ASSERT_NE(document.errorText1(), nullptr);
  // errorText1 points into the parsed text, so the length of two picks the name out of what
  // follows it.
  EXPECT_EQ(std::u16string(document.errorText1(), 2), u"ab");
  ASSERT_NE(document.firstChild(), nullptr);
  EXPECT_EQ(valueOf(*document.firstChild()), u"done");
  // The element whose end tag did not match is not linked into the tree; only the finished sibling
  // before it remains.
  EXPECT_EQ(document.firstChild()->nextSibling(), nullptr);
}

TEST(XMLDocument, AttributeErrorsPointIntoTheStartTag) {
  XMLDocument document;
  ASSERT_EQ(document.parse(u"<a x=\"1\" 9=\"2\"/>"), XMLError::ParsingElement);
  // For this code the first pointer marks where the attributes begin, just behind the element
  // name, and the second marks where parsing got stuck.
  EXPECT_EQ(*document.errorText1(), u' ') << "start of the attribute area";
  EXPECT_EQ(*document.errorText2(), u'9') << "the offending unit";

  ASSERT_EQ(document.parse(u"<a x=\"1\" x=\"2\"/>"), XMLError::ParsingAttribute);
  // For a repeated name the pointer leads to the second attribute, not to the first one it clashes
  // with.
  EXPECT_EQ(std::u16string(document.errorText2(), 5), u"x=\"2\"");
}

TEST(XMLDocument, WhitespaceBeforeMarkupMakesNoNodeButTextKeepsIt) {
  XMLDocument document;
  // Line ends and indentation stand before each tag here, yet a must end up with exactly two
  // children, b and c. Finding c as both the second and the last child proves that.
  ASSERT_EQ(document.parse(u"  <a>\r\n  <b/>\n\t<c> x </c>\n</a>\n"), XMLError::NoError);
  XMLElement* a = firstElement(document);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(document.firstChild(), a);
  ASSERT_NE(a->firstChild()->asElement(), nullptr);
  const XMLNode* c = a->firstChild()->nextSibling();
  EXPECT_EQ(c, a->lastChild());
  EXPECT_EQ(valueOf(*c->firstChild()), u" x ");

  // Text at the top level is accepted when markup follows it. Text that runs to the end of the
  // input gives ParsingText instead, as the error cases show.
  ASSERT_EQ(document.parse(u"  lead<a/>"), XMLError::NoError);
  EXPECT_EQ(valueOf(*document.firstChild()), u"  lead") << "a leading text keeps its whitespace";
}

TEST(XMLDocument, CollapseModeTrimsAndJoinsWhitespaceInTexts) {
  XMLDocument document;
  document.setWhitespaceMode(WhitespaceMode::Collapse);
  // The inner run of two spaces, two line feeds and a further space becomes one space, and the
  // outer runs disappear.
  ASSERT_EQ(document.parse(u"<a>  x \n\n  y  </a>"), XMLError::NoError);
  EXPECT_EQ(std::u16string(elementText(*firstElement(document))), u"x y");
}

TEST(XMLDocument, EntitiesStayRawWhenProcessingIsOff) {
  XMLDocument document;
  document.setProcessEntities(false);
  ASSERT_EQ(document.parse(u"<a v=\"&lt;\r\n\">&amp;&#65;</a>"), XMLError::NoError);
  XMLElement* a = firstElement(document);
  // Switching entities off does not switch off line end handling: CR LF still becomes a single LF
  // in the attribute value.
  EXPECT_EQ(std::u16string(resolveText(a->firstAttribute()->value())), u"&lt;\n");
  EXPECT_EQ(std::u16string(elementText(*a)), u"&amp;&#65;");
}

// elementText looks at the first child alone. A comment or element in front of the text hides it,
// and an element without children gives null, not an empty string.
TEST(XMLDocument, ElementTextReadsOnlyALeadingText) {
  struct Case {
    std::u16string xml;
    const char16_t* expected;  // null: no text
  };
  const Case cases[] = {
      {u"<a><b/>t</a>", nullptr},
      {u"<a>t<b/></a>", u"t"},
      {u"<a><![CDATA[<x>]]></a>", u"<x>"},
      {u"<a>x&amp;y</a>", u"x&y"},
      {u"<a></a>", nullptr},
      {u"<a/>", nullptr},
      {u"<a><!--c-->t</a>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.xml));
    XMLDocument document;
    ASSERT_EQ(document.parse(c.xml), XMLError::NoError);
    const char16_t* text = elementText(*firstElement(document));
    if (c.expected == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::u16string(text), c.expected);
    }
  }
}

TEST(XMLDocument, SkipsOneByteOrderMarkInEitherForm) {
  // The mark may arrive as the single unit U+FEFF or as its three UTF-8 bytes widened to one unit
  // each. The second text also has a space before it, which must not stop it from being
  // recognised. Left in place, the mark would become a text node and the first child would not be
  // an element.
  for (const char16_t* xml : {u"\uFEFF<a/>", u" \u00EF\u00BB\u00BF<a/>"}) {
    XMLDocument document;
    ASSERT_EQ(document.parse(xml), XMLError::NoError);
    ASSERT_NE(document.firstChild()->asElement(), nullptr);
    EXPECT_EQ(document.firstChild(), document.lastChild());
  }
}

TEST(XMLDocument, TextEndsAtTheFirstNulUnit) {
  XMLDocument document;
  // The string is longer than the document it holds. If parsing ran past the NUL, the unclosed
  // element behind it would cause an error.
  const std::u16string xml = std::u16string(u"<a/>") + u'\0' + u"<b>garbage";
  ASSERT_EQ(document.parse(xml), XMLError::NoError);
  EXPECT_EQ(document.firstChild(), document.lastChild());
}

TEST(XMLDocument, SecondParseReplacesTheFirstTreeAndError) {
  XMLDocument document;
  ASSERT_EQ(document.parse(u"<a><b/><c/></a>"), XMLError::NoError);
  // Even a failed parse discards the earlier tree, so the document is left without children.
  ASSERT_EQ(document.parse(u"<x"), XMLError::ParsingElement);
  EXPECT_EQ(document.firstChild(), nullptr);
  ASSERT_EQ(document.parse(u"<d/>"), XMLError::NoError);
  // A successful parse must also clear the error pointers, as the text they pointed into has been
  // replaced.
  EXPECT_EQ(document.errorText1(), nullptr);
  EXPECT_EQ(valueOf(*document.firstChild()), u"d");
  EXPECT_EQ(document.firstChild(), document.lastChild());
}

// Builds that many elements inside one another around a single text; depth 2 gives
// <e><e>deep</e></e>.
std::u16string nested(int depth) {
  std::u16string xml;
  for (int i = 0; i < depth; ++i) xml += u"<e>";
  xml += u"deep";
  for (int i = 0; i < depth; ++i) xml += u"</e>";
  return xml;
}

TEST(XMLDocument, NestingIsBoundedInsteadOfExhaustingTheStack) {
  XMLDocument document;
  ASSERT_EQ(document.parse(nested(kMaxNestingDepth)), XMLError::NoError);
  const XMLNode* node = &document;
  // The walk starts at the document itself, so this many steps end on the innermost element, whose
  // first child is the text.
  for (int i = 0; i < kMaxNestingDepth; ++i) node = node->firstChild();
  EXPECT_EQ(valueOf(*node->firstChild()), u"deep");

  // One level more than the limit is refused. The far deeper inputs check that the refusal comes
  // early enough to keep the call stack small.
  EXPECT_EQ(document.parse(nested(kMaxNestingDepth + 1)), XMLError::Parsing);
  EXPECT_EQ(document.parse(nested(200000)), XMLError::Parsing);
  // With no end tags at all, the limit has to act while elements are still being opened.
  std::u16string neverClosed;
  for (int i = 0; i < 100000; ++i) neverClosed += u"<a>";
  EXPECT_EQ(document.parse(neverClosed), XMLError::Parsing);
}

TEST(XMLDocument, ManySiblingsNeedNoRecursion) {
  std::u16string xml = u"<r>";
  // Siblings do not count as nesting, so this width is no error. One call level per sibling, in
  // parsing or in tearing down the tree, could exhaust the stack.
  for (int i = 0; i < 50000; ++i) xml += u"<i v=\"1\"/>";
  xml += u"</r>";
  XMLDocument document;
  ASSERT_EQ(document.parse(xml), XMLError::NoError);
  int count = 0;
  for (const XMLNode* n = document.firstChild()->firstChild(); n != nullptr; n = n->nextSibling()) ++count;
  EXPECT_EQ(count, 50000);
}

TEST(XMLDocument, EveryTruncatedPrefixFailsCleanlyInsideTheRoot) {
  const std::u16string full = kMaterial;
  // A prefix of exactly this length holds nothing of the root yet, so the strict comparison below
  // starts with the prefix that ends in its first unit.
  const std::size_t rootStart = full.find(u"<Material_2");
  // One past the last unit of the end tag. From this length on the root is complete and only a
  // line end can follow.
  const std::size_t rootEnd = full.find(u"</Material_2>") + std::u16string_view(u"</Material_2>").size();
  for (std::size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    // An exact-size copy, so that AddressSanitizer sees any read past the prefix.
    const std::u16string prefix = full.substr(0, length);
    XMLDocument document;
    const XMLError error = document.parse(prefix);
    // Reading and printing a partial tree must be safe too.
    const std::u16string text = printed(document);
    // Shorter prefixes are parsed and printed too, but no result is expected of them, because a
    // cut after a finished declaration or comment differs from one in the middle.
    if (length > rootStart && length < rootEnd) {
      EXPECT_NE(error, XMLError::NoError);
    }
    if (length >= rootEnd) {
      EXPECT_EQ(error, XMLError::NoError);
      EXPECT_NE(text.find(u"</Material_2>"), std::u16string::npos);
    }
  }
}

}  // namespace
}  // namespace wxml
