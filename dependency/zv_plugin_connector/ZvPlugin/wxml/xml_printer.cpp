// The printer's state machine. Two flags and two depths decide every line break:
//  - elementJustOpened: "<name" was written and the start tag is not closed yet, so the next
//    piece either closes it with ">" or, at closeElement, turns it into "<name/>";
//  - firstElement: nothing written yet, so no line feed before the first tag;
//  - depth: elements open; textDepth: the depth of the element that holds text (-1 for none),
//    inside which nothing gets a line feed or indentation.
#include "wxml/xml_printer.h"

#include "wxml/entities.h"
#include "wxml/xml_attribute.h"
#include "wxml/xml_document.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace wxml {

namespace {

// The scratch buffer grows in steps of this many units (and doubles when it moves to a new store).
constexpr std::size_t kScratchStep = 1000;

}  // namespace

XMLPrinter::XMLPrinter() {
  for (const char16_t c : {u'"', u'&', u'\'', u'<', u'>'}) escapeInAttribute_[c] = true;
  for (const char16_t c : {u'&', u'<', u'>'}) escapeInText_[c] = true;
  output_.push(u'\0');
}

void XMLPrinter::openElement(const char16_t* name) {
  openNames_.emplace_back(name);
  writeMarkup(u"<%s", name);
  elementJustOpened_ = true;
  ++depth_;
}

void XMLPrinter::pushText(const char16_t* text, bool asCData) {
  textDepth_ = depth_ - 1;
  closeStartTag();
  if (asCData) {
    writef(u"<![CDATA[%s]]>", {text});
  } else {
    writeEscaped(text, EscapeMode::Text);
  }
}

void XMLPrinter::closeElement() {
  assert(!openNames_.empty() && "closeElement without an open element");
  if (openNames_.empty()) return;
  --depth_;
  const std::u16string name = std::move(openNames_.back());
  openNames_.pop_back();
  if (elementJustOpened_) {
    writef(u"/>");
  } else {
    if (textDepth_ < 0) {
      writef(u"\n");
      writeIndent(depth_);
    }
    writef(u"</%s>", {name.c_str()});
  }
  if (textDepth_ == depth_) textDepth_ = -1;
  if (depth_ == 0) writef(u"\n");
  elementJustOpened_ = false;
}

void XMLPrinter::pushDeclaration(const char16_t* text) {
  writeMarkup(u"<?%s?>", text);
}

bool XMLPrinter::enterDocument(const XMLDocument& document) {
  processEntities_ = document.processEntities();
  return true;
}

bool XMLPrinter::exitDocument(const XMLDocument& /*document*/) {
  return true;
}

bool XMLPrinter::enterElement(const XMLElement& element, const XMLAttribute* firstAttribute) {
  openElement(resolveText(element.value()));
  for (const XMLAttribute* a = firstAttribute; a != nullptr; a = a->next()) {
    writef(u" %s=\"", {resolveText(a->name())});
    writeEscaped(resolveText(a->value()), EscapeMode::Attribute);
    writef(u"\"");
  }
  return true;
}

bool XMLPrinter::exitElement(const XMLElement& /*element*/) {
  closeElement();
  return true;
}

bool XMLPrinter::visitText(const XMLText& text) {
  pushText(resolveText(text.value()), text.isCData());
  return true;
}

bool XMLPrinter::visitComment(const XMLComment& comment) {
  writeMarkup(u"<!--%s-->", resolveText(comment.value()));
  return true;
}

bool XMLPrinter::visitDeclaration(const XMLDeclaration& declaration) {
  pushDeclaration(resolveText(declaration.value()));
  return true;
}

bool XMLPrinter::visitUnknown(const XMLUnknown& unknown) {
  writeMarkup(u"<!%s>", resolveText(unknown.value()));
  return true;
}

void XMLPrinter::closeStartTag() {
  if (!elementJustOpened_) return;
  writef(u">");
  elementJustOpened_ = false;
}

void XMLPrinter::writeMarkup(const char16_t* format, const char16_t* text) {
  closeStartTag();
  beginLine();
  firstElement_ = false;
  writef(format, {text});
}

void XMLPrinter::beginLine() {
  if (textDepth_ >= 0 || firstElement_) return;
  writef(u"\n");
  writeIndent(depth_);
}

void XMLPrinter::writeIndent(std::int32_t depth) {
  for (std::int32_t i = 0; i < depth; ++i) writef(u"    ");
}

void XMLPrinter::writeEscaped(const char16_t* text, EscapeMode mode) {
  if (text == nullptr) return;
  const char16_t* rest = text;
  if (processEntities_) {
    const bool* escape = mode == EscapeMode::Attribute ? escapeInAttribute_ : escapeInText_;
    for (const char16_t* p = text; *p != u'\0'; ++p) {
      if (*p >= 64 || !escape[*p]) continue;
      for (; rest < p; ++rest) writef(u"%c", {*rest});
      writef(u"&%s;", {entityFor(*p)->name});
      rest = p + 1;
    }
  }
  if (*rest != u'\0') writef(u"%s", {rest});
}

void XMLPrinter::writef(const char16_t* format, std::initializer_list<FormatArg> args) {
  std::size_t length = formatWide(scratch_.data(), scratch_.capacity(), format, args);
  if (length >= scratch_.capacity()) {
    // Raise the request in whole steps until the text and its NUL fit, then format once more.
    std::size_t request = scratch_.capacity();
    while (request <= length) request += kScratchStep;
    scratch_.ensureCapacity(request);
    length = formatWide(scratch_.data(), scratch_.capacity(), format, args);
  }
  // Overwrite the output's NUL, then end it again.
  char16_t* const at = output_.pushArr(length) - 1;
  std::copy_n(scratch_.data(), length, at);
  at[length] = u'\0';
}

}  // namespace wxml
