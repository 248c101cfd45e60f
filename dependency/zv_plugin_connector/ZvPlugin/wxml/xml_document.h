// A wide-character XML document: parses UTF-16 text into a tree of nodes it owns.
//
// The document copies the input once (up to its first NUL unit, which ends the text) and the tree
// records spans into that copy; names and texts are resolved in place the first time they are read
// (text_span.h). Nodes and attributes come from the document's pools and are released with it.
//
// Typical use:
//   wxml::XMLDocument document;
//   if (document.parse(xml) == wxml::XMLError::NoError) {
//     for (const wxml::XMLNode* n = document.firstChild(); n; n = n->nextSibling()) ...
//   }
//
// One thread at a time (xml_node.h).
#pragma once

#include "wxml/mem_pool.h"
#include "wxml/xml_element.h"
#include "wxml/xml_error.h"
#include "wxml/xml_leaf_nodes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wxml {

enum class WhitespaceMode : std::int32_t {
  Preserve = 0,  // texts keep their whitespace
  Collapse = 1,  // texts are trimmed and inner runs become one space
};

class XMLDocument final : public XMLNode {
 public:
  XMLDocument();
  ~XMLDocument() override;

  // Clears the previous tree, then parses text. Returns the error code (also kept as errorId());
  // the tree is valid only for NoError, and on an error the part built so far stays until the
  // next parse. Leading whitespace and one byte-order mark (U+FEFF, or the three units EF BB BF
  // of a UTF-8 mark widened unit by unit) are skipped. Null, empty or whitespace-only text gives
  // EmptyDocument. An end tag at the top level ends the parse; what follows is not read. Elements
  // nested deeper than kMaxNestingDepth fail the parse with XMLError::Parsing (xml_error.h).
  XMLError parse(const char16_t* text);
  XMLError parse(std::u16string_view text);

  XMLError errorId() const { return errorId_; }
  // Where the error was found inside the document's copy of the text, or null; for a mismatched
  // element, errorText1 is the start of its name. Not NUL-terminated at the place they point to.
  const char16_t* errorText1() const { return errorText1_; }
  const char16_t* errorText2() const { return errorText2_; }

  // Entities and character references in texts and attribute values are resolved, and the
  // printer escapes them, when on (the default). Takes effect at the next parse.
  bool processEntities() const { return processEntities_; }
  void setProcessEntities(bool on) { processEntities_ = on; }
  WhitespaceMode whitespaceMode() const { return whitespaceMode_; }
  void setWhitespaceMode(WhitespaceMode mode) { whitespaceMode_ = mode; }

  XMLDocument* asDocument() override { return this; }
  const XMLDocument* asDocument() const override { return this; }
  XMLNode* cloneInto(XMLDocument* document) const override;
  bool sameAs(const XMLNode& other) const override;
  bool visitWith(XMLVisitor& visitor) const override;

 private:
  friend class XMLNode;
  friend class XMLElement;
  friend class XMLText;
  friend class XMLComment;
  friend class XMLDeclaration;
  friend class XMLUnknown;

  struct Identified {
    XMLNode* node;  // null at the end of the text
    char16_t* p;    // after the node's opening marker
  };

  void clear();
  // Skips whitespace and creates the node whose markup starts there.
  Identified identify(char16_t* p);
  void setError(XMLError error, const char16_t* text1, const char16_t* text2);

  template <class Node, class... Args>
  Node* create(MemPool& pool, Args... args) {
    Node* node = new (pool.allocate()) Node(this, args...);
    node->pool_ = &pool;
    return node;
  }
  XMLElement* newElement() { return create<XMLElement>(elementPool_); }
  XMLText* newText(bool isCData) { return create<XMLText>(textPool_, isCData); }
  XMLComment* newComment() { return create<XMLComment>(markupPool_); }
  XMLDeclaration* newDeclaration() { return create<XMLDeclaration>(markupPool_); }
  XMLUnknown* newUnknown() { return create<XMLUnknown>(markupPool_); }
  XMLAttribute* newAttribute() { return new (attributePool_.allocate()) XMLAttribute(&attributePool_); }
  // Keeps a clone (linked nowhere) until the document is destroyed.
  void adoptClone(XMLNode* clone);

  // Span flags the parser gives texts and attribute values under the current settings.
  std::int32_t textFlags() const;
  std::int32_t attributeValueFlags() const;

  bool processEntities_ = true;
  WhitespaceMode whitespaceMode_ = WhitespaceMode::Preserve;
  XMLError errorId_ = XMLError::NoError;
  const char16_t* errorText1_ = nullptr;
  const char16_t* errorText2_ = nullptr;
  std::u16string textBuffer_;
  int openElements_ = 0;  // elements whose children are being parsed right now
  std::vector<XMLNode*> clones_;

  MemPoolT<sizeof(XMLElement)> elementPool_;
  MemPoolT<sizeof(XMLAttribute)> attributePool_;
  MemPoolT<sizeof(XMLText)> textPool_;
  MemPoolT<std::max({sizeof(XMLComment), sizeof(XMLDeclaration), sizeof(XMLUnknown)})> markupPool_;
};

}  // namespace wxml
