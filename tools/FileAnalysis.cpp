/*
 * Reads one localization file, parses it and turns what it finds into a report of problems plus a
 * list of the entries that count. The bytes are read once, and both the line index and the parser
 * work on that copy, so the parser's byte offsets can be turned into line numbers. An unreadable
 * file, a parse failure or an absent Entries element ends the analysis early with a single error.
 * After that, problems belong to single entries and the visit goes on.
 */
#include "FileAnalysis.h"

#include "LocalizationFiles.h"

#include "orv/format/localization/internal/EntryRules.h"
#include "orv/utilities/internal/BytewiseLess.h"
#include "orv/xml/File.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

namespace orv::tools {
namespace {

using format::localization::detail::EntryCandidate;
using format::localization::detail::EntrySkip;

// Maps byte offsets of a file to 1-based line and column numbers.
class LineIndex {
 public:
  // Records where each line starts. LF, CR LF and a lone CR each end one line; in CR LF only the
  // LF counts. For the bytes a, CR, LF, b, CR, c the starts are 0, 3 and 5.
  explicit LineIndex(std::string_view bytes) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
        starts_.push_back(i + 1);
      }
    }
  }
  // The number of starts at or before the offset is the line: with starts 0, 3 and 5, offset 4
  // gives 2. A negative offset means no position and gives 0.
  long line(std::ptrdiff_t offset) const {
    if (offset < 0) return 0;
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), static_cast<std::size_t>(offset));
    return static_cast<long>(after - starts_.begin());
  }
  // Counts bytes, not characters: offset 4 on a line starting at 3 is column 2.
  long column(std::ptrdiff_t offset) const {
    if (offset < 0) return 0;
    return static_cast<long>(static_cast<std::size_t>(offset) - starts_[static_cast<std::size_t>(line(offset) - 1)]) + 1;
  }

 private:
  // Ascending and beginning with 0, so line() is at least 1 for a real offset and column() can
  // index with line - 1.
  std::vector<std::size_t> starts_;
};

// Handed to the parser to catch its error report. The text is copied, and offset stays -1 until a
// report arrives.
struct ParseError : xml::ExceptionInterface {
  void parseErrorReport(std::string_view, std::string_view text, std::ptrdiff_t at) override {
    description = text;
    offset = at;
  }
  std::string description;
  std::ptrdiff_t offset = -1;
};

}  // namespace

AnalysedFile analyseFile(std::string name, std::filesystem::path path) {
  AnalysedFile result;
  FileReport& report = result.report;
  report.name = std::move(name);
  report.path = std::move(path);
  const std::optional<std::string> bytes = readRegularFile(report.path);
  if (!bytes) {
    report.problems.push_back({Severity::Error, "unreadable", 0,
                               "no regular file can be read here; the library answers as for an empty file",
                               std::nullopt});
    return result;
  }
  // Set before parsing: readable says the bytes were had, not that they parse.
  result.readable = true;
  const LineIndex lines(*bytes);
  ParseError parseError;
  xml::File file(&parseError);
  std::istringstream stream(*bytes);
  const std::optional<xml::Element> root = file.parse(stream, report.path.string(), nullptr);
  if (!root) {
    std::string message = "does not parse: " +
                          (parseError.description.empty() ? std::string("no element") : parseError.description);
    if (parseError.offset >= 0) {
      message += " (column " + std::to_string(lines.column(parseError.offset)) + ")";
    }
    report.problems.push_back({Severity::Error, "parse", lines.line(parseError.offset), message, std::nullopt});
    return result;
  }
  const std::optional<xml::const_Element> entries = format::localization::detail::findEntries(*root);
  if (!entries) {
    report.problems.push_back({Severity::Error, "no-entries", lines.line(root->getSourceOffset()),
                               "has no Entries element; the library finds no entries in it", std::nullopt});
    return result;
  }
  std::map<std::string, long, utilities::detail::BytewiseLess> firstLines;
  format::localization::detail::visitEntries(*entries, [&](const EntryCandidate& entry) {
    const long line = lines.line(entry.element.getSourceOffset());
    const std::string tag = entry.element.getTagName();
    // Skipped entries return before their Id is recorded, so a later entry with that Id is no
    // duplicate.
    switch (entry.skip) {
      case EntrySkip::MissingId:
        report.problems.push_back({Severity::Warning, "missing-id", line,
                                   "<" + tag + "> has no Id attribute and is skipped", std::nullopt});
        return;
      case EntrySkip::EmptyId:
        report.problems.push_back({Severity::Warning, "empty-id", line,
                                   "<" + tag + "> has an empty Id and is skipped", std::string(entry.id)});
        return;
      case EntrySkip::NoChild:
        report.problems.push_back({Severity::Warning, "no-child", line,
                                   "Id " + quotedId(entry.id) + " has no content and is skipped", std::string(entry.id)});
        return;
      case EntrySkip::None:
        break;
    }
    const auto [first, inserted] = firstLines.try_emplace(std::string(entry.id), line);
    if (!inserted) {
      Problem problem{Severity::Error, "duplicate-id", line,
                      "Id " + quotedId(entry.id) + " repeats the entry at line " + std::to_string(first->second) +
                          ", which wins",
                      std::string(entry.id), first->second};
      report.problems.push_back(std::move(problem));
      return;
    }
    const std::string text = entry.firstChild->getNodeValue();
    const xml::NodeType kind = entry.firstChild->getNodeType();
    // Only a warning: the entry is still added below with the text its first child yields.
    if (kind != xml::NodeType::Text && kind != xml::NodeType::CData) {
      const char* what = kind == xml::NodeType::Element ? "an element" : kind == xml::NodeType::Comment ? "a comment" : "not text";
      report.problems.push_back({Severity::Warning, "not-text", line,
                                 "Id " + quotedId(entry.id) + " starts with " + what + "; its text is \"" +
                                     escapeField(text) + "\"",
                                 std::string(entry.id)});
    }
    result.entries.push_back({std::string(entry.id), text, line});
  });
  report.entries = result.entries.size();
  return result;
}

}  // namespace orv::tools
