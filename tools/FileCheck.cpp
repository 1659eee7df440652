#include "FileCheck.h"

#include "orv/assert/Assert.h"
#include "orv/format/localization/internal/EntryRules.h"
#include "orv/format/localization/XmlDocument.h"
#include "orv/utilities/CacheFilesOfType.h"
#include "orv/utilities/internal/Utf8.h"
#include "orv/xml/File.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#define ORV_ISATTY(fd) _isatty(fd)
#define ORV_STDERR_FD 2
#else
#include <unistd.h>
#define ORV_ISATTY(fd) isatty(fd)
#define ORV_STDERR_FD STDERR_FILENO
#endif

namespace orv::tools {
namespace {

namespace fs = std::filesystem;
using format::localization::detail::EntryCandidate;
using format::localization::detail::EntrySkip;
using format::localization::XmlDocument;
using Cache = utilities::CacheFilesOfType<XmlDocument>;

constexpr std::string_view kExtension = ".localize";

enum class Severity { Error, Warning };

struct Problem {
  Severity severity;
  std::string kind;
  long line;  // 1-based; 0 when the problem has no place
  std::string message;
  std::optional<std::string> id;
  long firstLine = 0;  // for repeated Ids: the line of the entry that wins
};

struct FileReport {
  std::string name;
  fs::path path;
  std::size_t entries = 0;
  std::vector<Problem> problems;
};

// Maps byte offsets of a file to 1-based line and column numbers.
class LineIndex {
 public:
  explicit LineIndex(std::string_view bytes) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
        starts_.push_back(i + 1);
      }
    }
  }
  long line(std::ptrdiff_t offset) const {
    if (offset < 0) return 0;
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), static_cast<std::size_t>(offset));
    return static_cast<long>(after - starts_.begin());
  }
  long column(std::ptrdiff_t offset) const {
    if (offset < 0) return 0;
    return static_cast<long>(static_cast<std::size_t>(offset) - starts_[static_cast<std::size_t>(line(offset) - 1)]) + 1;
  }

 private:
  std::vector<std::size_t> starts_;
};

struct ParseError : xml::ExceptionInterface {
  void parseErrorReport(std::string_view, std::string_view text, std::ptrdiff_t at) override {
    description = text;
    offset = at;
  }
  std::string description;
  std::ptrdiff_t offset = -1;
};

std::optional<std::string> readRegularFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::string quotedId(std::string_view id) { return "\"" + escapeField(id) + "\""; }

FileReport checkFile(const Cache& paths, const std::string& name) {
  FileReport report;
  report.name = name;
  report.path = paths.makePath(name);
  const std::optional<std::string> bytes = readRegularFile(report.path);
  if (!bytes) {
    report.problems.push_back({Severity::Error, "unreadable", 0,
                               "no regular file can be read here; the library answers as for an empty file",
                               std::nullopt});
    return report;
  }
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
    return report;
  }
  const std::optional<xml::const_Element> entries = format::localization::detail::findEntries(*root);
  if (!entries) {
    report.problems.push_back({Severity::Error, "no-entries", lines.line(root->getSourceOffset()),
                               "has no Entries element; the library finds no entries in it", std::nullopt});
    return report;
  }
  std::map<std::string, long, utilities::detail::BytewiseLess> firstLines;
  format::localization::detail::visitEntries(*entries, [&](const EntryCandidate& entry) {
    const long line = lines.line(entry.element.getSourceOffset());
    const std::string tag = entry.element.getTagName();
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
    const xml::NodeType kind = entry.firstChild->getNodeType();
    if (kind != xml::NodeType::Text && kind != xml::NodeType::CData) {
      const char* what = kind == xml::NodeType::Element ? "an element" : kind == xml::NodeType::Comment ? "a comment" : "not text";
      report.problems.push_back({Severity::Warning, "not-text", line,
                                 "Id " + quotedId(entry.id) + " starts with " + what + "; its text is \"" +
                                     escapeField(entry.firstChild->getNodeValue()) + "\"",
                                 std::string(entry.id)});
    }
  });
  report.entries = firstLines.size();
  return report;
}

