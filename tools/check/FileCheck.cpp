/*
 * Implements the check and dump commands. A check first resolves its rules, then gathers the files
 * from the arguments or a folder walk, drops ignored paths, and analyses the rest in parallel into
 * reports that keep the order of the files. The filter then removes problems the rules do not want
 * before totals, findings and exit status are worked out, so these agree with each other. A dump
 * loads one file through the library's cache and prints its table, refusing JSON when two Ids
 * would become the same key.
 */
#include "check/FileCheck.h"

#include "common/ExitStatus.h"
#include "common/Failure.h"
#include "common/FileAnalysis.h"
#include "common/FindingOutput.h"
#include "common/LocalizationFiles.h"
#include "common/OutputFile.h"
#include "common/Parallel.h"
#include "common/Progress.h"
#include "common/Report.h"

#include "orv/assert/Assert.h"
#include "orv/format/localization/XmlDocument.h"
#include "orv/utilities/CacheFilesOfType.h"
#include "orv/utilities/internal/Utf8.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <utility>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;
using format::localization::XmlDocument;
using Cache = utilities::CacheFilesOfType<XmlDocument>;
using Json = nlohmann::ordered_json;

// Sets assertion reporting for as long as it lives, then puts it back as it
// was, also when an exception passes.
class ReportingSwitch {
 public:
  explicit ReportingSwitch(bool enabled) : previous_(assert::Assert::isEnabled()) {
    assert::Assert::setEnabled(enabled);
  }
  ~ReportingSwitch() { assert::Assert::setEnabled(previous_); }
  // A copy would put the old setting back a second time, perhaps after someone else changed it.
  ReportingSwitch(const ReportingSwitch&) = delete;
  ReportingSwitch& operator=(const ReportingSwitch&) = delete;

 private:
  bool previous_;
};

// What the arguments of `check` name, or what the walk of the folder found.
std::vector<FoundFile> filesToCheck(const CheckOptions& options) {
  if (options.files.empty()) return scanLocalizationFolder(options.directory, options.jobs);
  const std::string& extension = localizationExtension();
  std::vector<FoundFile> found;
  for (const std::string& argument : options.files) {
    FoundFile file;
    // A path argument is used as given, relative to the working directory; anything else is a name
    // looked up in options.directory.
    if (isPathArgument(argument)) {
      file.name = argument;
      if (file.name.ends_with(extension)) file.name.resize(file.name.size() - extension.size());
      file.path = fs::path(argument);
      // Checked by hand because this branch never calls localizationPath, whose exception reports
      // a bad name in the other one.
      if (!utilities::detail::isValidUtf8(argument)) {
        file.kind = FoundFile::Kind::BadName;
        file.name = escapeInvalidUtf8(file.name);
        file.what = "a name that is not valid UTF-8";
      }
    } else {
      try {
        file.name = argument;
        file.path = localizationPath(options.directory, argument);
      } catch (const std::system_error& error) {
        file.kind = FoundFile::Kind::BadName;
        file.name = escapeInvalidUtf8(argument);
        // The report names the file as the library would have looked for it.
        file.path = options.directory / fs::path(argument + extension);
        file.what = error.code() == std::errc::illegal_byte_sequence
                        ? "a name that is not valid UTF-8"
                        : "a name that cannot be a path (" + error.code().message() + ")";
      }
    }
    found.push_back(std::move(file));
  }
  return found;
}

// The report for something the library cannot read as a file.
FileReport problemReport(const FoundFile& file) {
  FileReport report;
  report.name = file.name;
  ProblemKind kind = ProblemKind::NotRegular;
  std::string message;
  switch (file.kind) {
    case FoundFile::Kind::NotRegular:
      report.path = file.path;
      kind = ProblemKind::NotRegular;
      message =
          "is " + file.what + ", not a regular file; the library answers as for an empty file";
      break;
    case FoundFile::Kind::BadName:
      // As found: text output escapes every name, JSON these bytes.
      report.path = file.path;
      kind = ProblemKind::BadName;
      message = "has " + file.what + "; the library cannot be asked for this file";
      break;
    case FoundFile::Kind::UnreadableFolder:
      report.path = file.path;
      kind = ProblemKind::UnreadableFolder;
      message = "is " + file.what + "; the files in it are not checked";
      break;
    case FoundFile::Kind::File:
      break;
  }
  report.problems.push_back({Severity::Error, kind, 0, std::move(message), std::nullopt});
  return report;
}

