/*
 * Turns problem records into the words, JSON objects and terminal lines that commands print, and
 * adds them up into an exit status. Both output forms take the severity from severityName, while
 * the kind's word goes into the JSON alone. Paths for text pass through utf8Path and then
 * displayName. Only Totals keeps state: it grows with each report added, so its status is final
 * only after the last one.
 */
#include "common/Report.h"

#include <ostream>
#include "common/ExitStatus.h"

namespace orv::tools {

// Note shares the last return with a value outside the enum, so the result is never null.
const char* severityName(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Note:
      break;
  }
  return "note";
}

// Rules.cpp compares these words with the configuration file and the command line, so a changed
// word also makes existing settings fail as an unknown kind. Having no default lets a compiler
// warn about a kind without a case.
std::string_view kindName(ProblemKind kind) noexcept {
  switch (kind) {
    case ProblemKind::Unreadable:
      return "unreadable";
    case ProblemKind::Parse:
      return "parse";
    case ProblemKind::ReplacedBytes:
      return "replaced-bytes";
    case ProblemKind::NotWellFormed:
      return "not-well-formed";
    case ProblemKind::NoEntries:
      return "no-entries";
    case ProblemKind::SecondEntries:
      return "second-entries";
    case ProblemKind::MissingId:
      return "missing-id";
    case ProblemKind::EmptyId:
      return "empty-id";
    case ProblemKind::NoChild:
      return "no-child";
    case ProblemKind::DuplicateId:
      return "duplicate-id";
    case ProblemKind::NotText:
      return "not-text";
    case ProblemKind::MixedContent:
      return "mixed-content";
    case ProblemKind::NulReference:
      return "nul-reference";
    case ProblemKind::UnexpandedEntity:
      return "unexpanded-entity";
    case ProblemKind::InvalidUtf8:
      return "invalid-utf8";
    case ProblemKind::NotRegular:
      return "not-regular";
    case ProblemKind::BadName:
      return "bad-name";
    case ProblemKind::UnreadableFolder:
      return "unreadable-folder";
    case ProblemKind::MissingFile:
      return "missing-file";
    case ProblemKind::ExtraFile:
      return "extra-file";
    case ProblemKind::MissingEntry:
      return "missing-entry";
    case ProblemKind::ExtraEntry:
      return "extra-entry";
    case ProblemKind::Placeholder:
      return "placeholder";
    case ProblemKind::Identical:
      return "identical";
    case ProblemKind::MissingPluralForm:
      return "missing-plural-form";
    case ProblemKind::ExtraPluralForm:
      return "extra-plural-form";
    case ProblemKind::PluralCount:
      return "plural-count";
    case ProblemKind::UnknownLocale:
      return "unknown-locale";
    case ProblemKind::Outdated:
      return "outdated";
    case ProblemKind::Markup:
      return "markup";
    case ProblemKind::Untranslatable:
      return "untranslatable";
    case ProblemKind::ReferenceCut:
      return "reference-cut";
  }
  return "unknown";  // not reached: every kind is named above
}

// Notes raise neither count, so they cannot change the exit status.
void Totals::add(const FileReport& report) {
  ++files;
  entries += report.entries;
  for (const Problem& problem : report.problems) {
    if (problem.severity == Severity::Error) ++errors;
    if (problem.severity == Severity::Warning) ++warnings;
  }
}

// With no errors and 2 warnings this is kSuccess normally and kNo under strict; one error gives
// kNo either way.
int Totals::status(bool strict) const noexcept {
  return errors > 0 || (strict && warnings > 0) ? exit_status::kNo : exit_status::kSuccess;
}

// An ordered_json keeps keys as inserted, so the order of these statements is the order in the
// output.
nlohmann::ordered_json toJson(const Problem& problem) {
  nlohmann::ordered_json item;
  item["severity"] = severityName(problem.severity);
  item["kind"] = kindName(problem.kind);
  // Written even when it is 0, unlike the column.
  item["line"] = problem.line;
  if (problem.column > 0) item["column"] = problem.column;
  item["message"] = problem.message;
  if (problem.id) item["id"] = *problem.id;
  if (problem.firstLine) item["firstLine"] = problem.firstLine;
  // One non-empty list brings out both keys, so a reader who finds "missing" also finds "extra",
  // perhaps as an empty array.
  if (!problem.missing.empty() || !problem.extra.empty()) {
    item["missing"] = problem.missing;
    item["extra"] = problem.extra;
  }
  return item;
}

void writeProblemLine(std::ostream& out, const std::filesystem::path& path,
                      const Problem& problem) {
  out << displayPath(path);
  if (problem.line > 0) out << ':' << problem.line;
  // A column is shown only behind a line; alone it would read as a line number.
  if (problem.line > 0 && problem.column > 0) out << ':' << problem.column;
  out << ": " << severityName(problem.severity) << ": " << terminalSafe(problem.message) << '\n';
}

std::string utf8Path(const std::filesystem::path& path) {
  // In C++20 this string holds char8_t, which std::string does not take directly, hence the copy
  // by iterators.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string displayPath(const std::filesystem::path& path) {
  return displayName(utf8Path(path));
}

}  // namespace orv::tools
