// The node base: child list upkeep, and the loop that parses a run of sibling nodes.
//
// Parsing is recursive descent over the document's copy of the text: parseChildren asks the
// document what markup comes next (identify), lets the new node parse itself (parseContent; an
// element parses its own children in turn) and decides what to do with the result: append it,
// hand a closing tag's name back to the element that is waiting for it, or stop on an error.
#include "wxml/xml_node.h"

#include "wxml/mem_pool.h"
#include "wxml/xml_document.h"

#include <cassert>

namespace wxml {

XMLNode::~XMLNode() {
  deleteChildren();
  if (parent_ != nullptr) parent_->unlink(this);
}

char16_t* XMLNode::parseContent(char16_t* p, TextSpan* endName) {
  return parseChildren(p, endName);
}

namespace {

// An element that follows an open start tag must be closed by an end tag naming it; one that
// closes itself ("/>") must not have consumed an end tag.
bool isMismatched(const XMLElement& element, const TextSpan& endName) {
  if (endName.empty()) return element.closingType() == XMLElement::Open;
  return element.closingType() != XMLElement::Open || !endName.sameUnits(element.value());
}

}  // namespace

char16_t* XMLNode::parseChildren(char16_t* p, TextSpan* endName) {
  XMLDocument& document = *document_;
  while (p != nullptr && *p != u'\0') {
    const XMLDocument::Identified next = document.identify(p);
    if (next.node == nullptr) break;
    XMLNode* child = next.node;
    TextSpan childEndName;
    p = child->parseContent(next.p, &childEndName);
    if (p == nullptr) {
      destroy(child);
      if (document.errorId_ == XMLError::NoError) document.setError(XMLError::Parsing, nullptr, nullptr);
      break;
    }
    XMLElement* element = child->asElement();
    if (element != nullptr && element->closingType() == XMLElement::ClosingTag) {
      if (endName != nullptr) endName->referTo(element->value());
      child->pool_->markTracked();
      destroy(child);
      return p;
    }
    if (element != nullptr && isMismatched(*element, childEndName)) {
      document.setError(XMLError::MismatchedElement, element->value().start(), nullptr);
      destroy(child);
      break;
    }
    child->pool_->markTracked();
    appendChild(child);
  }
  return nullptr;
}

char16_t* XMLNode::parseValueUntil(char16_t* p, std::u16string_view marker, std::int32_t flags,
                                   XMLError error) {
  char16_t* const after = value_.parseUntil(p, marker, flags);
  if (after == nullptr) document_->setError(error, p, nullptr);
  return after;
}

void XMLNode::deleteChildren() {
  while (firstChild_ != nullptr) {
    XMLNode* child = firstChild_;
    unlink(child);
    destroy(child);
  }
}

void XMLNode::visitChildren(XMLVisitor& visitor) const {
  for (const XMLNode* child = firstChild_; child != nullptr; child = child->next_) {
    if (!child->visitWith(visitor)) break;
  }
}

void XMLNode::destroy(XMLNode* node) {
  MemPool* pool = node->pool_;
  assert(pool != nullptr);
  node->~XMLNode();
  pool->release(node);
}

bool XMLNode::sameText(TextSpan& a, TextSpan& b) {
  const char16_t* textA = resolveText(a);
  const char16_t* textB = resolveText(b);
  const std::u16string_view viewA = textA != nullptr ? textA : u"";
  const std::u16string_view viewB = textB != nullptr ? textB : u"";
  return viewA == viewB;
}

void XMLNode::copyText(TextSpan& to, TextSpan& from) {
  const char16_t* text = resolveText(from);
  to.setCopy(text != nullptr ? text : u"");
}

XMLDocument& XMLNode::cloneTarget(XMLDocument* document) const {
  return document != nullptr ? *document : *document_;
}

XMLNode* XMLNode::finishClone(XMLNode* clone) const {
  copyText(clone->value_, value_);
  clone->document_->adoptClone(clone);
  return clone;
}

void XMLNode::appendChild(XMLNode* child) {
  assert(child->parent_ == nullptr);
  child->parent_ = this;
  child->previous_ = lastChild_;
  child->next_ = nullptr;
  if (lastChild_ != nullptr) {
    lastChild_->next_ = child;
  } else {
    firstChild_ = child;
  }
  lastChild_ = child;
}

void XMLNode::unlink(XMLNode* child) {
  assert(child->parent_ == this);
  if (child->previous_ != nullptr) {
    child->previous_->next_ = child->next_;
  } else {
    firstChild_ = child->next_;
  }
  if (child->next_ != nullptr) {
    child->next_->previous_ = child->previous_;
  } else {
    lastChild_ = child->previous_;
  }
  child->parent_ = nullptr;
  child->previous_ = nullptr;
  child->next_ = nullptr;
}

}  // namespace wxml