std::vector<std::string> localizationFilesBelow(const fs::path& directory) {
  std::vector<std::string> names;
  for (fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied), end;
       it != end; ++it) {
    std::error_code error;
    if (!it->is_regular_file(error)) continue;
    const fs::path relative = it->path().lexically_relative(directory);
    const std::u8string generic = relative.generic_u8string();
    std::string name(generic.begin(), generic.end());
    if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) continue;
    name.resize(name.size() - kExtension.size());
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

const char* severityName(Severity severity) { return severity == Severity::Error ? "error" : "warning"; }

std::string utf8Path(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string escapeField(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  return out;
}

int runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  const Cache paths(options.directory);
  const std::vector<std::string> names =
      options.files.empty() ? localizationFilesBelow(options.directory) : options.files;
  const bool progress = names.size() > 20 && ORV_ISATTY(ORV_STDERR_FD);

  std::vector<FileReport> reports;
  reports.reserve(names.size());
  std::size_t entries = 0, errors = 0, warnings = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (progress) err << "\rchecking " << (i + 1) << "/" << names.size() << " files" << std::flush;
    reports.push_back(checkFile(paths, names[i]));
    entries += reports.back().entries;
    for (const Problem& problem : reports.back().problems) {
      (problem.severity == Severity::Error ? errors : warnings)++;
    }
  }
  if (progress) err << "\r\x1b[K" << std::flush;

  if (options.format == "json") {
    nlohmann::ordered_json document;
    document["directory"] = utf8Path(options.directory);
    document["files"] = nlohmann::ordered_json::array();
    for (const FileReport& report : reports) {
      nlohmann::ordered_json file;
      file["name"] = report.name;
      file["path"] = utf8Path(report.path);
      file["entries"] = report.entries;
      file["problems"] = nlohmann::ordered_json::array();
      for (const Problem& problem : report.problems) {
        nlohmann::ordered_json item;
        item["severity"] = severityName(problem.severity);
        item["kind"] = problem.kind;
        item["line"] = problem.line;
        item["message"] = problem.message;
        if (problem.id) item["id"] = *problem.id;
        if (problem.firstLine) item["firstLine"] = problem.firstLine;
        file["problems"].push_back(std::move(item));
      }
      document["files"].push_back(std::move(file));
    }
    document["summary"] = {{"files", reports.size()}, {"entries", entries}, {"errors", errors}, {"warnings", warnings}};
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    for (const FileReport& report : reports) {
      for (const Problem& problem : report.problems) {
        out << report.path.string();
        if (problem.line > 0) out << ':' << problem.line;
        out << ": " << severityName(problem.severity) << ": " << problem.message << '\n';
      }
    }
    out << "checked " << reports.size() << (reports.size() == 1 ? " file, " : " files, ") << entries
        << (entries == 1 ? " entry: " : " entries: ") << errors << (errors == 1 ? " error, " : " errors, ")
        << warnings << (warnings == 1 ? " warning" : " warnings") << '\n';
  }
  return errors > 0 || (options.strict && warnings > 0) ? 1 : 0;
}

int runDump(const fs::path& directory, const std::string& file, const std::string& format,
            std::ostream& out, std::ostream& err) {
  // The check reports repeated Ids; the dump shows only the answers.
  assert::Assert::setEnabled(false);
  Cache cache(directory);
  const fs::path path = cache.makePath(file);
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    err << "orv-localize: no regular file " << path.string() << "; the library answers as for an empty file\n";
  }
  const XmlDocument& document = cache.get(file);
  if (format == "json") {
    nlohmann::ordered_json table = nlohmann::ordered_json::object();
    std::size_t invalid = 0;
    for (const auto& [id, text] : document.entries()) {
      invalid += !utilities::detail::isValidUtf8(id) + !utilities::detail::isValidUtf8(text);
      table[id] = text;
    }
    if (invalid > 0) {
      err << "orv-localize: " << invalid << " Ids or texts hold bytes that are not UTF-8; shown as U+FFFD\n";
    }
    out << table.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    for (const auto& [id, text] : document.entries()) {
      out << escapeField(id) << '\t' << escapeField(text) << '\n';
    }
  }
  return 0;
}

}  // namespace orv::tools
