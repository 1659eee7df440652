// What a translator should know about an entry beyond its text: the notes
// its developers wrote beside it, and whether the text the library answers
// is the whole of what the entry holds.
//
// Developer notes are the XML comment right before an entry (nothing but
// blanks between them) and the attributes `kNoteAttributes` names, in that
// order. A text is a fragment when the entry holds more than the node the
// library answers (text after markup, a second CDATA section) or a first
// node that is not text, and empty when the library answers "".
//
// The file's analysis finds them in its one walk over the entries (see
// Analysis::Contexts), so the file is never parsed a second time for them.
#ifndef ORV_TOOLS_COMMON_ENTRYCONTEXT_H_
#define ORV_TOOLS_COMMON_ENTRYCONTEXT_H_

#include "orv/xml/Node.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

/// The attributes of an entry that hold a note for translators.
constexpr std::array<std::string_view, 4> kNoteAttributes = {"comment", "description",
                                                             "instruction", "note"};

struct EntryContext {
  std::vector<std::string> notes;
  /// Why the text the library answers is not the entry's whole content, or
  /// empty when it is: "the library answers only its first node, ...".
  std::string partial;

  /// Whether there is nothing to tell: no note, and the text is whole.
  bool empty() const noexcept { return notes.empty() && partial.empty(); }
};

/// The context of the entry `element`, whose first child `first` the
/// library answers as `text`. `since` is the first child of the Entries
/// element after the element before `element`, or the Entries element's
/// first child when `element` is its first element: the comment right
/// before `element` can only be among the nodes from there to it, which
/// are never elements.
EntryContext entryContext(const xml::const_Element& element, const xml::const_Node& first,
                          std::string_view text, std::optional<xml::const_Node> since);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_ENTRYCONTEXT_H_
