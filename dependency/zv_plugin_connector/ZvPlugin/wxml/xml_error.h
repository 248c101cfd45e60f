// Result codes of XMLDocument::parse. The numbers are fixed: callers compare and log them.
#pragma once

#include <cstdint>

namespace wxml {

enum class XMLError : std::int32_t {
  NoError = 0,
  ParsingElement = 7,     // a start tag's attribute area lacks ">" or "/>", or holds a unit that
                          // starts no attribute (such as a digit)
  ParsingAttribute = 8,   // a malformed attribute, or an attribute name given twice
  ParsingText = 10,       // text with no "<" after it
  ParsingCData = 11,      // CDATA without "]]>"
  ParsingComment = 12,    // comment without "-->"
  ParsingDeclaration = 13,  // declaration without "?>"
  ParsingUnknown = 14,    // other "<!" markup without ">"
  EmptyDocument = 15,     // null, empty or only whitespace
  MismatchedElement = 16,  // an end tag naming another element, or an element still open at the end
  Parsing = 17,           // a child failed without a code of its own; also an element nested deeper
                          // than kMaxNestingDepth
};

// Elements may nest this deep (the root element is at depth 1). The parser recurses once per
// level, so the bound keeps hostile input from exhausting the stack.
inline constexpr int kMaxNestingDepth = 256;

}  // namespace wxml
