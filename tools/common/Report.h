// Problems found in localization files, and their text and JSON forms.
//
// Every command that looks at files (`check`, `compare`, ...) reports through
// these records, so that severities, kinds, lines and the output forms are
// the same everywhere.
#ifndef ORV_TOOLS_COMMON_REPORT_H_
#define ORV_TOOLS_COMMON_REPORT_H_

#include "common/Escaping.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

/// An error fails a run, a warning fails it under --strict, a note never
/// does: it says what a run could not check.
enum class Severity { Error, Warning, Note };

/// "error", "warning" or "note".
const char* severityName(Severity severity);

/// What a problem is. Each kind has a stable word in the output
/// (kindName): scripts select on it, so a word never changes.
enum class ProblemKind {
  // Reading one file.
  Unreadable,        // unreadable
  Parse,             // parse
  ReplacedBytes,     // replaced-bytes
  NotWellFormed,     // not-well-formed
  NoEntries,         // no-entries
  SecondEntries,     // second-entries
  MissingId,         // missing-id
  EmptyId,           // empty-id
  NoChild,           // no-child
  DuplicateId,       // duplicate-id
  NotText,           // not-text
  MixedContent,      // mixed-content
  NulReference,      // nul-reference
  UnexpandedEntity,  // unexpanded-entity
  InvalidUtf8,       // invalid-utf8
  // Walking a folder.
  NotRegular,        // not-regular
  BadName,           // bad-name
  UnreadableFolder,  // unreadable-folder
  // Holding a language against the reference.
  MissingFile,        // missing-file
  ExtraFile,          // extra-file
  MissingEntry,       // missing-entry
  ExtraEntry,         // extra-entry
  Placeholder,        // placeholder
  Identical,          // identical
  MissingPluralForm,  // missing-plural-form
  ExtraPluralForm,    // extra-plural-form
  PluralCount,        // plural-count
  UnknownLocale,      // unknown-locale
  Outdated,           // outdated: translated from a reference text that has changed since
  Markup,             // markup
  Untranslatable,     // untranslatable
  ReferenceCut,       // reference-cut
};

/// The kind's word: "duplicate-id", "parse", ...
std::string_view kindName(ProblemKind kind) noexcept;

/// Every kind, in the enum's order.
inline constexpr ProblemKind kLastProblemKind = ProblemKind::ReferenceCut;

struct Problem {
  Severity severity;
  ProblemKind kind;
  long line;            // 1-based; 0 when the problem has no place
  std::string message;  // one line, for people
  std::optional<std::string> id;
  long firstLine = 0;  // for repeated Ids: the line of the entry that wins
  long column = 0;     // 1-based where known; 0 otherwise
  // For differences of placeholders: what the text lacks and what it has
  // beyond the reference, as the texts write them.
  std::vector<std::string> missing{};
  std::vector<std::string> extra{};
};

/// The findings for one localization file.
struct FileReport {
  std::string name;  // as the library is asked for it: "sub/Dialogs"
  std::filesystem::path path;
  std::size_t entries = 0;  // entries the library holds for the file
  std::vector<Problem> problems;
};

/// Counts across reports.
struct Totals {
  std::size_t files = 0;
  std::size_t entries = 0;
  std::size_t errors = 0;
  std::size_t warnings = 0;

  void add(const FileReport& report);
  /// The exit status of a command that found these: 1 when there are
  /// errors, or warnings under `strict`; else 0.
  int status(bool strict) const noexcept;
};

/// One problem as a JSON object: severity, kind, line, column where known,
/// message, then id, firstLine, missing and extra where present.
nlohmann::ordered_json toJson(const Problem& problem);

/// One problem as a gcc-style line: "PATH:LINE:COLUMN: severity: message\n",
/// the column left out when it is not known, the line too when the problem
/// has no place; the path as displayPath shows it, the message terminalSafe.
void writeProblemLine(std::ostream& out, const std::filesystem::path& path, const Problem& problem);

/// The path as UTF-8 bytes, for JSON and messages.
std::string utf8Path(const std::filesystem::path& path);

/// A file or folder path for text output, escaped as Ids are (see
/// displayName).
std::string displayPath(const std::filesystem::path& path);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_REPORT_H_
