// Problems found in localization files, and their text and JSON forms.
//
// Every command that looks at files (`check`, `compare`, ...) reports through
// these records, so that severities, kinds, lines and the output forms are
// the same everywhere.
#ifndef ORV_TOOLS_COMMON_REPORT_H_
#define ORV_TOOLS_COMMON_REPORT_H_

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

enum class Severity { Error, Warning };

/// "error" or "warning".
const char* severityName(Severity severity);

struct Problem {
  Severity severity;
  std::string kind;     // a stable word: "duplicate-id", "parse", ...
  long line;            // 1-based; 0 when the problem has no place
  std::string message;  // one line, for people
  std::optional<std::string> id;
  long firstLine = 0;  // for repeated Ids: the line of the entry that wins
  long column = 0;     // 1-based where known; 0 otherwise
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
/// message, then id and firstLine where present.
nlohmann::ordered_json toJson(const Problem& problem);

/// One problem as a gcc-style line: "PATH:LINE:COLUMN: severity: message\n",
/// the column left out when it is not known, the line too when the problem
/// has no place; the path as displayPath shows it, the message terminalSafe.
void writeProblemLine(std::ostream& out, const std::filesystem::path& path, const Problem& problem);

/// The path as UTF-8 bytes, for JSON and messages.
std::string utf8Path(const std::filesystem::path& path);

/// Escapes tab, line ends, backslash and other control bytes as \t, \n, \r,
/// \\ and \xHH, so that a text fits on one line or one TSV field.
std::string escapeField(std::string_view text);

/// `bytes` with each byte that is not part of well-formed UTF-8 shown as
/// \xHH, so that a name or an Id can be shown in text and JSON.
std::string escapeInvalidUtf8(std::string_view bytes);

/// A file or folder name for text output, escaped as Ids are: control
/// bytes, line ends and backslash as in escapeField, bytes that are not
/// UTF-8 as \xHH.
std::string displayName(std::string_view bytes);
std::string displayPath(const std::filesystem::path& path);

/// `text` made safe for one line of text output: control characters (C0,
/// DEL and C1, also line ends) and bytes that are not UTF-8 shown as \xHH,
/// everything else as it is (backslashes too: the text may hold escapes).
std::string terminalSafe(std::string_view text);

/// `id` escaped and in double quotes, for messages.
std::string quotedId(std::string_view id);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_REPORT_H_