// The report of every file, in the order of `files`, read on
// threadCount(options.jobs) threads. The progress line is written by one
// thread at a time, whichever finished a file and finds it free.
std::vector<FileReport> reportsOf(const std::vector<FoundFile>& files, const CheckOptions& options,
                                  std::ostream& err) {
  // One slot for each file up front: every call writes only reports[i], which needs no lock and
  // keeps the order of files whatever finishes first.
  std::vector<FileReport> reports(files.size());
  ProgressLine progress(err, files.size());
  const bool showProgress = options.progress && files.size() > 20;
  std::atomic<std::size_t> done{0};
  std::mutex progressLock;
  forEachIndex(
      files.size(),
      [&](std::size_t i) {
        const FoundFile& file = files[i];
        reports[i] = file.kind == FoundFile::Kind::File
                         ? analyseFile(file.name, file.path, Analysis::Full, options.jobs).report
                         : problemReport(file);
        ++done;
        // A thread that finds the lock taken skips the update instead of waiting, so drawing
        // progress does not hold up the checking.
        if (showProgress && progressLock.try_lock()) {
          // adopt_lock takes over the mutex that try_lock already holds and releases it on
          // leaving, also when update throws.
          const std::lock_guard<std::mutex> held(progressLock, std::adopt_lock);
          progress.update(done.load());
        }
      },
      options.jobs);
  if (showProgress) {
    progress.update(files.size());  // the last state is always shown
    progress.clear();
  }
  return reports;
}

// The key that `id` becomes in the JSON output.
std::string jsonKey(std::string_view id) {
  // Uses the same UTF-8 setting and error handler as the dump's final output, so two Ids give
  // equal keys here exactly when they would there: the letter a with byte 0xFF and the letter a
  // with byte 0xFE both become a followed by U+FFFD. The result includes the quotes.
  return Json(std::string(id)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// The extension decides without a look at the disk. Otherwise an existing non-directory counts as
// a path, so Dialogs stays a name beside a folder Dialogs but is a path beside a file Dialogs.
bool isPathArgument(const std::string& argument) {
  if (argument.ends_with(localizationExtension())) return true;
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(argument), error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// Writes at most one note to err and returns true if it did. The note only informs; runDump
// ignores the result and goes on.
bool noteUnlessRegularFile(const fs::path& path, std::ostream& err) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_regular_file(status)) {
    // A regular file this process may not read answers as empty all the same.
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file != nullptr) {
      std::fclose(file);
      return false;
    }
    err << "orv-localize: cannot read " << path.string() << " ("
        << std::generic_category().message(errno)
        << "); the library answers as for an empty file\n";
    return true;
  }
  std::string why = "no such file";
  if (fs::exists(status)) {
    why = "something else is there";
  } else if (error && error != std::errc::no_such_file_or_directory &&
             error != std::errc::not_a_directory) {
    why = error.message();  // a folder on the way that may not be searched, ...
  }
  err << "orv-localize: no regular file " << path.string() << " (" << why
      << "); the library answers as for an empty file\n";
  return true;
}

