// What a translator should know about an entry beyond its text: the notes
// its developers wrote beside it, and whether the text the library answers
// is the whole of what the entry holds.
//
// Developer notes are the XML comment right before an entry (nothing but
// blanks between them) and the attributes `noteAttributes()` names, in that
// order. A text is a fragment when the entry holds more than the node the
// library answers (text after markup, a second CDATA section) or a first
// node that is not text, and empty when the library answers "".
#ifndef ORV_TOOLS_EXCHANGE_ENTRYCONTEXT_H_
#define ORV_TOOLS_EXCHANGE_ENTRYCONTEXT_H_

#include <array>
#include <map>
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
};

/// The context of each entry the library takes from `bytes` (the first of
/// an Id), by Id; nothing when the bytes do not parse. An entry without
/// notes whose text is whole has no context here.
std::map<std::string, EntryContext, std::less<>> entryContexts(const std::string& name,
                                                               const std::string& bytes);

}  // namespace orv::tools

#endif  // ORV_TOOLS_EXCHANGE_ENTRYCONTEXT_H_
