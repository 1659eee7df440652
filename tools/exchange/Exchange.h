// Translation exchange files: the units a language is handed out and taken
// back in, and the formats that carry them (XLIFF 1.2, XLIFF 2.0, PO).
//
// Every format is one `Format`: units in, bytes out, and bytes in, units
// out. A format never changes a text: what it cannot carry exactly is an
// ExchangeError naming the file, line and Id, and what it reads is exactly
// what the exchange file holds. A further format joins by adding one unit
// and one line to `allFormats`.
#ifndef ORV_TOOLS_EXCHANGE_EXCHANGE_H_
#define ORV_TOOLS_EXCHANGE_EXCHANGE_H_

#include "common/LocalizationFiles.h"
#include "common/ToolError.h"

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
  // import: the translation's review state as the file names it
  // (exchange/ReviewStates.h), and XLIFF 2.0's subState where it has one.
  std::string state = "translated";
  std::string subState{};
  // export: the reference text the translation was made from, where that
  // has changed since (the translation needs review).
  std::optional<std::string> previousSource{};
  // export: what the developers wrote for translators beside the entry.
  std::vector<std::string> notes{};
};

/// What one exchange file (or one set of them) holds.
struct Catalog {
  std::string sourceLanguage;  // the reference language
  std::string targetLanguage;
  std::vector<TranslationUnit> units;  // grouped by file, in the reference's order
};

/// Input that cannot be read, or a text a format cannot carry. `what()`
/// names the place: "FILE:LINE:COLUMN: message" where known.
class ExchangeError : public ToolError {
 public:
  using ToolError::ToolError;
};

/// One written exchange file: its name relative to the output (empty for
/// the single file of a format that writes one) and its bytes, held as the
/// pieces they were formatted in (a large document on several threads), so
/// that they go out one after the other without being copied into one.
struct ExchangeDocument {
  ExchangeDocument(std::string name, std::string bytes);
  ExchangeDocument(std::string name, std::vector<std::string> pieces);

  /// The bytes in one string, for a reader that needs them whole.
  std::string bytes() const;
  std::size_t size() const;

  std::string name;
  std::vector<std::string> pieces;  // the bytes are these in order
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
/// PO with every message written by libgettextpo: the bytes poFormat()
/// writes, more slowly (tests hold the two together).
const Format& poFormatOfLibgettextpo();

/// Every format, in the order detection tries them.
std::vector<const Format*> allFormats();
/// The format called `name`, or null.
const Format* formatNamed(std::string_view name);
/// The format `bytes` are in, or null when none recognises them.
const Format* formatOf(std::string_view bytes);

/// The name a localization file gets in an exchange file ("sub/Dialogs" is
/// "sub/Dialogs.localize", as XLIFF's `original` and PO's references name
/// it), and back.
std::string originalOf(std::string_view file);
std::string fileOfOriginal(std::string_view original);

/// The note an outdated unit carries: "The reference text changed; the
/// translation was made from: ...".
std::string previousSourceNote(std::string_view previousSource);

}  // namespace orv::tools

#endif  // ORV_TOOLS_EXCHANGE_EXCHANGE_H_
