/*
 * Renders a finished comparison as plain text, as a JSON document, or as an HTML page with that
 * same JSON embedded in it. The comparison is only read, and its totals are printed as they stand,
 * so filtering and counting must be over before. For text and JSON, each language is rendered into
 * a string of its own on the threads, and the strings are joined in the order of the languages,
 * which keeps the output the same for any number of jobs. The JSON layout is steered by member
 * names, so the functions that build the values and the one that lays them out belong together.
 */
#include "compare/CompareReport.h"

#include "common/Parallel.h"
#include "compare/StatusPage.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::tools {
namespace {

using nlohmann::ordered_json;

// These words appear both as a file's "status" in the JSON and in the brackets after its name in
// the text table.
const char* presenceName(FilePresence presence) {
  switch (presence) {
    case FilePresence::Both:
      return "compared";
    case FilePresence::OnlyReference:
      return "missing";
    case FilePresence::OnlyLanguage:
      return "extra";
  }
  // Reached only by a value that is none of the enumerators.
  return "compared";
}

// Completeness to one decimal, halves rounded up, as the page's script
// rounds it too.
double rounded(double completeness) {
  // Two of three entries give 66.67, hence 66.7. A figure of 99.96 becomes 100.0, so a rounded 100
  // does not prove that nothing is missing.
  return std::round(completeness * 10) / 10;
}

// Rounded before printing because printf alone may treat a half differently: 12.25 would commonly
// print as 12.2, while rounded() makes it 12.3, the figure the JSON has.
std::string percent(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", rounded(value));
  return text;
}

// A file on both sides keeps its bare name; one that only the reference has reads "sub/Help
// (missing)".
std::string fileLabel(const FileComparison& file) {
  if (file.presence == FilePresence::Both) return file.name;
  return file.name + " (" + presenceName(file.presence) + ")";
}

// Every value is written by nlohmann/json (invalid UTF-8 as U+FFFD); the
// layout is compare's own: one member a line, indented by two, but each
// problem and the plural forms on one line in nlohmann's compact form, and
// each summary on one line as "key": value pairs, so that a long list of
// problems reads one problem a line.
std::string compact(const ordered_json& value) {
  // An indent of -1 keeps the value on one line, and the false leaves non-ASCII text unescaped.
  // The library's default error handler would throw on invalid UTF-8 instead of replacing it.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void appendIndent(std::string& out, std::size_t depth) {
  out.append(2 * depth, ' ');
}

// Gives {"errors": 1, "warnings": 0}, with spaces that the compact form does not have. Keys go
// through compact() too, which quotes and escapes them.
void appendSpaced(std::string& out, const ordered_json& object) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : object.items()) {
    out += first ? "" : ", ";
    out += compact(key) + ": " + compact(value);
    first = false;
  }
  out += '}';
}

// `value` at `depth`, the member `key` of its parent (empty in an array);
// `problem` when it is an item of a "problems" list.
void appendLayout(std::string& out, const ordered_json& value, std::size_t depth,
                  std::string_view key = {}, bool problem = false) {
  // Empty arrays and objects count as one line so that they come out as [] or {} and not as
  // brackets around a blank line.
  const bool oneLine = problem || key == "pluralForms" || value.empty() || value.is_primitive();
  // Tested before the one-line case, because a summary has its own spaced form. The opening
  // bracket of a value is not indented here in any branch: the caller has already written what
  // stands before it.
  if (key == "summary") {
    appendSpaced(out, value);
  } else if (oneLine) {
    out += compact(value);
  } else if (value.is_object()) {
    out += "{\n";
    bool first = true;
    for (const auto& [name, member] : value.items()) {
      // The separator goes before each member but the first, so no comma trails after the last.
      out += first ? "" : ",\n";
      appendIndent(out, depth + 1);
      out += compact(name) + ": ";
      // The member's name travels down as the key, and that is how the nested call recognises
      // "summary", "pluralForms" and "problems".
      appendLayout(out, member, depth + 1, name);
      first = false;
    }
    out += '\n';
    appendIndent(out, depth);
    out += '}';
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < value.size(); ++i) {
      out += i == 0 ? "" : ",\n";
      appendIndent(out, depth + 1);
      // Items have no key of their own. Whether they are problems, and so take one line each, is
      // decided by the key of the array around them.
      appendLayout(out, value[i], depth + 1, {}, key == "problems");
    }
    out += '\n';
    appendIndent(out, depth);
    out += ']';
  }
}

