// Parsing, copying and comparing the nodes that hold only a text. Each reads up to its closing
// marker; a missing marker is an error of the node's own kind.
#include "wxml/xml_leaf_nodes.h"

#include "wxml/xml_document.h"

namespace wxml {

char16_t* XMLText::parseContent(char16_t* p, TextSpan* /*endName*/) {
  if (isCData_) {
    return parseValueUntil(p, u"]]>", TextSpan::NormalizeNewlines, XMLError::ParsingCData);
  }
  p = parseValueUntil(p, u"<", document_->textFlags(), XMLError::ParsingText);
  if (p == nullptr) return nullptr;
  // The "<" starts the next node, so the parse resumes on it; when it is the text's last unit
  // there is no next node, and the parse fails without a code of the text's own.
  return *p == u'\0' ? nullptr : p - 1;
}

XMLNode* XMLText::cloneInto(XMLDocument* document) const {
  return finishClone(cloneTarget(document).newText(isCData_));
}

bool XMLText::sameAs(const XMLNode& other) const {
  const XMLText* text = other.asText();
  return text != nullptr && sameText(value_, text->value_);
}

bool XMLText::visitWith(XMLVisitor& visitor) const {
  return visitor.visitText(*this);
}

char16_t* XMLComment::parseContent(char16_t* p, TextSpan* /*endName*/) {
  return parseValueUntil(p, u"-->", TextSpan::NormalizeNewlines, XMLError::ParsingComment);
}

XMLNode* XMLComment::cloneInto(XMLDocument* document) const {
  return finishClone(cloneTarget(document).newComment());
}

bool XMLComment::sameAs(const XMLNode& other) const {
  const XMLComment* comment = other.asComment();
  return comment != nullptr && sameText(value_, comment->value_);
}

bool XMLComment::visitWith(XMLVisitor& visitor) const {
  return visitor.visitComment(*this);
}

char16_t* XMLDeclaration::parseContent(char16_t* p, TextSpan* /*endName*/) {
  return parseValueUntil(p, u"?>", TextSpan::NormalizeNewlines, XMLError::ParsingDeclaration);
}

XMLNode* XMLDeclaration::cloneInto(XMLDocument* document) const {
  return finishClone(cloneTarget(document).newDeclaration());
}

bool XMLDeclaration::sameAs(const XMLNode& other) const {
  const XMLDeclaration* declaration = other.asDeclaration();
  return declaration != nullptr && sameText(value_, declaration->value_);
}

bool XMLDeclaration::visitWith(XMLVisitor& visitor) const {
  return visitor.visitDeclaration(*this);
}

char16_t* XMLUnknown::parseContent(char16_t* p, TextSpan* /*endName*/) {
  return parseValueUntil(p, u">", TextSpan::NormalizeNewlines, XMLError::ParsingUnknown);
}

XMLNode* XMLUnknown::cloneInto(XMLDocument* document) const {
  return finishClone(cloneTarget(document).newUnknown());
}

bool XMLUnknown::sameAs(const XMLNode& other) const {
  const XMLUnknown* unknown = other.asUnknown();
  return unknown != nullptr && sameText(value_, unknown->value_);
}

bool XMLUnknown::visitWith(XMLVisitor& visitor) const {
  return visitor.visitUnknown(*this);
}

}  // namespace wxml
