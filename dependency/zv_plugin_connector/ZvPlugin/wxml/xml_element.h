// An element: its name is the node's value; it holds attributes and child nodes.
#pragma once

#include "wxml/xml_attribute.h"
#include "wxml/xml_node.h"

#include <cstdint>

namespace wxml {

class XMLElement final : public XMLNode {
 public:
  enum ClosingType : std::int32_t {
    Open = 0,        // "<name ...>", closed by a later end tag
    Closed = 1,      // "<name .../>"
    ClosingTag = 2,  // "</name>"; only seen while parsing, never left in a tree
  };

  ClosingType closingType() const { return closingType_; }
  const XMLAttribute* firstAttribute() const { return firstAttribute_; }

  XMLElement* asElement() override { return this; }
  const XMLElement* asElement() const override { return this; }
  XMLNode* cloneInto(XMLDocument* document) const override;
  bool sameAs(const XMLNode& other) const override;
  bool visitWith(XMLVisitor& visitor) const override;

 private:
  friend class XMLDocument;

  explicit XMLElement(XMLDocument* document) : XMLNode(document) {}
  // Destroys the attributes, then the node part.
  ~XMLElement() override;

  char16_t* parseContent(char16_t* p, TextSpan* endName) override;
  // Reads attributes up to ">" or "/>" and returns the position after it, or null after recording
  // XMLError::ParsingElement or XMLError::ParsingAttribute.
  char16_t* parseAttributes(char16_t* p);
  bool hasAttributeNamed(const TextSpan& name) const;
  void appendAttribute(XMLAttribute* attribute);

  ClosingType closingType_ = Open;
  XMLAttribute* firstAttribute_ = nullptr;
  XMLAttribute* lastAttribute_ = nullptr;
};

// The resolved text of the element's first child when that child is a text node (CDATA included),
// else null. Text after a first child element is not considered.
const char16_t* elementText(const XMLElement& element);

}  // namespace wxml
