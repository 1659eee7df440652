/*
 * Runs the check and dump commands. The check analyses each named file, or each one found below
 * the folder, adds up totals and prints the reports as JSON or text; its exit status comes from
 * the totals. The dump goes through the library's own cache instead and prints the table it holds
 * for one file. Results go to out, while progress and notes go to err, so the output can be piped.
 */
#include "FileCheck.h"

#include "FileAnalysis.h"
#include "LocalizationFiles.h"
#include "Report.h"

#include "orv/assert/Assert.h"
#include "orv/format/localization/XmlDocument.h"
#include "orv/utilities/CacheFilesOfType.h"
#include "orv/utilities/internal/Utf8.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <system_error>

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
using format::localization::XmlDocument;
using Cache = utilities::CacheFilesOfType<XmlDocument>;

}  // namespace

int runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  // Serves only to build paths here; the files themselves are read by analyseFile.
  const Cache paths(options.directory);
  const std::vector<std::string> names =
      options.files.empty() ? localizationFilesBelow(options.directory) : options.files;
  // Starts at 21 files, and only when stderr is a terminal, so redirected output gets no carriage
  // returns or escape codes.
  const bool progress = names.size() > 20 && ORV_ISATTY(ORV_STDERR_FD);

  std::vector<FileReport> reports;
  reports.reserve(names.size());
  Totals totals;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (progress) err << "\rchecking " << (i + 1) << "/" << names.size() << " files" << std::flush;
    reports.push_back(analyseFile(names[i], paths.makePath(names[i])).report);
    totals.add(reports.back());
  }
  // Goes back to the line's start and erases it, so the report does not land behind the last
  // progress text.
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
      for (const Problem& problem : report.problems) file["problems"].push_back(toJson(problem));
      document["files"].push_back(std::move(file));
    }
    document["summary"] = {{"files", totals.files},
                           {"entries", totals.entries},
                           {"errors", totals.errors},
                           {"warnings", totals.warnings}};
    // By default dump throws on a string that is not UTF-8; the replace handler writes U+FFFD in
    // its place.
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    for (const FileReport& report : reports) {
      for (const Problem& problem : report.problems) writeProblemLine(out, report.path, problem);
    }
    out << "checked " << totals.files << (totals.files == 1 ? " file, " : " files, ") << totals.entries
        << (totals.entries == 1 ? " entry: " : " entries: ") << totals.errors
        << (totals.errors == 1 ? " error, " : " errors, ") << totals.warnings
        << (totals.warnings == 1 ? " warning" : " warnings") << '\n';
  }
  return totals.status(options.strict);
}

int runDump(const fs::path& directory, const std::string& file, const std::string& format,
            std::ostream& out, std::ostream& err) {
  // The check reports repeated Ids; the dump shows only the answers.
  assert::Assert::setEnabled(false);
  // Has to outlive the reference that get returns below.
  Cache cache(directory);
  const fs::path path = cache.makePath(file);
  std::error_code error;
  // Only noted: the dump goes on, prints what the cache gives and still returns 0.
  if (!fs::is_regular_file(path, error)) {
    err << "orv-localize: no regular file " << path.string() << "; the library answers as for an empty file\n";
  }
  const XmlDocument& document = cache.get(file);
  if (format == "json") {
    // Made an object up front, so a table without entries prints as {} and not as null.
    nlohmann::ordered_json table = nlohmann::ordered_json::object();
    std::size_t invalid = 0;
    for (const auto& [id, text] : document.entries()) {
      // Each negated test adds 0 or 1, so an entry whose Id and text are both invalid counts as
      // two.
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
