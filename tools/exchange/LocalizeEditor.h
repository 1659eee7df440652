// Changes texts of a localization file in place, and adds entries, so that
// every other byte stays as it was: comments, attributes, order,
// indentation, line ends, and the entries not changed.
//
// The file is read by the library's own rules (the entry rules, the first
// occurrence of an Id wins). A changed text replaces exactly the bytes of
// the node the library reads (the entry's first child), written as the old
// text was where they share characters (exchange/TextBytes.h). An entry
// whose content is more than that node (text after markup, a second CDATA
// section, an element first) has its content replaced as a whole, so that
// no remnant of the old text stays beside the new one. A new entry
// goes after the last entry of `Entries`, with the indentation and line
// ends the file uses. `result` reads the edited bytes back by the same
// rules and checks that they give exactly the expected table before it
// returns them.
//
// Only files in UTF-8 are edited: in a file in another encoding (UTF-16,
// ISO-8859-1, ...) the parsed offsets are not the file's, and inserted
// bytes would have to be re-encoded, so an edit there is refused with an
// EditError; reading such a file is fine.
#ifndef ORV_TOOLS_EXCHANGE_LOCALIZEEDITOR_H_
#define ORV_TOOLS_EXCHANGE_LOCALIZEEDITOR_H_

#include "common/ToolError.h"

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::tools {

class EditError : public ToolError {
 public:
  using ToolError::ToolError;
};

class LocalizeEditor {
 public:
  /// Reads `bytes`, the file named `name` in messages. Throws EditError
  /// when they do not parse or hold no `Entries`.
  LocalizeEditor(std::string name, std::string bytes);

  /// A new file laid out like the reference `referenceBytes`: its XML
  /// declaration, root and `Entries` elements, indentation and line ends,
  /// and no entry. A neutral prolog: none of the reference's comments
  /// (they are written in and about the reference's language).
  static LocalizeEditor emptyLike(std::string name, const std::string& referenceBytes);

  /// The text the library reads for `id`, or nothing.
  std::optional<std::string> text(std::string_view id) const;

  /// The tag name of the entry element for `id`, or nothing.
  std::optional<std::string> tagOf(std::string_view id) const;

  /// Makes the library read `text` for `id`: changes the entry, or adds one
  /// as `<tag Id="id">text</tag>`. Throws EditError for a text no XML file
  /// can hold (a NUL character, bytes that are not UTF-8).
  void set(const std::string& id, const std::string& text, const std::string& tag);

  /// The bytes [start, end) of each entry's content (between its start and
  /// end tags), in document order: what an edit of texts may change.
  std::vector<std::pair<std::size_t, std::size_t>> contentRanges() const;

  /// As `set`, but a new entry is made like its model, and a plural form
  /// goes where its message is:
  /// - a form of a message the file has ("Files#few" where "Files#one" is)
  ///   goes right after the message's last form, as an element like it:
  ///   the same tag and attributes, with the Id and the category changed
  ///   (quantity="one" becomes quantity="few");
  /// - else the entry copies the start tag of `reference`'s entry for the
  ///   Id (its element name and every attribute), or for a plural form the
  ///   reference's "other" with the category changed, and goes after the
  ///   last entry.
  void setLike(const std::string& id, const std::string& text, const LocalizeEditor& reference);

  std::size_t changed() const { return changed_.size(); }
  std::size_t added() const { return added_.size(); }

  /// The edited file. Throws EditError when the file cannot be edited (not
  /// UTF-8) or would not read back as expected.
  std::string result() const;

 private:
  struct Entry {
    std::size_t order;
    std::string text;
    std::size_t elementStart;  // the '<' of the entry element
    bool firstChildIsText;     // text or CDATA: replaced; else the new text goes before
    bool firstChildIsCData;
    std::string tag;
    bool onlyChild = true;  // nothing follows the first child: no remnant a new text could leave
  };
  struct Addition {
    std::string id;
    std::string text;
    std::string tag;
    std::string startTag;              // as written; empty: <tag Id="id">
    std::optional<std::size_t> after;  // the '<' of the element it follows; else at the end
  };

  // Bytes [start, end) replaced by `bytes`.
  struct Splice {
    std::size_t start;
    std::size_t end;
    std::string bytes;
  };
  // The splice that makes the library read `text` for the entry `id`.
  Splice replacement(const std::string& id, const std::string& text) const;
  // The start tag of `id`'s element as its model, with the Id and the plural
  // category changed to those of `newId`; empty when it cannot be copied.
  std::string startTagLike(std::string_view id, const std::string& newId) const;
  // Where `id`, a plural form, goes: after the last element of its message
  // (the '<' of that element), and that element's Id.
  std::optional<std::pair<std::size_t, std::string>> lastFormOf(std::string_view id) const;
  std::string elementText(const Addition& addition) const;
  void addAfterForms(std::vector<Splice>& splices) const;
  void requireReadsBack(const std::string& out) const;

  std::string name_;
  std::string bytes_;
  std::string notEditable_;  // why edits are refused; empty when they are not
  std::map<std::string, Entry, std::less<>> entries_;
  std::map<std::string, std::string, std::less<>> lastForms_;  // a plural message's last form
  std::size_t entriesStart_ = 0;                 // the '<' of the Entries element
  std::optional<std::size_t> lastElementStart_;  // the last element child of Entries
  std::string indentHint_;  // the entries' indentation when Entries has none yet
  std::map<std::string, std::string, std::less<>> changed_;
  std::vector<Addition> added_;  // in the order they were set
  std::map<std::string, std::size_t, std::less<>> addedIndex_;
};

/// `text` as the content of an entry element, so that the library reads
/// exactly `text`: &, <, > escaped, CR as &#13;, characters XML 1.0 has no
/// place for as character references, and the empty text as an empty CDATA
/// section (an entry without content is skipped). Throws EditError for a
/// NUL character or bytes that are not UTF-8.
std::string entryContent(std::string_view text);

}  // namespace orv::tools

#endif  // ORV_TOOLS_EXCHANGE_LOCALIZEEDITOR_H_
