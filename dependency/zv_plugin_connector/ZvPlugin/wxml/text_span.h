// A span of text inside a parsed document, resolved lazily and in place.
//
// Parsing only records where each name and text lies in the document's own copy of the input. The
// first read of a span (resolveText) writes a NUL at its end and, as its flags ask, rewrites the
// units in place: entities and character references are replaced, line ends normalised and
// whitespace collapsed. Every rewrite shrinks or keeps the text, so it never outruns the span:
//
//   raw:      a &lt; b\r\n      (flags ResolveEntities | NormalizeNewlines | NeedsResolve)
//   resolved: a < b\n\0         (flags 0; start unchanged, end moved to the NUL)
//
// A span may instead own a heap copy of its text (OwnsText), which it frees when reset or destroyed.
#pragma once

#include <cstdint>
#include <string_view>

namespace wxml {

class TextSpan {
 public:
  enum Flag : std::int32_t {
    ResolveEntities = 0x01,     // the five named entities and numeric character references
    NormalizeNewlines = 0x02,   // CR LF, LF CR and a lone CR become one LF
    CollapseWhitespace = 0x04,  // trim both ends, turn each inner whitespace run into one space
    NeedsResolve = 0x100,       // raw: the first read resolves the span
    OwnsText = 0x200,           // start points at a heap copy owned by the span
  };

  TextSpan() = default;
  TextSpan(const TextSpan&) = delete;
  TextSpan& operator=(const TextSpan&) = delete;
  ~TextSpan() { reset(); }

  // Points the span at [start, end) of a NUL-terminated text that outlives it.
  void set(char16_t* start, char16_t* end, std::int32_t flags);
  // Makes the span a resolved, owned copy of text.
  void setCopy(std::u16string_view text);
  // Points the span at the same text as other, without taking ownership of it.
  // Precondition: other does not own its text.
  void referTo(const TextSpan& other);
  // Back to the unset state (start and end null), freeing an owned copy.
  void reset();

  // No span set, or an empty one.
  bool empty() const { return start_ == end_; }
  // The raw units [start, end) equal other's, unit for unit.
  bool sameUnits(const TextSpan& other) const;

  // Scans from p for the first place where the whole marker begins. Found: the span becomes
  // [p, that place) with flags | NeedsResolve and the position after the marker is returned.
  // Not found before the NUL: returns null and leaves the span as it was.
  char16_t* parseUntil(char16_t* p, std::u16string_view marker, std::int32_t flags);
  // Takes the longest run of name units at p (xml_chars.h) as the span, flags NeedsResolve.
  // Returns the position after it, or null when no name starts at p.
  char16_t* parseName(char16_t* p);

  std::int32_t flags() const { return flags_; }
  const char16_t* start() const { return start_; }
  const char16_t* end() const { return end_; }

 private:
  friend const char16_t* resolveText(TextSpan& span);

  std::int32_t flags_ = 0;
  char16_t* start_ = nullptr;
  char16_t* end_ = nullptr;
};

// The NUL-terminated text of the span, resolved on the first call (which clears every flag but
// OwnsText); null for an unset span. Resolution writes into the text the span points at, so one
// thread at a time, and during a parse only spans behind the parse position may be resolved.
const char16_t* resolveText(TextSpan& span);

}  // namespace wxml