namespace {

void writeCheckJson(const CheckOptions& options, const std::vector<FileReport>& reports,
                    const Totals& totals, std::ostream& out) {
  Json document;
  document["directory"] = utf8Path(options.directory);
  document["files"] = Json::array();
  for (const FileReport& report : reports) {
    Json file;
    file["name"] = report.name;
    // Escaped first, so bad bytes in a path stay visible; the replace handler in dump would turn
    // them all into U+FFFD.
    file["path"] = escapeInvalidUtf8(utf8Path(report.path));
    file["entries"] = report.entries;
    file["problems"] = Json::array();
    for (const Problem& problem : report.problems) file["problems"].push_back(toJson(problem));
    document["files"].push_back(std::move(file));
  }
  document["summary"] = {{"files", totals.files},
                         {"entries", totals.entries},
                         {"errors", totals.errors},
                         {"warnings", totals.warnings}};
  out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

// A file without problems shows up only in the totals. Each count picks its own singular, as in:
// checked 1 file, 12 entries: 0 errors, 1 warning.
void writeCheckText(const std::vector<FileReport>& reports, const Totals& totals,
                    std::ostream& out) {
  for (const FileReport& report : reports) {
    for (const Problem& problem : report.problems) writeProblemLine(out, report.path, problem);
  }
  out << "checked " << totals.files << (totals.files == 1 ? " file, " : " files, ")
      << totals.entries << (totals.entries == 1 ? " entry: " : " entries: ") << totals.errors
      << (totals.errors == 1 ? " error, " : " errors, ") << totals.warnings
      << (totals.warnings == 1 ? " warning" : " warnings") << '\n';
}

// The reports of the files, each file read once.
std::vector<FileReport> checkFiles(const CheckOptions& options, const FindingFilter& filter,
                                   std::ostream& err, std::size_t& found) {
  std::vector<FoundFile> files = filesToCheck(options);
  // Counted before ignored paths go, so a folder whose files are all ignored is not reported as
  // having none.
  found = files.size();
  if (!filter.settings().ignoredPaths.empty()) {
    // Dropped before reportsOf, so ignored files are not analysed at all.
    std::erase_if(files, [&](const FoundFile& file) {
      return filter.settings().ignoresPath(relativePath(file.path, options.directory));
    });
  }
  return reportsOf(files, options, err);
}

}  // namespace

int runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  // Optional because construction may throw inside the try, while the filter is used until the end
  // of the function.
  std::optional<FindingFilter> filter;
  // Rules come first: if they cannot be resolved, the run ends with kError before a localization
  // file is looked for.
  try {
    filter.emplace(resolveRules(options.rules, options.directory), options.rules,
                   options.directory);
  } catch (const std::exception& error) {
    printError(err, error.what());
    return exit_status::kError;
  }
  std::size_t found = 0;
  std::vector<FileReport> reports = checkFiles(options, *filter, err, found);
  if (found == 0) {
    err << "orv-localize: no " << localizationExtension() << " file below "
        << displayPath(options.directory) << '\n';
  }
  Totals totals;
  std::vector<Finding> findings;
  for (FileReport& report : reports) {
    // Has to precede totals.add, so that removed problems affect neither the counts nor the exit
    // status.
    std::erase_if(report.problems,
                  [&](Problem& problem) { return !filter->keep(problem, report.path, ""); });
    totals.add(report);
  }
  const MachineFormat machine = options.format == CheckFormat::Sarif    ? MachineFormat::Sarif
                                : options.format == CheckFormat::Github ? MachineFormat::Github
                                                                        : MachineFormat::None;
  for (const FileReport& report : reports) {
    if (!FindingFilter::needsFindings(machine, options.rules)) break;
    for (const Problem& problem : report.problems)
      findings.push_back(filter->finding(problem, report.path, ""));
  }
  // The callback writes the report into a buffer finishRun supplies. A false result gives kError;
  // otherwise a run that found no file gives kNo under strict, and other runs take the status from
  // the totals.
  return finishRun("check", machine, options.output, options.rules, *filter, findings, out, err,
                   [&](std::ostream& buffer) {
                     if (options.format == CheckFormat::Json) {
                       writeCheckJson(options, reports, totals, buffer);
                     } else {
                       writeCheckText(reports, totals, buffer);
                     }
                   })
             ? (found == 0 && options.strict ? exit_status::kNo : totals.status(options.strict))
             : exit_status::kError;
}

int runDump(const fs::path& directory, const std::string& file, DumpFormat format,
            std::ostream& out, std::ostream& err) {
  Cache cache(directory);
  noteUnlessRegularFile(cache.makePath(file), err);
  // The lambda confines the switch to loading, so reporting is back as it was when the table is
  // printed. The reference stays good because cache lives to the end of the function.
  const XmlDocument& document = [&]() -> const XmlDocument& {
    // The check reports repeated Ids; the dump shows only the answers.
    const ReportingSwitch quiet(false);
    return cache.get(file);
  }();
  if (format == DumpFormat::Json) {
    // Starts as an object so that an empty table prints {} and not null.
    Json table = Json::object();
    std::size_t invalid = 0;
    // Ids that are not UTF-8 may become one key; JSON must not repeat one.
    std::map<std::string, std::vector<std::string>> lossy;
    for (const auto& [id, text] : document.entries()) {
      const bool validId = utilities::detail::isValidUtf8(id);
      invalid += !validId + !utilities::detail::isValidUtf8(text);
      // A valid Id that already contains U+FFFD (bytes EF BF BD) is collected too, since an
      // invalid one may be rendered just like it.
      if (!validId || id.find("\xEF\xBF\xBD") != std::string::npos) {
        lossy[jsonKey(id)].emplace_back(id);
      }
      table[id] = text;
    }
    std::size_t collisions = 0;
    for (const auto& [key, ids] : lossy) {
      if (ids.size() < 2) continue;
      ++collisions;
      err << "orv-localize: these Ids all become the JSON key " << key << ":";
      for (const std::string& id : ids) err << " \"" << escapeInvalidUtf8(escapeField(id)) << '"';
      err << '\n';
    }
    if (collisions > 0) {
      // out has received nothing yet, so refusing here leaves no partial JSON.
      err << "orv-localize: JSON cannot tell them apart; nothing written"
             " (--format tsv keeps every byte)\n";
      return exit_status::kError;
    }
    if (invalid > 0) {
      err << "orv-localize: " << invalid
          << " Ids or texts hold bytes that are not UTF-8; shown as U+FFFD\n";
    }
    out << table.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
  } else {
    // Tab-separated lines need no unique keys, so this branch has no collision check.
    for (const auto& [id, text] : document.entries()) {
      out << escapeField(id) << '\t' << escapeField(text) << '\n';
    }
  }
  return exit_status::kSuccess;
}

}  // namespace orv::tools
