// Translation exchange files: the units a language is handed out and taken
// back in, and the formats that carry them (XLIFF 1.2, XLIFF 2.0, PO).
//
// Every format is one `Format`: units in, bytes out, and bytes in, units
// out. A format never changes a text: what it cannot carry exactly is an
// ExchangeError naming the file, line and Id, and what it reads is exactly
// what the exchange file holds. A further format joins by adding one unit
// and one line to `allFormats`.
#ifndef ORV_TOOLS_EXCHANGE_H_
#define ORV_TOOLS_EXCHANGE_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::tools {

/// One entry of the reference, with the language's text.
struct TranslationUnit {
  std::string file;    // the localization file, as the library is asked for it: "sub/Dialogs"
  std::string id;      // the entry's Id
  std::string source;  // the reference's text
  std::optional<std::string> target;  // the language's text; nothing when it lacks one
  long line = 0;       // export: the reference's line; import: the unit's line in the exchange file
  bool fuzzy = false;  // import: the translator marked the translation as not final
};

/// What one exchange file (or one set of them) holds.
struct Catalog {
  std::string sourceLanguage;  // the reference language
  std::string targetLanguage;
  std::vector<TranslationUnit> units;  // grouped by file, in the reference's order
};

/// Input that cannot be read, or a text a format cannot carry. `what()`
/// names the place: "FILE:LINE:COLUMN: message" where known.
class ExchangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One written exchange file: its name relative to the output (empty for
/// the single file of a format that writes one) and its bytes.
struct ExchangeDocument {
  std::string name;
  std::string bytes;
};

class Format {
 public:
  virtual ~Format();
  /// The name on the command line: "xliff", "xliff2", "po".
  virtual std::string_view name() const = 0;
  /// Whether a format writes one file per localization file.
  virtual bool writesFilePerLocalizationFile() const = 0;
  /// Whether `bytes` are in this format, told by their content alone.
  virtual bool recognises(std::string_view bytes) const = 0;
  /// Writes the catalog; throws ExchangeError for a text it cannot carry.
  virtual std::vector<ExchangeDocument> write(const Catalog& catalog) const = 0;
  /// Reads the exchange file at `path`, whose bytes are `bytes`; throws
  /// ExchangeError with the position for input that is broken.
  virtual Catalog read(const std::filesystem::path& path, std::string_view bytes) const = 0;
};

const Format& xliff12Format();
const Format& xliff20Format();
const Format& poFormat();

/// Every format, in the order detection tries them.
std::vector<const Format*> allFormats();
/// The format called `name`, or null.
const Format* formatNamed(std::string_view name);
/// The format `bytes` are in, or null when none recognises them.
const Format* formatOf(std::string_view bytes);

/// Whether two language tags name the same language: case and '-' / '_'
/// do not matter ("pt_BR" is "pt-BR").
bool sameLanguage(std::string_view a, std::string_view b);

// Helpers the XML formats share.
namespace xmltext {

/// Whether the code point may appear in an XML 1.0 document at all.
bool isXmlChar(char32_t c);
/// Decodes UTF-8 `text` (which must be valid) into code points.
std::u32string decode(std::string_view text);
/// Appends `c` as UTF-8.
void appendUtf8(std::string& out, char32_t c);

/// Appends `text` (valid UTF-8) to `out` escaped as character data, or as
/// an attribute value when `attribute`, up to the first character XML 1.0
/// cannot carry; returns that character's offset and its length in `length`,
/// or npos when the whole text was appended.
std::size_t appendEscaped(std::string& out, std::string_view text, bool attribute,
                          std::size_t* length = nullptr);
/// The code point of the UTF-8 sequence at `text[position]` of `length` bytes.
char32_t codePointAt(std::string_view text, std::size_t position, std::size_t length);

/// `text` as XML character data: &, <, > escaped and CR as &#13; so that a
/// reader gives back the same text. Returns nothing when the text holds a
/// character XML 1.0 cannot carry (`bad` is set to it).
std::optional<std::string> escapeText(std::string_view text, char32_t* bad = nullptr);
/// `text` as an attribute value in double quotes (tab and line ends as
/// references, so that attribute normalisation keeps them).
std::optional<std::string> escapeAttribute(std::string_view text, char32_t* bad = nullptr);
/// `text` made into a valid NMTOKEN: bytes other than ASCII letters, digits,
/// '.', '-' and '_' become "_xHH_". Several texts may give one token; users
/// keep the real text beside it.
std::string nmtoken(std::string_view text);
/// "U+0001" for messages.
std::string codePointName(char32_t c);

/// Maps byte offsets of a document to 1-based lines and columns.
class LineIndex {
 public:
  explicit LineIndex(std::string_view bytes);
  long line(std::ptrdiff_t offset) const;
  long column(std::ptrdiff_t offset) const;

 private:
  std::vector<std::size_t> starts_;
};

}  // namespace xmltext
}  // namespace orv::tools

#endif  // ORV_TOOLS_EXCHANGE_H_