// An ordered_json keeps the order of insertion, so the order here is the order in the report.
// Completeness is rounded as in the text table.
ordered_json countsJson(const CompareCounts& counts) {
  return {{"reference", counts.reference},
          {"needed", counts.needed},
          {"translated", counts.translated},
          {"missing", counts.missing},
          {"extra", counts.extra},
          {"faulty", counts.faulty},
          {"outdated", counts.outdated},
          {"unknown", counts.unknown},
          {"completeness", rounded(counts.completeness())},
          {"errors", counts.errors},
          {"warnings", counts.warnings}};
}

ordered_json problemsJson(const std::vector<ComparedProblem>& problems) {
  // Made an array explicitly: a default value is null, and a list without problems would be
  // written as null instead of [].
  ordered_json list = ordered_json::array();
  for (const ComparedProblem& problem : problems) {
    ordered_json item = toJson(problem.problem);
    item["path"] = utf8Path(problem.path);
    list.push_back(std::move(item));
  }
  return list;
}

ordered_json languageJson(const LanguageComparison& language) {
  ordered_json files = ordered_json::array();
  for (const FileComparison& file : language.files) {
    files.push_back({{"name", file.name},
                     {"status", presenceName(file.presence)},
                     {"path", utf8Path(file.path)},
                     {"referencePath", utf8Path(file.referencePath)},
                     {"summary", countsJson(file.counts)},
                     {"problems", problemsJson(file.problems)}});
  }
  // The names "summary", "problems" and "pluralForms" also select the layout in appendLayout;
  // renaming one here changes how it is laid out.
  return {{"language", language.language},
          {"path", utf8Path(language.directory)},
          {"locale", language.locale},
          {"knownLocale", language.knownLocale},
          {"pluralForms", language.pluralForms},
          {"summary", countsJson(language.counts)},
          {"problems", problemsJson(language.problems)},
          {"files", std::move(files)}};
}

// The columns a terminal gives `text`: wide and full-width characters two,
// combining marks none, anything else (a byte that is not UTF-8 too) one.
std::size_t columns(std::string_view text) {
  // An "e" followed by a combining acute accent counts one column, two Chinese characters count
  // four.
  std::size_t count = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // The macro moves `i` past what it has read, which is why the loop has no step of its own. A
    // negative `c` marks an ill-formed sequence.
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) {
      ++count;
      continue;
    }
    const auto category = static_cast<UCharCategory>(u_charType(c));
    // Format characters, such as the zero width joiner, take no column either.
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
        category == U_FORMAT_CHAR) {
      continue;
    }
    const auto width =
        static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    count += width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
  }
  return count;
}

// Pads by columns and not by bytes, which would misalign non-ASCII names. Text wider than `width`
// is written whole, without padding.
void pad(std::ostream& out, std::string_view text, std::size_t width) {
  out << text;
  for (std::size_t i = columns(text); i < width; ++i) out << ' ';
}

// "; 1 outdated, 3 with no record" where the languages keep records of
// what their translations came from (none is said where none does).
void writeRecordFigures(const Comparison& comparison, std::ostream& out) {
  CompareCounts all;
  for (const LanguageComparison& language : comparison.languages) all.add(language.counts);
  // When all translated entries are unknown, no language keeps records and the figures would tell
  // nothing. With 5 translated, 3 unknown and none outdated, the line does get "; 0 outdated, 3
  // with no record".
  if (all.outdated == 0 && all.unknown >= all.translated) return;
  out << "; " << all.outdated << " outdated, " << all.unknown << " with no record";
}

