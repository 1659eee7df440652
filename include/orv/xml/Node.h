// Read-only DOM handles into a tree owned by an orv::xml::File.
//
// A handle is a small value (one pointer) that refers into the tree; it owns
// nothing and must not be used after the File that parsed the tree is
// destroyed or parses again. Operations that may find nothing return an
// empty optional, never a null handle. Any number of threads may read one
// tree at once.
//
// The tree is what a DOM gives: text (whitespace-only text between tags
// included), CDATA sections, comments and processing instructions are child
// nodes; texts and attribute values are UTF-8 with line ends normalised to
// "\n" and references decoded.
#ifndef ORV_XML_NODE_H_
#define ORV_XML_NODE_H_

#include "orv/xml/Export.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
struct xml_node_struct;
struct xml_attribute_struct;
}  // namespace pugi

namespace orv::xml {

class const_NodeList;

enum class NodeType {
  Document,
  Element,
  Text,
  CData,
  Comment,
  ProcessingInstruction,
  Declaration,
  DocumentType,
};

class ORV_XML_API const_Node {
 public:
  /// Returns the first child node of any kind, or nothing when there is none.
  std::optional<const_Node> FirstChildGet() const;

  /// Returns the following sibling, or nothing after the last child.
  std::optional<const_Node> NextSiblingGet() const;

  /// Returns the parent node, or nothing for the document node.
  std::optional<const_Node> ParentGet() const;

  /// Returns the list of child nodes of every kind, in document order.
  const_NodeList ChildNodesGet() const;

  /// Returns the node's content: the text of a text or CDATA node, a
  /// comment's text, a processing instruction's data; empty for an element.
  std::string getNodeValue() const;

  /// Returns the same bytes as `getNodeValue` without copying them; valid
  /// while the tree lives.
  std::string_view getNodeValueView() const;

  /// Returns the tag name of an element or the target of a processing
  /// instruction; empty for other nodes.
  std::string getNodeName() const;

  NodeType getNodeType() const;

  /// Returns the byte offset of the node in the parsed (UTF-8) text, the
  /// one `File::getParsedText` gives, or -1 when it cannot be told. For an
  /// element it is the offset of its name, for a text that of its first
  /// byte. For a UTF-8 file it is the offset in the file.
  std::ptrdiff_t getSourceOffset() const;

  friend bool operator==(const const_Node&, const const_Node&) = default;

 protected:
  explicit const_Node(pugi::xml_node_struct* node) noexcept : node_(node) {}

  /// Returns a handle to `node`, or nothing when `node` is null.
  static std::optional<const_Node> optionalFrom(pugi::xml_node_struct* node);

  pugi::xml_node_struct* node_;

  friend class const_Element;
  friend class const_NodeList;
  friend class File;
};

/// The child nodes of one node, walked from `getFirstItem` through
/// `const_Node::NextSiblingGet`.
class ORV_XML_API const_NodeList {
 public:
  /// Returns the first child node, or nothing when the list is empty.
  std::optional<const_Node> getFirstItem() const;

  /// Returns the number of child nodes; walks the list.
  std::size_t getLength() const;

 private:
  explicit const_NodeList(pugi::xml_node_struct* parent) noexcept : parent_(parent) {}

  pugi::xml_node_struct* parent_;

  friend class const_Node;
};

class ORV_XML_API const_Attr {
 public:
  /// Returns the attribute's value, decoded and normalised.
  std::string getValue() const;

  /// Returns the same bytes as `getValue` without copying them; valid while
  /// the tree lives.
  std::string_view getValueView() const;

  std::string getName() const;

 private:
  explicit const_Attr(pugi::xml_attribute_struct* attribute) noexcept : attribute_(attribute) {}

  pugi::xml_attribute_struct* attribute_;

  friend class const_Element;
};

class ORV_XML_API const_Element : public const_Node {
 public:
  /// Returns `node` as an element, or nothing when it is not an element.
  static std::optional<const_Element> toWrapper(const const_Node& node);

  /// Returns the first descendant element, in document order, whose tag
  /// name equals `tagName` exactly; this element itself is not a candidate.
  /// Nothing when there is none. Walks the tree without recursion, so any
  /// depth is safe.
  std::optional<const_Element> ElementByTagNameGet(const std::string& tagName) const;

  /// Returns the first attribute named `name`, or nothing.
  std::optional<const_Attr> AttributeNodeGet(std::string_view name) const;

  /// Returns how many attributes the element has; walks them.
  std::size_t getAttributeCount() const;

  std::string getTagName() const;

 protected:
  using const_Node::const_Node;
};

/// An element of a tree the caller parsed; offers every read operation.
class ORV_XML_API Element : public const_Element {
 protected:
  using const_Element::const_Element;

  friend class File;
};

}  // namespace orv::xml

#endif  // ORV_XML_NODE_H_
