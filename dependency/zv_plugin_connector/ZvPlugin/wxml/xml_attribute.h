// One attribute of an element: a name and a value, in a singly linked list in source order.
#pragma once

#include "wxml/text_span.h"

#include <cstdint>

namespace wxml {

class MemPool;

class XMLAttribute {
 public:
  XMLAttribute(const XMLAttribute&) = delete;
  XMLAttribute& operator=(const XMLAttribute&) = delete;

  // Pass these to resolveText; the value is resolved with the document's entity setting.
  TextSpan& name() const { return name_; }
  TextSpan& value() const { return value_; }
  const XMLAttribute* next() const { return next_; }

 private:
  friend class XMLDocument;
  friend class XMLElement;

  explicit XMLAttribute(MemPool* pool) : pool_(pool) {}
  ~XMLAttribute() = default;

  // Reads name, "=", and a single- or double-quoted value at p (whitespace allowed around "=").
  // Returns the position after the closing quote, or null when the attribute is malformed.
  char16_t* parse(char16_t* p, std::int32_t valueFlags);
  // Runs the destructor and gives the item back to its pool.
  static void destroy(XMLAttribute* attribute);

  mutable TextSpan name_;
  mutable TextSpan value_;
  XMLAttribute* next_ = nullptr;
  MemPool* pool_;
};

}  // namespace wxml
