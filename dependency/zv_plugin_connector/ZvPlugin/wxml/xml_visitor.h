// Walks over a tree: XMLNode::visitWith calls these in document order.
#pragma once

namespace wxml {

class XMLAttribute;
class XMLComment;
class XMLDeclaration;
class XMLDocument;
class XMLElement;
class XMLText;
class XMLUnknown;

// Every operation returns whether the walk goes on; by default they do nothing and return true.
// enterDocument/enterElement returning false skip the node's children; a child returning false
// ends the walk over its siblings. The exit operation of a node is called either way.
class XMLVisitor {
 public:
  virtual ~XMLVisitor() = default;

  virtual bool enterElement(const XMLElement& /*element*/, const XMLAttribute* /*firstAttribute*/) {
    return true;
  }
  virtual bool enterDocument(const XMLDocument& /*document*/) { return true; }
  virtual bool exitElement(const XMLElement& /*element*/) { return true; }
  virtual bool exitDocument(const XMLDocument& /*document*/) { return true; }
  virtual bool visitUnknown(const XMLUnknown& /*unknown*/) { return true; }
  virtual bool visitComment(const XMLComment& /*comment*/) { return true; }
  virtual bool visitText(const XMLText& /*text*/) { return true; }
  virtual bool visitDeclaration(const XMLDeclaration& /*declaration*/) { return true; }
};

}  // namespace wxml
