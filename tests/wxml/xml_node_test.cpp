/*
 * Covers what nodes can do once they are parsed: be copied, be compared and be walked by a
 * visitor. Trees come from XMLDocument::parse, and the checks then read kinds, values and links.
 * Cloning and comparing look at one node with its attributes and leave its children out, while
 * visitWith descends into them. RecordingVisitor writes each callback to a list, so a whole walk
 * can be compared at once.
 */
#include "wxml/xml_document.h"

#include "wxml_test_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wxml {
namespace {

using test::firstElement;
using test::printed;
using test::valueOf;

TEST(XMLNode, CloneCopiesAnElementWithItsAttributesButNotItsChildren) {
  XMLDocument document;
  ASSERT_EQ(document.parse(u"<m a=\"1\" b=\"x&amp;y\"><c/>text</m>"), XMLError::NoError);
  XMLElement* m = firstElement(document);

  // Passing null creates the copy in the element's own document. It gets no parent there, so the
  // original tree does not change.
  XMLNode* clone = m->cloneInto(nullptr);
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone->asElement(), nullptr);
  EXPECT_EQ(clone->document(), &document);
  EXPECT_EQ(clone->parent(), nullptr);
  EXPECT_EQ(clone->firstChild(), nullptr);
  EXPECT_EQ(valueOf(*clone), u"m");
  const XMLAttribute* b = clone->asElement()->firstAttribute()->next();
  EXPECT_EQ(std::u16string(resolveText(b->name())), u"b");
  EXPECT_EQ(std::u16string(resolveText(b->value())), u"x&y");
  // Equality holds although the original has children and the clone has none, because children are
  // not compared.
  EXPECT_TRUE(clone->sameAs(*m));
  EXPECT_TRUE(m->sameAs(*clone));
}

TEST(XMLNode, CloneIntoAnotherDocumentOutlivesTheSource) {
  XMLDocument target;
  // Four slots for the four top-level nodes of the source below, one for each kind that is not an
  // element.
  XMLNode* clones[4] = {};
  {
    // The source is destroyed before the clones are read, so a clone must own its text and must
    // not point into the source's buffer.
    XMLDocument source;
    ASSERT_EQ(source.parse(u"<?d?><!--c--><![CDATA[t]]><!u>"), XMLError::NoError);
    int i = 0;
    for (XMLNode* n = source.firstChild(); n != nullptr; n = n->nextSibling()) clones[i++] = n->cloneInto(&target);
  }
  ASSERT_NE(clones[0]->asDeclaration(), nullptr);
  EXPECT_EQ(valueOf(*clones[0]), u"d");
  ASSERT_NE(clones[1]->asComment(), nullptr);
  EXPECT_EQ(valueOf(*clones[1]), u"c");
  ASSERT_NE(clones[2]->asText(), nullptr);
  EXPECT_TRUE(clones[2]->asText()->isCData());
  EXPECT_EQ(valueOf(*clones[2]), u"t");
  EXPECT_EQ(clones[2]->document(), &target);
  ASSERT_NE(clones[3]->asUnknown(), nullptr);
  EXPECT_EQ(valueOf(*clones[3]), u"u");
  EXPECT_EQ(target.firstChild(), nullptr) << "clones are linked nowhere";
}

