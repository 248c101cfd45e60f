// The nodes that hold only a text: character data, comments, declarations and other markup.
//
//   XMLText         text between tags, or "<![CDATA[" value "]]>" (isCData)
//   XMLComment      "<!--" value "-->"
//   XMLDeclaration  "<?" value "?>"
//   XMLUnknown      "<!" value ">" (a DOCTYPE, for instance), kept but not interpreted
#pragma once

#include "wxml/xml_node.h"

namespace wxml {

// Each leaf class supplies the closing marker its value runs up to, plus the copy, compare and
// visit steps for its kind. The parser calls parseContent with the position just after the opening
// marker. Constructors and destructors are private because nodes live in pools: XMLNode::destroy
// runs the virtual destructor and then releases the item, so a plain delete must not be used.
class XMLText final : public XMLNode {
 public:
  // Selects the closing marker in parseContent and is carried over by cloneInto, but sameAs
  // ignores it: CDATA "a" equals plain "a".
  bool isCData() const { return isCData_; }

  XMLText* asText() override { return this; }
  const XMLText* asText() const override { return this; }
  XMLNode* cloneInto(XMLDocument* document) const override;
  bool sameAs(const XMLNode& other) const override;
  bool visitWith(XMLVisitor& visitor) const override;

 private:
  friend class XMLDocument;

  XMLText(XMLDocument* document, bool isCData) : XMLNode(document), isCData_(isCData) {}
  ~XMLText() override = default;
  // Plain text returns the position of the "<" itself, since it opens the next sibling: "ab<c>"
  // gives the value "ab" and resumes at "<c>". CDATA resumes after "]]>".
  char16_t* parseContent(char16_t* p, TextSpan* endName) override;

  bool isCData_;
};

class XMLComment final : public XMLNode {
 public:
  XMLComment* asComment() override { return this; }
  const XMLComment* asComment() const override { return this; }
  XMLNode* cloneInto(XMLDocument* document) const override;
  bool sameAs(const XMLNode& other) const override;
  bool visitWith(XMLVisitor& visitor) const override;

 private:
  friend class XMLDocument;

  explicit XMLComment(XMLDocument* document) : XMLNode(document) {}
  ~XMLComment() override = default;
  // Stops at the first "-->", so "a--b-->" gives "a--b".
  char16_t* parseContent(char16_t* p, TextSpan* endName) override;
};

class XMLDeclaration final : public XMLNode {
 public:
  XMLDeclaration* asDeclaration() override { return this; }
  const XMLDeclaration* asDeclaration() const override { return this; }
  XMLNode* cloneInto(XMLDocument* document) const override;
  bool sameAs(const XMLNode& other) const override;
  bool visitWith(XMLVisitor& visitor) const override;

 private:
  friend class XMLDocument;

  explicit XMLDeclaration(XMLDocument* document) : XMLNode(document) {}
  ~XMLDeclaration() override = default;
  // Pseudo-attributes stay unsplit in the value: "<?xml version='1.0'?>" gives "xml
  // version='1.0'".
  char16_t* parseContent(char16_t* p, TextSpan* endName) override;
};

class XMLUnknown final : public XMLNode {
 public:
  XMLUnknown* asUnknown() override { return this; }
  const XMLUnknown* asUnknown() const override { return this; }
  XMLNode* cloneInto(XMLDocument* document) const override;
  bool sameAs(const XMLNode& other) const override;
  bool visitWith(XMLVisitor& visitor) const override;

 private:
  friend class XMLDocument;

  explicit XMLUnknown(XMLDocument* document) : XMLNode(document) {}
  ~XMLUnknown() override = default;
  // The first ">" ends the value, even one nested in brackets or quotes.
  char16_t* parseContent(char16_t* p, TextSpan* endName) override;
};

}  // namespace wxml
