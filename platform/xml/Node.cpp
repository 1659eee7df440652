/*
 * Gives read-only access to a pugixml tree through small wrappers that hold a bare pointer to a
 * node or attribute. Each call builds a pugixml handle from that pointer, asks it, and wraps the
 * pointer of the answer again. A null handle answers with null or empty results, so steps can be
 * chained without checks, and a missing node ends as an empty optional. The wrappers own nothing:
 * they and the views they return are valid only while the parsed document and its text live.
 */
#include "orv/xml/Node.h"

#include <pugixml.hpp>

namespace orv::xml {
namespace {

pugi::xml_node wrap(pugi::xml_node_struct* node) noexcept {
  return pugi::xml_node(node);
}

}  // namespace

std::optional<const_Node> const_Node::optionalFrom(pugi::xml_node_struct* node) {
  if (node == nullptr) return std::nullopt;
  return const_Node(node);
}

std::optional<const_Node> const_Node::FirstChildGet() const {
  return optionalFrom(wrap(node_).first_child().internal_object());
}

std::optional<const_Node> const_Node::NextSiblingGet() const {
  return optionalFrom(wrap(node_).next_sibling().internal_object());
}

// The root element's parent is the document node, which getNodeType tells as Document; only that
// node has no parent.
std::optional<const_Node> const_Node::ParentGet() const {
  return optionalFrom(wrap(node_).parent().internal_object());
}

const_NodeList const_Node::ChildNodesGet() const {
  return const_NodeList(node_);
}

// Copies, so the result outlives the tree, unlike the view below.
std::string const_Node::getNodeValue() const {
  return std::string(getNodeValueView());
}

std::string_view const_Node::getNodeValueView() const {
  const pugi::xml_node node = wrap(node_);
  // An element's value is the text a parse may keep in it (see
  // File::setLeadingTextInElement), no value of the element's own: it
  // answers the empty string, as every node without a value does (a view
  // of an empty C string, never a null one).
  if (node.type() == pugi::node_element) return "";
  return node.value();
}

std::string const_Node::getNodeName() const {
  return wrap(node_).name();
}

NodeType const_Node::getNodeType() const {
  switch (wrap(node_).type()) {
    case pugi::node_element:
      return NodeType::Element;
    case pugi::node_pcdata:
      return NodeType::Text;
    case pugi::node_cdata:
      return NodeType::CData;
    case pugi::node_comment:
      return NodeType::Comment;
    case pugi::node_pi:
      return NodeType::ProcessingInstruction;
    case pugi::node_declaration:
      return NodeType::Declaration;
    case pugi::node_doctype:
      return NodeType::DocumentType;
    // A null handle is told as Document too, so this answer alone does not prove that there is a
    // node.
    case pugi::node_document:
    case pugi::node_null:
      break;
  }
  return NodeType::Document;
}

// Counts in the text as parsed, after any decoding to UTF-8, and points at the name or value, not
// at the '<': in <r><a/></r> the element a gives 4, not 3. Negative when pugixml cannot tell.
std::ptrdiff_t const_Node::getSourceOffset() const {
  return wrap(node_).offset_debug();
}

std::optional<const_Node> const_NodeList::getFirstItem() const {
  return const_Node::optionalFrom(wrap(parent_).first_child().internal_object());
}

// Walks all the children on each call, so keep the result rather than asking again in a loop.
std::size_t const_NodeList::getLength() const {
  std::size_t length = 0;
  for (pugi::xml_node child = wrap(parent_).first_child(); child; child = child.next_sibling()) {
    ++length;
  }
  return length;
}

std::string const_Attr::getValue() const {
  return std::string(getValueView());
}

std::string_view const_Attr::getValueView() const {
  return pugi::xml_attribute(attribute_).value();
}

std::string const_Attr::getName() const {
  return pugi::xml_attribute(attribute_).name();
}

std::optional<const_Element> const_Element::toWrapper(const const_Node& node) {
  if (wrap(node.node_).type() != pugi::node_element) return std::nullopt;
  return const_Element(node.node_);
}

// Finds the first match in document order and never the element itself. Names are compared whole,
// with case and any prefix.
std::optional<const_Element> const_Element::ElementByTagNameGet(const std::string& tagName) const {
  // Preorder walk over the descendants, climbing back through parents
  // instead of recursing.
  const pugi::xml_node self = wrap(node_);
  pugi::xml_node current = self.first_child();
  while (current) {
    if (current.type() == pugi::node_element && tagName == std::string_view(current.name())) {
      return const_Element(current.internal_object());
    }
    if (pugi::xml_node child = current.first_child()) {
      current = child;
      continue;
    }
    // Climbs to the nearest ancestor with a next sibling, but not above `self`. Searching for c
    // from a in <r><a><b/></a><c/></r> goes from b up to a and ends there; without the stop it
    // would go on to c, outside the element.
    while (current != self && !current.next_sibling()) {
      current = current.parent();
    }
    if (current == self) break;
    current = current.next_sibling();
  }
  return std::nullopt;
}

namespace {

// Whether the C string `name` is `wanted`, read no further than it must: no
// strlen per attribute. A `wanted` holding NUL is no attribute's name.
bool isNamed(const char* name, std::string_view wanted) noexcept {
  for (const char c : wanted) {
    // The end of `name` differs from every character that passes the first test, so a shorter name
    // stops here and is not read past its NUL.
    if (c == '\0' || *name != c) return false;
    ++name;
  }
  // Refuses a longer name: "idx" agrees with "id" up to here but has not ended.
  return *name == '\0';
}

}  // namespace

// Should a name occur twice on the element, the first one is returned.
std::optional<const_Attr> const_Element::AttributeNodeGet(std::string_view name) const {
  for (pugi::xml_attribute attribute = wrap(node_).first_attribute(); attribute;
       attribute = attribute.next_attribute()) {
    if (isNamed(attribute.name(), name)) {
      return const_Attr(attribute.internal_object());
    }
  }
  return std::nullopt;
}

std::size_t const_Element::getAttributeCount() const {
  std::size_t count = 0;
  for (pugi::xml_attribute attribute = wrap(node_).first_attribute(); attribute;
       attribute = attribute.next_attribute()) {
    ++count;
  }
  return count;
}

std::string const_Element::getTagName() const {
  return wrap(node_).name();
}

}  // namespace orv::xml
