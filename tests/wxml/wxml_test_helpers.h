// Small helpers shared by the XML DOM tests.
#pragma once

#include "wxml/xml_document.h"
#include "wxml/xml_printer.h"

#include <string>

namespace wxml::test {

// A material document as another tool might write it: CR LF line ends, a comment, both quote
// styles, named entities and character references, an empty element and a CDATA section.
inline constexpr char16_t kMaterial[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    u"<!-- exported -->\r\n"
    u"<Material_2 id=\"Wood &amp; Oak\" kind='a&lt;b'>\r\n"
    u"    <id>Wood &amp; Oak</id>\r\n"
    u"    <Type>/Game/MatLib2/Base/Base/Base_9/m.m</Type>\r\n"
    u"    <Base--Color>0.5,0.25,1,</Base--Color>\r\n"
    u"    <map>C:\\tex\\caf&#233; &#x1F600;.png</map>\r\n"
    u"    <Opacity--/>\r\n"
    u"    <note><![CDATA[x < y && z]]></note>\r\n"
    u"</Material_2>\r\n";

// The tree printed the way the material record prints it.
inline std::u16string printed(const XMLDocument& document) {
  XMLPrinter printer;
  document.visitWith(printer);
  return std::u16string(printer.resultView());
}

// The resolved value of a node, empty when it has none.
inline std::u16string valueOf(const XMLNode& node) {
  const char16_t* text = resolveText(node.value());
  return text != nullptr ? text : u"";
}

inline XMLElement* firstElement(XMLNode& parent) {
  for (XMLNode* n = parent.firstChild(); n != nullptr; n = n->nextSibling()) {
    if (n->asElement() != nullptr) return n->asElement();
  }
  return nullptr;
}

}  // namespace wxml::test
