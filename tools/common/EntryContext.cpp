#include "common/EntryContext.h"

#include "common/Escaping.h"

namespace orv::tools {
namespace {

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

bool isBlank(const xml::const_Node& node) {
  const xml::NodeType kind = node.getNodeType();
  return kind == xml::NodeType::Text &&
         node.getNodeValueView().find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool isText(const xml::const_Node& node) {
  const xml::NodeType kind = node.getNodeType();
  return kind == xml::NodeType::Text || kind == xml::NodeType::CData;
}

// The comment right before `element`, walking from `since`: a later comment
// replaces an earlier one, blank text leaves it, any other node drops it.
std::optional<std::string_view> commentBefore(const xml::const_Element& element,
                                              std::optional<xml::const_Node> since) {
  std::optional<std::string_view> comment;
  for (std::optional<xml::const_Node> node = since; node && !(*node == element);
       node = node->NextSiblingGet()) {
    if (node->getNodeType() == xml::NodeType::Comment) {
      comment = node->getNodeValueView();
    } else if (!isBlank(*node)) {
      comment.reset();
    }
  }
  return comment;
}

// Why the library's text `text` of an entry whose first child is `first` is
// not its whole content, or "".
std::string partialReason(const xml::const_Node& first, std::string_view text) {
  if (!isText(first)) {
    return "its content starts with markup, not text; the library answers \"" + escapeField(text) +
           "\"";
  }
  for (std::optional<xml::const_Node> next = first.NextSiblingGet(); next;
       next = next->NextSiblingGet()) {
    const xml::NodeType kind = next->getNodeType();
    if (kind == xml::NodeType::Text || kind == xml::NodeType::CData ||
        kind == xml::NodeType::Element) {
      return "the library answers only its first node, \"" + escapeField(text) + "\"";
    }
  }
  return text.empty() ? "its content is empty" : "";
}

}  // namespace

EntryContext entryContext(const xml::const_Element& element, const xml::const_Node& first,
                          std::string_view text, std::optional<xml::const_Node> since) {
  EntryContext context;
  if (const std::optional<std::string_view> comment = commentBefore(element, since)) {
    if (std::string note = trimmed(*comment); !note.empty()) context.notes.push_back(std::move(note));
  }
  // Beside its Id, an entry mostly has no attribute at all to look through.
  const bool mayHaveNotes = element.getAttributeCount() > 1;
  for (const std::string_view attribute : kNoteAttributes) {
    if (!mayHaveNotes) break;
    if (const std::optional<xml::const_Attr> note = element.AttributeNodeGet(attribute)) {
      if (std::string value = trimmed(note->getValueView()); !value.empty())
        context.notes.push_back(std::move(value));
    }
  }
  context.partial = partialReason(first, text);
  return context;
}

}  // namespace orv::tools
