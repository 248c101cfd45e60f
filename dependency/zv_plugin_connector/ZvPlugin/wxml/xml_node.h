// The node every part of a parsed tree derives from.
//
// Children form a doubly linked list in document order under their parent. Nodes live in their
// document's pools (mem_pool.h) and are created and destroyed only by the document and the parser;
// callers hold plain pointers that stay valid until the document is parsed again or destroyed.
// A node's value is its element name, text, comment, declaration or other markup, read through
// resolveText(node.value()).
//
// Nothing here locks: a document and all its nodes belong to one thread at a time, and because
// reading a value may resolve it in place, even reading is not safe from two threads.
#pragma once

#include "wxml/text_span.h"
#include "wxml/xml_error.h"
#include "wxml/xml_visitor.h"

#include <cstdint>
#include <string_view>

namespace wxml {

class MemPool;

class XMLNode {
 public:
  XMLNode(const XMLNode&) = delete;
  XMLNode& operator=(const XMLNode&) = delete;

  // The node as its own kind, else null.
  virtual XMLElement* asElement() { return nullptr; }
  virtual const XMLElement* asElement() const { return nullptr; }
  virtual XMLText* asText() { return nullptr; }
  virtual const XMLText* asText() const { return nullptr; }
  virtual XMLComment* asComment() { return nullptr; }
  virtual const XMLComment* asComment() const { return nullptr; }
  virtual XMLDocument* asDocument() { return nullptr; }
  virtual const XMLDocument* asDocument() const { return nullptr; }
  virtual XMLDeclaration* asDeclaration() { return nullptr; }
  virtual const XMLDeclaration* asDeclaration() const { return nullptr; }
  virtual XMLUnknown* asUnknown() { return nullptr; }
  virtual const XMLUnknown* asUnknown() const { return nullptr; }

  // A new node of the same kind (children not included) with owned copies of its texts, created
  // in `document`, or in this node's own document when null. The copy is linked nowhere and lives
  // as long as that document. A document returns null.
  virtual XMLNode* cloneInto(XMLDocument* document) const = 0;
  // Same kind and equal value text; for elements also the same number of attributes with equal
  // values pair by pair in order (attribute names are not compared). A document returns false.
  virtual bool sameAs(const XMLNode& other) const = 0;
  // Walks this node and, for a document or element, its children (xml_visitor.h).
  virtual bool visitWith(XMLVisitor& visitor) const = 0;

  XMLDocument* document() const { return document_; }
  XMLNode* parent() { return parent_; }
  const XMLNode* parent() const { return parent_; }
  XMLNode* firstChild() { return firstChild_; }
  const XMLNode* firstChild() const { return firstChild_; }
  XMLNode* lastChild() { return lastChild_; }
  const XMLNode* lastChild() const { return lastChild_; }
  XMLNode* previousSibling() { return previous_; }
  const XMLNode* previousSibling() const { return previous_; }
  XMLNode* nextSibling() { return next_; }
  const XMLNode* nextSibling() const { return next_; }

  // The raw or resolved value; pass it to resolveText. Resolution is a cache, hence the
  // writable span from a read-only node.
  TextSpan& value() const { return value_; }

 protected:
  explicit XMLNode(XMLDocument* document) : document_(document) {}
  // Destroys the children, unlinks the node from its parent and frees an owned value.
  virtual ~XMLNode();

  // Parses what follows the node's opening marker and returns the position after the node, or
  // null when the text ended or an error was recorded. The base parses children.
  virtual char16_t* parseContent(char16_t* p, TextSpan* endName);
  // Parses siblings from p and appends them to this node. Returns the position after a closing
  // tag (whose name is referred to by endName when given), or null at the end of the text or on an
  // error, which is then recorded in the document.
  char16_t* parseChildren(char16_t* p, TextSpan* endName);
  // Takes the value up to the first `marker` (span flags `flags`) and returns the position after
  // the marker. When the text ends first, records `error` pointing at p and returns null.
  char16_t* parseValueUntil(char16_t* p, std::u16string_view marker, std::int32_t flags,
                            XMLError error);
  void deleteChildren();
  // Visits the children in order, stopping after the first that returns false.
  void visitChildren(XMLVisitor& visitor) const;

  // Runs the node's destructor and gives its item back to its pool.
  static void destroy(XMLNode* node);
  // Resolved texts of both spans compare equal (an unset span reads as empty).
  static bool sameText(TextSpan& a, TextSpan& b);
  // Makes `to` an owned copy of the resolved text of `from`.
  static void copyText(TextSpan& to, TextSpan& from);
  // The document a clone is created in: `document`, or this node's own when null.
  XMLDocument& cloneTarget(XMLDocument* document) const;
  // Gives `clone`, just created for cloneInto, an owned copy of this node's value and leaves it to
  // its document to keep. Returns clone.
  XMLNode* finishClone(XMLNode* clone) const;

  XMLDocument* document_;
  mutable TextSpan value_;

 private:
  friend class XMLDocument;

  void appendChild(XMLNode* child);
  void unlink(XMLNode* child);

  XMLNode* parent_ = nullptr;
  XMLNode* firstChild_ = nullptr;
  XMLNode* lastChild_ = nullptr;
  XMLNode* previous_ = nullptr;
  XMLNode* next_ = nullptr;
  MemPool* pool_ = nullptr;  // null for the document itself
};

}  // namespace wxml
