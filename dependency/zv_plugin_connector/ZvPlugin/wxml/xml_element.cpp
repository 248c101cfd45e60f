// Elements: the start or end tag, its attributes, and (for an open start tag) the children up to
// the matching end tag, which parseChildren finds and hands back through endName.
#include "wxml/xml_element.h"

#include "wxml/mem_pool.h"
#include "wxml/xml_chars.h"
#include "wxml/xml_document.h"

namespace wxml {

XMLElement::~XMLElement() {
  while (firstAttribute_ != nullptr) {
    XMLAttribute* attribute = firstAttribute_;
    // The link is read before destroy gives the attribute's memory back to the pool.
    firstAttribute_ = attribute->next_;
    XMLAttribute::destroy(attribute);
  }
}

// Expects p just after the "<". The depth limit applies to start tags only, so the end tag of the
// deepest allowed element still parses.
char16_t* XMLElement::parseContent(char16_t* p, TextSpan* endName) {
  p = skipWhitespace(p);
  if (*p == u'/') {
    closingType_ = ClosingTag;
    ++p;
  } else if (document_->openElements_ >= kMaxNestingDepth) {
    return nullptr;  // too deep: fails the parse with XMLError::Parsing
  }
  p = value_.parseName(p);
  if (p == nullptr) return nullptr;
  p = parseAttributes(p);
  // Only an open start tag with text after it goes on to children; end tags and "<a/>" are
  // complete here.
  if (p == nullptr || *p == u'\0' || closingType_ != Open) return p;

  // Counts the open elements around the current position, not all elements. The decrement also
  // runs when parseChildren returns null, which keeps the count balanced.
  ++document_->openElements_;
  p = parseChildren(p, endName);
  --document_->openElements_;
  return p;
}

char16_t* XMLElement::parseAttributes(char16_t* p) {
  char16_t* const areaStart = p;
  for (;;) {
    p = skipWhitespace(p);
    if (*p == u'\0') {
      document_->setError(XMLError::ParsingElement, areaStart, value_.start());
      return nullptr;
    }
    // Attribute names start with a letter or a non-ASCII unit; any other ASCII unit ends the area.
    if (*p < 128 && !isAsciiLetter(*p)) {
      if (p[0] == u'/' && p[1] == u'>') {
        closingType_ = Closed;
        return p + 2;
      }
      if (*p == u'>') return p + 1;
      document_->setError(XMLError::ParsingElement, areaStart, p);
      return nullptr;
    }
    XMLAttribute* attribute = document_->newAttribute();
    char16_t* const next = attribute->parse(p, document_->attributeValueFlags());
    // The new attribute is not linked yet, so it cannot match itself. In <a x="1" x="2"> the
    // second x fails, and p still marks where it starts for the error text.
    if (next == nullptr || hasAttributeNamed(attribute->name_)) {
      XMLAttribute::destroy(attribute);
      document_->setError(XMLError::ParsingAttribute, areaStart, p);
      return nullptr;
    }
    appendAttribute(attribute);
    p = next;
  }
}

bool XMLElement::hasAttributeNamed(const TextSpan& name) const {
  for (const XMLAttribute* a = firstAttribute_; a != nullptr; a = a->next_) {
    if (a->name_.sameUnits(name)) return true;
  }
  return false;
}

// Keeps source order without walking the list, and marks the item as tracked because the element's
// destructor now frees it.
void XMLElement::appendAttribute(XMLAttribute* attribute) {
  attribute->pool_->markTracked();
  if (lastAttribute_ != nullptr) {
    lastAttribute_->next_ = attribute;
  } else {
    firstAttribute_ = attribute;
  }
  lastAttribute_ = attribute;
}

XMLNode* XMLElement::cloneInto(XMLDocument* document) const {
  XMLDocument& target = cloneTarget(document);
  XMLElement* clone = target.newElement();
  // Attributes come from the target's pool, since their text and memory must not depend on the
  // source document.
  for (const XMLAttribute* a = firstAttribute_; a != nullptr; a = a->next_) {
    XMLAttribute* copy = target.newAttribute();
    copyText(copy->name_, a->name_);
    copyText(copy->value_, a->value_);
    clone->appendAttribute(copy);
  }
  return finishClone(clone);
}

// Compares the element's own text, then attribute values pairwise by position, so the order of
// attributes matters.
bool XMLElement::sameAs(const XMLNode& other) const {
  const XMLElement* element = other.asElement();
  if (element == nullptr || !sameText(value_, element->value_)) return false;
  const XMLAttribute* a = firstAttribute_;
  const XMLAttribute* b = element->firstAttribute_;
  for (; a != nullptr && b != nullptr; a = a->next_, b = b->next_) {
    if (!sameText(a->value_, b->value_)) return false;
  }
  // Both lists must run out together; two attributes against three is a difference.
  return a == nullptr && b == nullptr;
}

bool XMLElement::visitWith(XMLVisitor& visitor) const {
  // A false result from enterElement skips the children only; exitElement is still called, and its
  // result is what the caller gets.
  if (visitor.enterElement(*this, firstAttribute_)) visitChildren(visitor);
  return visitor.exitElement(*this);
}

const char16_t* elementText(const XMLElement& element) {
  const XMLNode* first = element.firstChild();
  // Looks at the first child alone: <a>one<b/>two</a> gives "one", while <a><b/>two</a> gives
  // null.
  if (first == nullptr || first->asText() == nullptr) return nullptr;
  return resolveText(first->value());
}

}  // namespace wxml
