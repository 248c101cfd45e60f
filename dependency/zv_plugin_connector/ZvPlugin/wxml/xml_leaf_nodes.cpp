// Parsing, copying and comparing the nodes that hold only a text. Each reads up to its closing
// marker; a missing marker is an error of the node's own kind.
#include "wxml/xml_leaf_nodes.h"

#include "wxml/xml_document.h"

namespace wxml {

char16_t* XMLText::parseContent(char16_t* p, TextSpan* /*endName*/) {
  char16_t* const start = p;
  if (isCData_) {
    p = value_.parseUntil(p, u"]]>", TextSpan::NormalizeNewlines);
    if (p == nullptr) document_->setError(XMLError::ParsingCData, start, nullptr);
    return p;
  }
  p = value_.parseUntil(p, u"<", document_->textFlags());
  if (p == nullptr) {
    document_->setError(XMLError::ParsingText, start, nullptr);
    return nullptr;
  }
  // The "<" starts the next node, so the parse resumes on it; when it is the text's last unit
  // there is no next node, and the parse fails without a code of the text's own.
  return *p == u'\0' ? nullptr : p - 1;
}

XMLNode* XMLText::cloneInto(XMLDocument* document) const {
  XMLDocument* target = document != nullptr ? document : document_;
  XMLText* clone = target->newText(isCData_);
  copyText(clone->value_, value_);
  target->adoptClone(clone);
  return clone;
}

bool XMLText::sameAs(const XMLNode& other) const {
  const XMLText* text = other.asText();
  return text != nullptr && sameText(value_, text->value_);
}

bool XMLText::visitWith(XMLVisitor& visitor) const {
  return visitor.visitText(*this);
}

char16_t* XMLComment::parseContent(char16_t* p, TextSpan* /*endName*/) {
  char16_t* const start = p;
  p = value_.parseUntil(p, u"-->", TextSpan::NormalizeNewlines);
  if (p == nullptr) document_->setError(XMLError::ParsingComment, start, nullptr);
  return p;
}

XMLNode* XMLComment::cloneInto(XMLDocument* document) const {
  XMLDocument* target = document != nullptr ? document : document_;
  XMLComment* clone = target->newComment();
  copyText(clone->value_, value_);
  target->adoptClone(clone);
  return clone;
}

bool XMLComment::sameAs(const XMLNode& other) const {
  const XMLComment* comment = other.asComment();
  return comment != nullptr && sameText(value_, comment->value_);
}

bool XMLComment::visitWith(XMLVisitor& visitor) const {
  return visitor.visitComment(*this);
}

char16_t* XMLDeclaration::parseContent(char16_t* p, TextSpan* /*endName*/) {
  char16_t* const start = p;
  p = value_.parseUntil(p, u"?>", TextSpan::NormalizeNewlines);
  if (p == nullptr) document_->setError(XMLError::ParsingDeclaration, start, nullptr);
  return p;
}

XMLNode* XMLDeclaration::cloneInto(XMLDocument* document) const {
  XMLDocument* target = document != nullptr ? document : document_;
  XMLDeclaration* clone = target->newDeclaration();
  copyText(clone->value_, value_);
  target->adoptClone(clone);
  return clone;
}

bool XMLDeclaration::sameAs(const XMLNode& other) const {
  const XMLDeclaration* declaration = other.asDeclaration();
  return declaration != nullptr && sameText(value_, declaration->value_);
}

bool XMLDeclaration::visitWith(XMLVisitor& visitor) const {
  return visitor.visitDeclaration(*this);
}

char16_t* XMLUnknown::parseContent(char16_t* p, TextSpan* /*endName*/) {
  char16_t* const start = p;
  p = value_.parseUntil(p, u">", TextSpan::NormalizeNewlines);
  if (p == nullptr) document_->setError(XMLError::ParsingUnknown, start, nullptr);
  return p;
}

XMLNode* XMLUnknown::cloneInto(XMLDocument* document) const {
  XMLDocument* target = document != nullptr ? document : document_;
  XMLUnknown* clone = target->newUnknown();
  copyText(clone->value_, value_);
  target->adoptClone(clone);
  return clone;
}

bool XMLUnknown::sameAs(const XMLNode& other) const {
  const XMLUnknown* unknown = other.asUnknown();
  return unknown != nullptr && sameText(value_, unknown->value_);
}

bool XMLUnknown::visitWith(XMLVisitor& visitor) const {
  return visitor.visitUnknown(*this);
}

}  // namespace wxml
