/*
 * Parses one quoted name and value pair into two spans over the text, and returns finished
 * attributes to their pool.
 */
#include "wxml/xml_attribute.h"

#include "wxml/mem_pool.h"
#include "wxml/xml_chars.h"

namespace wxml {

char16_t* XMLAttribute::parse(char16_t* p, std::int32_t valueFlags) {
  p = name_.parseName(p);
  if (p == nullptr) return nullptr;
  p = skipWhitespace(p);
  if (*p != u'=') return nullptr;
  p = skipWhitespace(p + 1);
  const char16_t quote = *p;
  if (quote != u'"' && quote != u'\'') return nullptr;
  // Only the opening quote ends the value, so "it's" keeps its apostrophe.
  return value_.parseUntil(p + 1, std::u16string_view(&quote, 1), valueFlags);
}

void XMLAttribute::destroy(XMLAttribute* attribute) {
  // Read before the destructor ends the member's lifetime.
  MemPool* pool = attribute->pool_;
  attribute->~XMLAttribute();
  pool->release(attribute);
}

}  // namespace wxml
