// The document: owns the text copy, the pools and the tree, runs a parse and recognises which
// node each piece of markup starts.
#include "wxml/xml_document.h"

#include "wxml/xml_chars.h"

#include <algorithm>

namespace wxml {

namespace {

// p begins with prefix; stops at the first difference, so never reads past the text's NUL.
bool startsWith(const char16_t* p, std::u16string_view prefix) {
  return std::mismatch(prefix.begin(), prefix.end(), p).first == prefix.end();
}

// Past one byte-order mark: U+FEFF, or EF BB BF when a UTF-8 mark was widened one byte per unit.
char16_t* skipByteOrderMark(char16_t* p) {
  if (*p == 0xFEFF) return p + 1;
  if (startsWith(p, u"\u00EF\u00BB\u00BF")) return p + 3;
  return p;
}

}  // namespace

XMLDocument::XMLDocument() : XMLNode(this) {}

XMLDocument::~XMLDocument() {
  deleteChildren();
  for (XMLNode* clone : clones_) destroy(clone);
}

XMLError XMLDocument::parse(const char16_t* text) {
  if (text == nullptr) {
    clear();
    setError(XMLError::EmptyDocument, nullptr, nullptr);
    return errorId_;
  }
  return parse(std::u16string_view(text));
}

XMLError XMLDocument::parse(std::u16string_view text) {
  clear();
  textBuffer_.assign(text.substr(0, text.find(u'\0')));
  char16_t* const start = textBuffer_.data();
  char16_t* const afterSpace = skipWhitespace(start);
  char16_t* const afterMark = skipByteOrderMark(afterSpace);
  if (*skipWhitespace(afterMark) == u'\0') {
    setError(XMLError::EmptyDocument, nullptr, nullptr);
    return errorId_;
  }
  // Without a mark the parse starts at the very beginning, so a leading text keeps its whitespace.
  parseChildren(afterMark != afterSpace ? afterMark : start, nullptr);
  return errorId_;
}

XMLNode* XMLDocument::cloneInto(XMLDocument* /*document*/) const {
  return nullptr;
}

bool XMLDocument::sameAs(const XMLNode& /*other*/) const {
  return false;
}

bool XMLDocument::visitWith(XMLVisitor& visitor) const {
  if (visitor.enterDocument(*this)) visitChildren(visitor);
  return visitor.exitDocument(*this);
}

void XMLDocument::clear() {
  deleteChildren();
  textBuffer_.clear();
  errorId_ = XMLError::NoError;
  errorText1_ = nullptr;
  errorText2_ = nullptr;
  openElements_ = 0;
}

XMLDocument::Identified XMLDocument::identify(char16_t* p) {
  char16_t* const start = p;
  p = skipWhitespace(p);
  if (*p == u'\0') return {nullptr, p};
  // "<!--" and "<![CDATA[" are tested before the bare "<!" they also begin with.
  if (startsWith(p, u"<?")) return {newDeclaration(), p + 2};
  if (startsWith(p, u"<!--")) return {newComment(), p + 4};
  if (startsWith(p, u"<![CDATA[")) return {newText(true), p + 9};
  if (startsWith(p, u"<!")) return {newUnknown(), p + 2};
  if (*p == u'<') return {newElement(), p + 1};
  // Whitespace before markup makes no node, but a text keeps its leading whitespace.
  return {newText(false), start};
}

void XMLDocument::setError(XMLError error, const char16_t* text1, const char16_t* text2) {
  errorId_ = error;
  errorText1_ = text1;
  errorText2_ = text2;
}

void XMLDocument::adoptClone(XMLNode* clone) {
  clone->pool_->markTracked();
  clones_.push_back(clone);
}

std::int32_t XMLDocument::textFlags() const {
  std::int32_t flags = TextSpan::NormalizeNewlines;
  if (processEntities_) flags |= TextSpan::ResolveEntities;
  if (whitespaceMode_ == WhitespaceMode::Collapse) flags |= TextSpan::CollapseWhitespace;
  return flags;
}

std::int32_t XMLDocument::attributeValueFlags() const {
  return processEntities_ ? TextSpan::ResolveEntities | TextSpan::NormalizeNewlines
                          : TextSpan::NormalizeNewlines;
}

}  // namespace wxml
