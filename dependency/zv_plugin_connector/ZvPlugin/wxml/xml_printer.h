// Writes XML into a growing UTF-16 buffer, either from calls (openElement, pushText, closeElement)
// or as a visitor over a parsed tree (document.visitWith(printer)).
//
// Layout: each element starts on its own line, indented four spaces per level; an element holding
// text stays on one line with it; the text ends with a line feed after the root element closes.
//
//   <a>                       openElement("a")
//       <b/>                  openElement("b"); closeElement()
//       <c>text</c>           openElement("c"); pushText("text"); closeElement()
//   </a>                      closeElement()
//
// Texts are escaped (&amp; &lt; &gt;; attribute values also &quot; &apos;) unless a visited
// document has processEntities off. Names, comments and declarations are written as given.
// One thread at a time; the printer is not reused after its result is taken.
#pragma once

#include "wxml/grow_array.h"
#include "wxml/wide_format.h"
#include "wxml/xml_visitor.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace wxml {

class XMLPrinter final : public XMLVisitor {
 public:
  XMLPrinter();

  // Starts an element; attributes cannot follow through this interface (the visitor writes them).
  void openElement(const char16_t* name);
  // Writes text into the element opened last: escaped, or unchanged inside a CDATA section.
  void pushText(const char16_t* text, bool asCData = false);
  // Ends the element opened last ("/>" when it got no content). Precondition: one is open.
  void closeElement();
  // Writes "<?" text "?>" on its own line.
  void pushDeclaration(const char16_t* text);

  // The text written so far, NUL-terminated; valid until the printer is changed or destroyed.
  const char16_t* result() const { return output_.data(); }
  std::u16string_view resultView() const { return {output_.data(), output_.size() - 1}; }

  bool enterDocument(const XMLDocument& document) override;
  bool exitDocument(const XMLDocument& document) override;
  bool enterElement(const XMLElement& element, const XMLAttribute* firstAttribute) override;
  bool exitElement(const XMLElement& element) override;
  bool visitText(const XMLText& text) override;
  bool visitComment(const XMLComment& comment) override;
  bool visitDeclaration(const XMLDeclaration& declaration) override;
  bool visitUnknown(const XMLUnknown& unknown) override;

 private:
  enum class EscapeMode { Attribute, Text };

  // Ends a start tag left open for attributes or content.
  void closeStartTag();
  // Writes a tag or other markup where it belongs: ends an open start tag, begins a line
  // (beginLine), then writes format, whose one %s takes text.
  void writeMarkup(const char16_t* format, const char16_t* text);
  // Starts a new line at the current depth, unless inside an element that holds text or at the
  // very first piece of markup.
  void beginLine();
  void writeIndent(std::int32_t depth);
  void writeEscaped(const char16_t* text, EscapeMode mode);
  // Formats (wide_format.h) through the scratch buffer and appends the result to the output.
  void writef(const char16_t* format, std::initializer_list<FormatArg> args = {});

  bool elementJustOpened_ = false;
  bool firstElement_ = true;
  std::int32_t depth_ = 0;
  std::int32_t textDepth_ = -1;  // depth of the element whose text is being written, or -1
  bool processEntities_ = true;
  bool escapeInAttribute_[64] = {};
  bool escapeInText_[64] = {};
  std::vector<std::u16string> openNames_;
  GrowArray<char16_t, 20> output_;
  GrowArray<char16_t, 20> scratch_;
};

}  // namespace wxml
