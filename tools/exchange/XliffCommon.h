// What the two XLIFF formats share: telling them apart by their root
// element, parsing with positions, reading a text with its inline markup
// checked, and naming a place in messages.
#ifndef ORV_TOOLS_EXCHANGE_XLIFFCOMMON_H_
#define ORV_TOOLS_EXCHANGE_XLIFFCOMMON_H_

#include "common/LineIndex.h"
#include "exchange/Exchange.h"

#include <pugixml.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools::xliff {

/// The `xmlns` and `version` of the root `xliff` start tag near the start
/// of `bytes` (UTF-8 or UTF-16), or nothing when the document does not
/// start with an `xliff` root element.
struct RootTag {
  std::string ns;
  std::string version;
};
std::optional<RootTag> rootTag(std::string_view bytes);
/// Whether `bytes` start an XLIFF document of namespace `ns`, or of
/// `version` without a namespace.
bool startsXliff(std::string_view bytes, std::string_view ns, std::string_view version);

/// `bytes` of an XML document as UTF-8, decoded from the encoding a
/// byte-order mark or the first bytes tell (UTF-16, UTF-32), else from the
/// one the XML declaration names; the declaration is left as it is. Throws
/// ExchangeError "PATH:LINE: ..." for an encoding that is not known or bytes
/// not valid in it.
std::string decodedToUtf8(const std::string& path, std::string_view bytes);

/// A parsed XLIFF document with what messages need to name places.
class Document {
 public:
  /// Parses `bytes` in the encoding they declare; throws ExchangeError
  /// "PATH:LINE:COLUMN: ..." when they are not well-formed XML as a
  /// conforming parser reads them (nothing loaded, no entity expanded, no
  /// internal subset).
  Document(const std::filesystem::path& path, std::string_view bytes);
  const pugi::xml_document& xml() const { return document_; }
  /// "PATH:LINE: " for `node`.
  std::string where(const pugi::xml_node& node) const;
  [[noreturn]] void fail(const pugi::xml_node& node, const std::string& message) const;
  /// The root element; fails unless it is <xliff>.
  pugi::xml_node root() const;
  /// The localization file a <file> element names in `original`; fails
  /// when it names none.
  std::string fileNamed(const pugi::xml_node& file) const;
  long line(const pugi::xml_node& node) const;

 private:
  std::string path_;
  std::string text_;  // the document decoded to UTF-8
  LineIndex lines_;   // over text_
  pugi::xml_document document_;
};

/// The text of `element`: its character data and CDATA in order, comments
/// and processing instructions passed over. A child element is offered to
/// `inline_` (which appends what it stands for and returns true), and is
/// an error when it returns false or is not set.
std::string textOf(const Document& document, const pugi::xml_node& element, std::string_view id,
                   const std::function<bool(const pugi::xml_node&, std::string&)>& inline_ = {});

/// Fails when `element` (a <source> or <target>) has a sibling of its own
/// name: a reader that took the first would drop the second unseen.
void requireOne(const Document& document, const pugi::xml_node& element, std::string_view id);

/// Appends `text` as character data or throws ExchangeError naming the
/// unit's file, line and Id, and `what` the text is ("the translation"),
/// when XML 1.0 cannot carry it.
void appendText(std::string& out, const TranslationUnit& unit, std::string_view text,
                std::string_view what = "the text");
/// About the bytes XLIFF takes for units [begin, end), somewhat more rather
/// than less: room to reserve, so that a chunk of them is not copied again
/// each time it doubles.
std::size_t expectedSize(const std::vector<TranslationUnit>& units, std::size_t begin,
                         std::size_t end);

/// Appends `value` in decimal, as std::to_string writes it.
void appendNumber(std::string& out, long value);

/// The name of a unit's localization file in the exchange file
/// (`originalOf`) as character data, appended as `appendText` appends it
/// and throwing as it throws. Escaped once for a run of units of one file.
class OriginalText {
 public:
  void append(std::string& out, const TranslationUnit& unit);

 private:
  const std::string* file_ = nullptr;  // whose original `escaped_` holds
  std::string escaped_;
  bool carried_ = false;  // whether XML can carry the original at all
};

/// Appends ` name="value"` or throws as `appendText` does.
void appendAttribute(std::string& out, std::string_view name, std::string_view value,
                     const TranslationUnit* unit = nullptr);

}  // namespace orv::tools::xliff

#endif  // ORV_TOOLS_EXCHANGE_XLIFFCOMMON_H_
