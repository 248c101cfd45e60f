// Resolution of text spans: NUL termination, then one in-place pass for entities and line ends,
// then an optional pass that collapses whitespace. Each pass reads ahead of where it writes, so the
// text shrinks or stays as long as it was and the span's own units are the only ones touched.
#include "wxml/text_span.h"

#include "wxml/entities.h"
#include "wxml/xml_chars.h"

#include <algorithm>
#include <cassert>

namespace wxml {

void TextSpan::set(char16_t* start, char16_t* end, std::int32_t flags) {
  assert(start != nullptr && start <= end);
  reset();
  start_ = start;
  end_ = end;
  flags_ = flags;
}

void TextSpan::setCopy(std::u16string_view text) {
  reset();
  start_ = new char16_t[text.size() + 1];
  std::copy(text.begin(), text.end(), start_);
  end_ = start_ + text.size();
  *end_ = u'\0';
  flags_ = OwnsText;
}

void TextSpan::referTo(const TextSpan& other) {
  assert((other.flags_ & OwnsText) == 0);
  reset();
  start_ = other.start_;
  end_ = other.end_;
  flags_ = other.flags_;
}

void TextSpan::reset() {
  if ((flags_ & OwnsText) != 0) delete[] start_;
  start_ = nullptr;
  end_ = nullptr;
  flags_ = 0;
}

bool TextSpan::sameUnits(const TextSpan& other) const {
  return std::equal(start_, end_, other.start_, other.end_);
}

char16_t* TextSpan::parseUntil(char16_t* p, std::u16string_view marker, std::int32_t flags) {
  assert(!marker.empty());
  for (char16_t* q = p; *q != u'\0'; ++q) {
    // The marker holds no NUL, so the comparison stops at the text's end at the latest.
    std::size_t matched = 0;
    while (matched < marker.size() && q[matched] == marker[matched]) ++matched;
    if (matched == marker.size()) {
      set(p, q, flags | NeedsResolve);
      return q + marker.size();
    }
  }
  return nullptr;
}

char16_t* TextSpan::parseName(char16_t* p) {
  if (!isNameStartUnit(*p)) return nullptr;
  char16_t* q = p + 1;
  while (isNameUnit(*q)) ++q;
  set(p, q, NeedsResolve);
  return q;
}

namespace {

// Copies a named entity's character when p starts "&name;"; returns the units consumed, or 0.
std::size_t resolveNamedEntity(const char16_t* p, char16_t* out) {
  for (const Entity& entity : kEntities) {
    const std::u16string_view name(entity.name, entity.length);
    // Stops at the first difference, so never past the NUL.
    const auto [nameEnd, mismatch] = std::mismatch(name.begin(), name.end(), p + 1);
    if (nameEnd == name.end() && *mismatch == u';') {
      *out = entity.character;
      return entity.length + 2;
    }
  }
  return 0;
}

// One pass over [p, NUL) for line ends and entities; returns the new end.
char16_t* rewriteEntitiesAndNewlines(char16_t* p, std::int32_t flags) {
  const bool newlines = (flags & TextSpan::NormalizeNewlines) != 0;
  const bool entities = (flags & TextSpan::ResolveEntities) != 0;
  char16_t* out = p;
  while (*p != u'\0') {
    if (newlines && (*p == u'\r' || *p == u'\n')) {
      // CR LF and LF CR are one line end; a lone CR or LF is one too.
      const char16_t partner = *p == u'\r' ? u'\n' : u'\r';
      p += p[1] == partner ? 2 : 1;
      *out++ = u'\n';
    } else if (entities && *p == u'&' && p[1] == u'#') {
      const CharRef ref = decodeCharRef(p, out);
      if (ref.wellFormed) {
        p += ref.consumed;
        out += ref.written;
      } else {
        *out++ = *p++;
      }
    } else if (entities && *p == u'&') {
      const std::size_t consumed = resolveNamedEntity(p, out);
      p += consumed == 0 ? 1 : consumed;
      if (consumed == 0) *out = u'&';
      ++out;
    } else {
      *out++ = *p++;
    }
  }
  *out = u'\0';
  return out;
}

// Trims leading and trailing whitespace and turns each inner run into one space; returns the new
// start (the end is reported through end).
char16_t* collapseWhitespace(char16_t* p, char16_t*& end) {
  char16_t* const start = skipWhitespace(p);
  char16_t* out = start;
  for (char16_t* q = start; *q != u'\0';) {
    if (isWhitespace(*q)) {
      q = skipWhitespace(q);
      if (*q != u'\0') *out++ = u' ';
    } else {
      *out++ = *q++;
    }
  }
  *out = u'\0';
  end = out;
  return start;
}

}  // namespace

const char16_t* resolveText(TextSpan& span) {
  if ((span.flags_ & TextSpan::NeedsResolve) == 0) return span.start_;
  *span.end_ = u'\0';
  const std::int32_t rewrite = TextSpan::ResolveEntities | TextSpan::NormalizeNewlines;
  if ((span.flags_ & rewrite) != 0) span.end_ = rewriteEntitiesAndNewlines(span.start_, span.flags_);
  if ((span.flags_ & TextSpan::CollapseWhitespace) != 0) {
    span.start_ = collapseWhitespace(span.start_, span.end_);
  }
  span.flags_ &= TextSpan::OwnsText;
  return span.start_;
}

}  // namespace wxml
