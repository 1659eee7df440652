// What counts as an entry of a localization file.
//
// Every element among the direct child nodes of the `Entries` element is an
// entry element, whatever its tag name. Its `Id` attribute is the key and
// its first child node, of whatever kind, holds the text. An element without
// `Id`, with an empty `Id`, or without any child node is skipped. Other
// child nodes of `Entries` (text, comments) and anything nested deeper are
// not entries. XmlDocument::read and the file checker both walk files
// through `visitEntries`, so they cannot disagree on these rules.
#ifndef ORV_FORMAT_LOCALIZATION_INTERNAL_ENTRYRULES_H_
#define ORV_FORMAT_LOCALIZATION_INTERNAL_ENTRYRULES_H_

#include "orv/xml/Node.h"

#include <optional>
#include <string>
#include <string_view>

namespace orv::format::localization::detail {

inline constexpr std::string_view kEntriesTag = "Entries";
inline constexpr std::string_view kIdAttribute = "Id";

/// Why an entry element is passed over, or `None` when it is taken.
enum class EntrySkip { None, MissingId, EmptyId, NoChild };

/// One entry element as the rules see it. `id` is set unless the `Id`
/// attribute is missing, and refers into the parsed tree. When `skip` is
/// None, the first child node is either `leadingText`, a text the parse kept
/// in the element (see `xml::File::setLeadingTextInElement`), or else
/// `firstChild`.
struct EntryCandidate {
  const xml::const_Element& element;
  EntrySkip skip;
  std::string_view id;
  std::optional<xml::const_Node> firstChild;
  std::optional<std::string_view> leadingText;
};

/// For trees whose elements keep no text of their own: the default of
/// `visitEntries`.
struct NoLeadingText {
  std::optional<std::string_view> operator()(const xml::const_Element& /*element*/) const noexcept {
    return std::nullopt;
  }
};

/// Returns the `Entries` element of the tree under `root`, or nothing.
inline std::optional<xml::const_Element> findEntries(const xml::const_Element& root) {
  return root.ElementByTagNameGet(std::string(kEntriesTag));
}

/// What the rules make of the entry element `element`: an EntryCandidate
/// but for the element itself. `leadingTextOf` is as for visitEntries.
struct EntryParts {
  EntrySkip skip;
  std::string_view id;
  std::optional<xml::const_Node> firstChild;
  std::optional<std::string_view> leadingText;
};

template <typename LeadingText = NoLeadingText>
EntryParts entryPartsOf(const xml::const_Element& element, const LeadingText& leadingTextOf = {}) {
  const std::optional<xml::const_Attr> idAttribute = element.AttributeNodeGet(kIdAttribute);
  if (!idAttribute) return {EntrySkip::MissingId, {}, std::nullopt, std::nullopt};
  EntryParts parts{EntrySkip::None, idAttribute->getValueView(), element.FirstChildGet(),
                   leadingTextOf(element)};
  if (parts.id.empty()) {
    parts.skip = EntrySkip::EmptyId;
  } else if (!parts.firstChild && !parts.leadingText) {
    parts.skip = EntrySkip::NoChild;
  }
  return parts;
}

/// Calls `visit(const EntryCandidate&)` for each entry element of `entries`,
/// in document order, skipped ones included. `leadingTextOf(element)` gives
/// the text the parse kept in an element, if any: a tree parsed with
/// `xml::File::setLeadingTextInElement` passes the File's `getLeadingText`.
/// The entry elements are the child elements of `entries`; a reader that
/// walks them itself makes each candidate with entryPartsOf.
template <typename Visitor, typename LeadingText = NoLeadingText>
void visitEntries(const xml::const_Element& entries, Visitor&& visit,
                  const LeadingText& leadingTextOf = {}) {
  const xml::const_NodeList children = entries.ChildNodesGet();
  for (std::optional<xml::const_Node> node = children.getFirstItem(); node;
       node = node->NextSiblingGet()) {
    const std::optional<xml::const_Element> element = xml::const_Element::toWrapper(*node);
    if (!element) {
      continue;
    }
    const EntryParts parts = entryPartsOf(*element, leadingTextOf);
    const EntryCandidate candidate{*element, parts.skip, parts.id, parts.firstChild,
                                   parts.leadingText};
    visit(candidate);
  }
}

}  // namespace orv::format::localization::detail

#endif  // ORV_FORMAT_LOCALIZATION_INTERNAL_ENTRYRULES_H_