void writeRow(std::ostream& out, std::string_view language, std::string_view file,
              std::size_t languageWidth, std::size_t fileWidth, const CompareCounts& counts) {
  char figures[128];
  // The field widths match the heading in writeCompareText and have to change together with it.
  // The buffer has room for five counts of twenty digits and the percentage.
  std::snprintf(figures, sizeof figures, " %8zu %10zu %8zu %6zu %6zu %9s", counts.needed,
                counts.translated, counts.missing, counts.extra, counts.faulty,
                percent(counts.completeness()).c_str());
  pad(out, language, languageWidth);
  out << ' ';
  pad(out, file, fileWidth);
  out << figures << '\n';
}

// Goes over the text once, character by character, so the '&' of an entity it has just written is
// not escaped again. Quotes are replaced too, which lets the result stand in an attribute value.
std::string escapeHtml(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// JSON that may stand inside a <script> element: no "</script>", no "<!--".
std::string scriptSafeJson(const std::string& text) {
  // A JSON parser turns these escapes back into the same characters, so the script reads the data
  // unchanged.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;  // only inside strings: JSON has no '<' of its own
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The problem lines of `language`: its own, then its files' in order.
std::string problemLines(const LanguageComparison& language) {
  std::ostringstream out;
  for (const ComparedProblem& problem : language.problems) {
    writeProblemLine(out, problem.path, problem.problem);
  }
  for (const FileComparison& file : language.files) {
    for (const ComparedProblem& problem : file.problems) {
      writeProblemLine(out, problem.path, problem.problem);
    }
  }
  // Calling str() on an rvalue lets the stream give up its buffer instead of copying a long text.
  return std::move(out).str();
}

}  // namespace

void writeCompareText(const Comparison& comparison, std::ostream& out, std::size_t jobs) {
  for (const ComparedProblem& problem : comparison.referenceProblems) {
    writeProblemLine(out, problem.path, problem.problem);
  }
  // Each language's lines are written on a few threads, then out in order.
  std::vector<std::string> lines(comparison.languages.size());
  // The vector has its full size beforehand and each call writes its own element, so the threads
  // need no lock.
  forEachIndex(
      lines.size(), [&](std::size_t i) { lines[i] = problemLines(comparison.languages[i]); }, jobs);
  // Least widths, with room for the headings and "(all)". Longer names widen the columns, and all
  // of them must be measured before the first row is written; the loop that prints the problem
  // lines does this on the way.
  std::size_t languageWidth = 10;
  std::size_t fileWidth = 11;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LanguageComparison& language = comparison.languages[i];
    languageWidth = std::max(languageWidth, columns(displayName(language.language)));
    out.write(lines[i].data(), static_cast<std::streamsize>(lines[i].size()));
    for (const FileComparison& file : language.files) {
      fileWidth = std::max(fileWidth, columns(displayName(fileLabel(file))));
    }
  }
  out << "reference " << displayName(comparison.reference) << ": " << comparison.referenceFiles
      << (comparison.referenceFiles == 1 ? " file, " : " files, ") << comparison.referenceEntries
      << (comparison.referenceEntries == 1 ? " entry\n" : " entries\n");
  pad(out, "language", languageWidth);
  out << ' ';
  pad(out, "file", fileWidth);
  out << "   needed translated  missing  extra faulty  complete\n";
  for (const LanguageComparison& language : comparison.languages) {
    // The language is named in its total row only; the rows of its files leave that column blank.
    writeRow(out, displayName(language.language), "(all)", languageWidth, fileWidth,
             language.counts);
    for (const FileComparison& file : language.files) {
      writeRow(out, "", displayName(fileLabel(file)), languageWidth, fileWidth, file.counts);
    }
  }
  out << "compared " << comparison.languages.size()
      << (comparison.languages.size() == 1 ? " language" : " languages") << " with "
      << displayName(comparison.reference) << ": " << comparison.errors
      << (comparison.errors == 1 ? " error, " : " errors, ") << comparison.warnings
      << (comparison.warnings == 1 ? " warning" : " warnings");
  // Continues the closing line, so the line break has to wait until after it.
  writeRecordFigures(comparison, out);
  out << '\n';
}

