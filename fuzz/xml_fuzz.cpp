// Fuzz target for the wide XML DOM.
//
// Input: one options byte (bit 0: entity processing off, bit 1: collapse whitespace), then the
// document. The rest is parsed twice: as UTF-16LE units (pairs of bytes) and as UTF-8 converted to
// UTF-16. Each parse, successful or not, is followed by reading every value and attribute of the
// tree, cloning every node (a clone must compare equal to its original) and printing the tree.
#include "os/code_page.h"
#include "wxml/xml_document.h"
#include "wxml/xml_printer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Resolves everything it passes and checks that each node's clone is the same as the node.
class ReadEverything final : public wxml::XMLVisitor {
 public:
  bool enterElement(const wxml::XMLElement& element, const wxml::XMLAttribute* first) override {
    for (const wxml::XMLAttribute* a = first; a != nullptr; a = a->next()) {
      wxml::resolveText(a->name());
      wxml::resolveText(a->value());
    }
    wxml::elementText(element);
    return checkClone(element);
  }
  bool visitText(const wxml::XMLText& node) override { return checkClone(node); }
  bool visitComment(const wxml::XMLComment& node) override { return checkClone(node); }
  bool visitDeclaration(const wxml::XMLDeclaration& node) override { return checkClone(node); }
  bool visitUnknown(const wxml::XMLUnknown& node) override { return checkClone(node); }

 private:
  static bool checkClone(const wxml::XMLNode& node) {
    wxml::resolveText(node.value());
    const wxml::XMLNode* clone = node.cloneInto(nullptr);
    if (clone == nullptr || !clone->sameAs(node) || !node.sameAs(*clone)) std::abort();
    return true;
  }
};

void exercise(std::u16string_view text, std::uint8_t options) {
  wxml::XMLDocument document;
  document.setProcessEntities((options & 1) == 0);
  document.setWhitespaceMode((options & 2) != 0 ? wxml::WhitespaceMode::Collapse
                                                : wxml::WhitespaceMode::Preserve);
  document.parse(text);
  ReadEverything reader;
  document.visitWith(reader);
  wxml::XMLPrinter printer;
  document.visitWith(printer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::uint8_t* body = data + 1;
  const std::size_t bodySize = size - 1;

  std::u16string units(bodySize / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(body[2 * i] | (body[2 * i + 1] << 8));
  }
  exercise(units, options);

  const std::string_view utf8(reinterpret_cast<const char*>(body), bodySize);
  exercise(zv::os::multiByteToWide(utf8), options);
  return 0;
}
