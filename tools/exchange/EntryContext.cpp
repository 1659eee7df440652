#include "exchange/EntryContext.h"

#include "common/Report.h"
#include "common/ViewStream.h"
#include "common/XmlParseError.h"

#include "orv/format/localization/internal/EntryRules.h"
#include "orv/xml/File.h"

#include <istream>
#include <optional>
#include <unordered_set>
#include <utility>

namespace orv::tools {
namespace {

namespace rules = format::localization::detail;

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

// Why the library's text of `element` is not its whole content, or "".
std::string partialReason(const xml::const_Node& first) {
  const std::string text = first.getNodeValue();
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

std::map<std::string, EntryContext, std::less<>> entryContexts(const std::string& name,
                                                               const std::string& bytes) {
  std::map<std::string, EntryContext, std::less<>> contexts;
  XmlParseError error;
  xml::File file(&error);
  ViewBuffer buffer(bytes);
  std::istream stream(&buffer);
  const std::optional<xml::Element> root = file.parse(stream, name, nullptr);
  if (!root) return contexts;
  const std::optional<xml::const_Element> entries = rules::findEntries(*root);
  if (!entries) return contexts;
  std::optional<std::string> comment;  // the comment right before the next node
  const xml::const_NodeList children = entries->ChildNodesGet();
  std::unordered_set<std::string_view> seen;  // the Ids met so far, first wins
  // Room for every child at once: growing a table of a million Ids step by
  // step moves each of them about twenty times, all over memory.
  seen.reserve(children.getLength());
  for (std::optional<xml::const_Node> node = children.getFirstItem(); node;
       node = node->NextSiblingGet()) {
    if (node->getNodeType() == xml::NodeType::Comment) {
      comment = trimmed(node->getNodeValueView());
      continue;
    }
    if (isBlank(*node)) continue;
    const std::optional<std::string> before = std::exchange(comment, std::nullopt);
    const std::optional<xml::const_Element> element = xml::const_Element::toWrapper(*node);
    if (!element) continue;
    const std::optional<xml::const_Attr> id = element->AttributeNodeGet(rules::kIdAttribute);
    const std::optional<xml::const_Node> first = element->FirstChildGet();
    if (!id || id->getValueView().empty() || !first || !seen.insert(id->getValueView()).second)
      continue;
    EntryContext context;
    if (before && !before->empty()) context.notes.push_back(*before);
    // Beside its Id, an entry mostly has no attribute at all to look through.
    const bool mayHaveNotes = element->getAttributeCount() > 1;
    for (const std::string_view attribute : kNoteAttributes) {
      if (!mayHaveNotes) break;
      if (const std::optional<xml::const_Attr> note = element->AttributeNodeGet(attribute)) {
        if (std::string value = trimmed(note->getValueView()); !value.empty())
          context.notes.push_back(std::move(value));
      }
    }
    context.partial = partialReason(*first);
    // An entry with nothing to say is left out: its absence says the same.
    if (!context.notes.empty() || !context.partial.empty())
      contexts.emplace(id->getValueView(), std::move(context));
  }
  return contexts;
}

}  // namespace orv::tools