std::string compareJson(const Comparison& comparison, std::size_t jobs) {
  // Each language is made and laid out on its own thread.
  std::vector<std::string> languages(comparison.languages.size());
  // Depth 2 is where a language stands: the document is at 0, its "languages" member at 1, the
  // items at 2. The finished strings must fit the four spaces written before them below.
  forEachIndex(
      languages.size(),
      [&](std::size_t i) { appendLayout(languages[i], languageJson(comparison.languages[i]), 2); },
      jobs);
  // The empty "languages" array only holds the member's place in the order; the loop below writes
  // the prepared strings there.
  const ordered_json document = {{"root", utf8Path(comparison.root)},
                                 {"reference",
                                  {{"language", comparison.reference},
                                   {"path", utf8Path(comparison.referenceDirectory)},
                                   {"files", comparison.referenceFiles},
                                   {"entries", comparison.referenceEntries},
                                   {"problems", problemsJson(comparison.referenceProblems)}}},
                                 {"languages", ordered_json::array()},
                                 {"summary",
                                  {{"languages", comparison.languages.size()},
                                   {"errors", comparison.errors},
                                   {"warnings", comparison.warnings}}}};
  std::string out = "{\n";
  bool first = true;
  for (const auto& [key, value] : document.items()) {
    out += first ? "  " : ",\n  ";
    out += compact(key) + ": ";
    first = false;
    // Without languages the empty array takes the ordinary way and is written as [].
    if (key != "languages" || languages.empty()) {
      appendLayout(out, value, 1, key);
      continue;
    }
    out += "[\n";
    for (std::size_t i = 0; i < languages.size(); ++i) {
      out += i == 0 ? "    " : ",\n    ";
      out += languages[i];
    }
    out += "\n  ]";
  }
  out += "\n}\n";
  return out;
}

std::string compareHtml(const Comparison& comparison, std::size_t jobs) {
  // The title is escaped as HTML, while the data below is escaped for a script element, where HTML
  // entities would not be decoded.
  const std::string title = escapeHtml("Translation status: " + utf8Path(comparison.root) +
                                       " against " + comparison.reference);
  const std::string data = scriptSafeJson(compareJson(comparison, jobs));
  // The table holds views, so `title` and `data` must live until the page has been put together.
  const std::string_view parts[][2] = {{"{{title}}", title},
                                       {"{{style}}", page::statusCss()},
                                       {"{{data}}", data},
                                       {"{{script}}", page::statusScript()}};
  // The page's own text holds the markers and nothing that looks like one.
  const std::string_view html = page::statusHtml();
  std::string out;
  out.reserve(html.size() + data.size() + page::statusCss().size() + page::statusScript().size());
  // Copies the text up to the next "{{", puts in the part named there, and goes on behind the
  // marker. Only the template is searched, not what is inserted, so a problem text that contains
  // "{{title}}" is left as it is.
  for (std::size_t at = 0; at < html.size();) {
    const std::size_t marker = html.find("{{", at);
    out.append(html.substr(at, marker == std::string_view::npos ? marker : marker - at));
    if (marker == std::string_view::npos) break;
    // Doubles as the sign that no name has matched: the known markers are all longer than two
    // characters, so a match moves `at` further than this.
    at = marker + 2;
    for (const auto& [name, text] : parts) {
      if (html.substr(marker).starts_with(name)) {
        out.append(text);
        at = marker + name.size();
        break;
      }
    }
    if (at == marker + 2) out.append("{{");  // not a marker: kept as it is
  }
  return out;
}

}  // namespace orv::tools