// Attributes are paired by position and only their values count, so swapping two of them makes a
// difference while renaming one does not. Values are compared after resolving, which makes &amp;
// and &#38; equal.
TEST(XMLNode, SameAsComparesKindValueAndAttributeValuesInOrder) {
  struct Case {
    std::u16string left;
    std::u16string right;
    bool same;
  };
  const Case cases[] = {
      {u"<a x=\"1\"/>", u"<a x=\"1\"></a>", true},
      {u"<a x=\"1\"/>", u"<a y=\"1\"/>", true},  // attribute names are not compared
      {u"<a x=\"1\"/>", u"<a x=\"2\"/>", false},
      {u"<a x=\"1\"/>", u"<a x=\"1\" y=\"2\"/>", false},
      {u"<a x=\"1\" y=\"2\"/>", u"<a y=\"2\" x=\"1\"/>", false},
      {u"<a/>", u"<b/>", false},
      {u"<a><b/></a>", u"<a>text</a>", true},  // children are not compared
      {u"t&amp;<a/>", u"t&#38;<a/>", true},
      {u"t<a/>", u"<![CDATA[t]]><a/>", true},  // CDATA is a text as well
      {u"<!--t--><a/>", u"<?t?><a/>", false},
      {u"<!t><a/>", u"<!t><a/>", true},
      {u"<!--t--><a/>", u"t<a/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.left) + " vs " + testing::PrintToString(c.right));
    XMLDocument left;
    XMLDocument right;
    ASSERT_EQ(left.parse(c.left), XMLError::NoError);
    ASSERT_EQ(right.parse(c.right), XMLError::NoError);
    EXPECT_EQ(left.firstChild()->sameAs(*right.firstChild()), c.same);
    // The comparison is repeated with the sides exchanged, because a walk over one attribute list
    // alone could miss extra attributes on the other.
    EXPECT_EQ(right.firstChild()->sameAs(*left.firstChild()), c.same);
  }
}

TEST(XMLNode, DocumentNeitherClonesNorCompares) {
  XMLDocument document;
  ASSERT_EQ(document.parse(u"<a/>"), XMLError::NoError);
  EXPECT_EQ(document.cloneInto(nullptr), nullptr);
  // A document does not even equal itself, so sameAs cannot serve as an identity test for it.
  EXPECT_FALSE(document.sameAs(document));
  EXPECT_EQ(document.asDocument(), &document);
  EXPECT_EQ(document.firstChild()->asDocument(), nullptr);
}

// Records the walk; returns false where told to.
class RecordingVisitor : public XMLVisitor {
 public:
  std::u16string stopAt;  // the element name or text value that returns false
  std::vector<std::u16string> calls;

  // The empty value lets record return true in every case, so stopAt cannot end a walk at the
  // document.
  bool enterDocument(const XMLDocument&) override { return record(u"doc{", u""); }
  bool exitDocument(const XMLDocument&) override { return record(u"}doc", u""); }
  bool enterElement(const XMLElement& e, const XMLAttribute*) override {
    return record(u"<", test::valueOf(e));
  }
  // Does not go through record, because the name would match stopAt again on the way out and
  // return false a second time.
  bool exitElement(const XMLElement& e) override {
    calls.push_back(u">" + test::valueOf(e));
    return true;
  }
  bool visitText(const XMLText& t) override { return record(u"t:", test::valueOf(t)); }

 private:
  bool record(const std::u16string& what, const std::u16string& value) {
    calls.push_back(what + value);
    // stopAt is empty by default, so without the first test an empty value would equal it and
    // return false.
    return value.empty() || value != stopAt;
  }
};

TEST(XMLNode, VisitWalksInDocumentOrderAndHonoursFalse) {
  XMLDocument document;
  ASSERT_EQ(document.parse(u"<r><skip><x/></skip><s>1<y/></s>2<z/></r>"), XMLError::NoError);

  RecordingVisitor all;
  document.visitWith(all);
  EXPECT_EQ(all.calls, (std::vector<std::u16string>{u"doc{", u"<r", u"<skip", u"<x", u">x", u">skip",
                                                     u"<s", u"t:1", u"<y", u">y", u">s", u"t:2",
                                                     u"<z", u">z", u">r", u"}doc"}));

  // Returning false on entering an element leaves out its subtree only: x is missing from the
  // list, but s and the later siblings are still visited.
  RecordingVisitor skipping;
  skipping.stopAt = u"skip";  // its children are skipped, its exit still runs
  document.visitWith(skipping);
  EXPECT_EQ(skipping.calls, (std::vector<std::u16string>{u"doc{", u"<r", u"<skip", u">skip", u"<s",
                                                          u"t:1", u"<y", u">y", u">s", u"t:2", u"<z",
                                                          u">z", u">r", u"}doc"}));

  // The false from the text "1" keeps y from being visited, yet it goes no further than s. The
  // exit of s still runs and the walk continues with the text "2".
  RecordingVisitor stopping;
  stopping.stopAt = u"1";  // a text returning false ends the walk over its siblings
  document.visitWith(stopping);
  EXPECT_EQ(stopping.calls, (std::vector<std::u16string>{u"doc{", u"<r", u"<skip", u"<x", u">x",
                                                          u">skip", u"<s", u"t:1", u">s", u"t:2",
                                                          u"<z", u">z", u">r", u"}doc"}));
}

TEST(XMLNode, ClonedElementPrintsLikeTheOriginalStartTag) {
  XMLDocument source;
  ASSERT_EQ(source.parse(u"<m a=\"&lt;\"><c/></m>"), XMLError::NoError);
  XMLDocument target;
  XMLNode* clone = firstElement(source)->cloneInto(&target);
  XMLPrinter printer;
  // The walk starts at the clone, so the printer is never told of a document and still has to
  // escape the resolved less-than sign. With no children copied, the element is written as an
  // empty tag.
  clone->visitWith(printer);
  EXPECT_EQ(printer.resultView(), u"<m a=\"&lt;\"/>\n");
}

}  // namespace
}  // namespace wxml
