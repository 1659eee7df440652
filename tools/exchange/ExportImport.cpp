#include "exchange/ExportImport.h"

#include "common/ExitStatus.h"
#include "common/FileAnalysis.h"
#include "common/LocalizationFiles.h"
#include "common/OutputFile.h"
#include "common/Report.h"
#include "exchange/Exchange.h"
#include "exchange/LocalizeEditor.h"
#include "exchange/PluralUnits.h"

#include "orv/utilities/internal/Utf8.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <system_error>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

std::string display(const fs::path& path) {
  return utf8Path(path);
}

void requireUtf8(const AnalysedFile& file, const AnalysedEntry& entry, std::string_view text) {
  if (!utilities::detail::isValidUtf8(text)) {
    throw ExchangeError(display(file.report.path) + ":" + std::to_string(entry.line) + ": Id " +
                        quotedId(entry.id) +
                        ": the text is not valid UTF-8; no format carries it exactly");
  }
}

// A localization file that must parse: the reference, or a language file
// that export reads.
AnalysedFile analysed(const std::string& name, const fs::path& path) {
  AnalysedFile file = analyseFile(name, path);
  for (const Problem& problem : file.report.problems) {
    if (problem.severity == Severity::Error && problem.kind != ProblemKind::DuplicateId) {
      // Line 0: the problem has no place in the file.
      const std::string line = problem.line == 0 ? "" : ":" + std::to_string(problem.line);
      throw ExchangeError(display(path) + line + ": " + problem.message);
    }
  }
  return file;
}

// The caller checks that what was written to `out` went out.
void writeOut(std::ostream& out, const std::string& bytes) {
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int runExport(const ExportOptions& options, std::ostream& out, std::ostream&) {
  const Format* format = options.format;
  const LanguageFolder referenceFolder =
      findLanguageFolder(options.root, options.reference, "the reference language");
  const LanguageFolder languageFolder =
      findLanguageFolder(options.root, options.language, "the language");
  const fs::path& referenceDir = referenceFolder.path;
  const fs::path& languageDir = languageFolder.path;
  std::error_code error;
  if (!referenceFolder.exists) {
    throw ExchangeError("the reference folder is missing: " + display(referenceDir));
  }
  // A subfolder of the reference that cannot be listed hides files that
  // would be left out without a word.
  for (const FoundFile& found : scanLocalizationFolder(referenceDir)) {
    if (found.kind == FoundFile::Kind::UnreadableFolder) {
      throw ExchangeError(display(found.path) + ": " + found.what +
                          "; its files cannot be exported");
    }
  }
  Catalog catalog;
  // The tags as asked for: --language DE writes DE into the files.
  catalog.sourceLanguage = referenceFolder.asked;
  catalog.targetLanguage = languageFolder.asked;
  const PluralRules rules(languageFolder.asked);
  for (const std::string& name : localizationFilesBelow(referenceDir)) {
    const AnalysedFile reference = analysed(name, localizationPath(referenceDir, name));
    TextsById targets;
    const fs::path languagePath = localizationPath(languageDir, name);
    if (fs::exists(languagePath, error)) {
      const AnalysedFile language = analysed(name, languagePath);
      for (const AnalysedEntry& entry : language.entries) {
        requireUtf8(language, entry, entry.text);
        targets.emplace(entry.id, entry.text);
      }
    }
    for (const AnalysedEntry& entry : reference.entries) {
      requireUtf8(reference, entry, entry.id);
      requireUtf8(reference, entry, entry.text);
    }
    for (TranslationUnit& unit : exportUnits(name, reference.entries, targets, rules))
      catalog.units.push_back(std::move(unit));
  }
  if (catalog.units.empty())
    throw ExchangeError("the reference has no entries: " + display(referenceDir));
  const std::vector<ExchangeDocument> documents = format->write(catalog);
  if (!format->writesFilePerLocalizationFile()) {
    if (options.output) {
      writeFileAtomically(*options.output, documents.front().bytes);
    } else {
      writeOut(out, documents.front().bytes);
    }
    return exit_status::kSuccess;
  }
  if (!options.output) {
    if (documents.size() != 1) {
      throw ExchangeError(std::string(format->name()) +
                          " writes one file per localization file: give -o FOLDER");
    }
    writeOut(out, documents.front().bytes);
    return exit_status::kSuccess;
  }
  std::vector<std::pair<fs::path, std::string>> files;
  for (const ExchangeDocument& document : documents) {
    const fs::path path = *options.output / fs::u8path(document.name);
    fs::create_directories(path.parent_path());
    files.emplace_back(path, document.bytes);
  }
  writeFilesAtomically(files);
  return exit_status::kSuccess;
}

namespace {

// The units of the exchange files, by localization file, with where each
// came from.
struct SourcedUnit {
  TranslationUnit unit;
  std::string where;  // "FILE:LINE: "
};

// The file names come from the exchange files, which are not trusted: each
// must name a file inside the language's folder (and the reference's), never
// one outside it ("../en/Dialogs" is the reference itself) or an absolute path.
bool isInsideFolder(const std::string& name) {
  const fs::path path = fs::u8path(name);
  if (name.empty() || path.has_root_name() || path.has_root_directory()) return false;
  for (const fs::path& part : path) {
    if (part == "..") return false;
  }
  return true;
}

// The texts of the reference a unit's source may be and not be stale; none
// when the reference has no such entry. A plural form the language has is
// one even where the reference lacks it (English has no "few"); one the
// language has not is refused.
std::vector<std::string> referenceSources(const LocalizeEditor& reference,
                                          const SourcedUnit& sourced, const PluralRules& rules) {
  const TranslationUnit& unit = sourced.unit;
  if (const std::optional<std::string> foreign = foreignForm(unit.id, rules)) {
    throw ExchangeError(sourced.where + "Id " + quotedId(unit.id) + ": " + *foreign);
  }
  return acceptedSources(unit.id, [&](const std::string& id) { return reference.text(id); });
}

struct FileCounts {
  std::size_t changed = 0;
  std::size_t added = 0;
  std::size_t stale = 0;
  std::size_t fuzzy = 0;
};

using UnitsByFile = std::map<std::string, std::vector<SourcedUnit>>;

// The units of every exchange file, by localization file; sets `reference`
// from the files where it is not given. Throws ExchangeError for a file
// that is not for the language or the reference, a unit outside the
// language's folder, the same unit twice.
UnitsByFile readExchangeFiles(const ImportOptions& options, std::optional<std::string>& reference) {
  UnitsByFile byFile;
  std::set<std::pair<std::string, std::string>> seen;
  for (const fs::path& path : options.files) {
    const std::optional<std::string> bytes = readRegularFile(path);
    if (!bytes) throw ExchangeError(display(path) + ": no regular file can be read here");
    const Format* format = formatOf(*bytes);
    if (format == nullptr) {
      throw ExchangeError(display(path) + ":1: neither XLIFF 1.2, XLIFF 2.0 nor PO");
    }
    Catalog catalog = format->read(path, *bytes);
    if (!sameLanguage(catalog.targetLanguage, options.language)) {
      throw ExchangeError(display(path) + ": the file is for the language \"" +
                          catalog.targetLanguage + "\", not \"" + options.language + "\"");
    }
    if (!catalog.sourceLanguage.empty()) {
      if (reference && !sameLanguage(*reference, catalog.sourceLanguage)) {
        throw ExchangeError(display(path) + ": the file's reference language is \"" +
                            catalog.sourceLanguage + "\", not \"" + *reference + "\"");
      }
      if (!reference) reference = catalog.sourceLanguage;
    }
    for (TranslationUnit& unit : catalog.units) {
      std::string where = display(path) + ":" + std::to_string(unit.line) + ": ";
      if (!isInsideFolder(unit.file)) {
        throw ExchangeError(where + "the file name \"" + unit.file +
                            "\" is not a path inside the language's folder");
      }
      // "./Dialogs" and "Dialogs" are one file, edited once.
      const std::u8string normal = fs::u8path(unit.file).lexically_normal().generic_u8string();
      unit.file.assign(normal.begin(), normal.end());
      if (!seen.emplace(unit.file, unit.id).second) {
        throw ExchangeError(where + "a second unit for Id " + quotedId(unit.id) + " of " +
                            unit.file);
      }
      std::string file = unit.file;
      byFile[file].push_back({std::move(unit), std::move(where)});
    }
  }
  return byFile;
}

// Where the units of one localization file go.
struct ImportTarget {
  fs::path referenceDir;
  fs::path languageDir;
  const PluralRules& rules;
};

// One language file with its units applied: the bytes to write, if any
// changed, and the counts.
struct ImportedFile {
  fs::path path;
  std::optional<std::string> bytes;
  FileCounts counts;
  bool skippedStale = false;
};

ImportedFile importFile(const std::string& name, const std::vector<SourcedUnit>& units,
                        const ImportTarget& target, const ImportOptions& options,
                        std::ostream& err) {
  const fs::path referencePath = localizationPath(target.referenceDir, name);
  const std::optional<std::string> referenceBytes = readRegularFile(referencePath);
  if (!referenceBytes) {
    throw ExchangeError(units.front().where + "a unit for the file \"" + name +
                        "\", which the reference does not have (" + display(referencePath) +
                        ")");
  }
  const LocalizeEditor referenceFile(display(referencePath), *referenceBytes);
  ImportedFile result;
  result.path = localizationPath(target.languageDir, name);
  const fs::path& languagePath = result.path;
  const std::optional<std::string> languageBytes = readRegularFile(languagePath);
  std::error_code error;
  if (!languageBytes && fs::exists(languagePath, error)) {
    throw ExchangeError(display(languagePath) + ": not a regular file that can be read");
  }
  LocalizeEditor editor =
      languageBytes ? LocalizeEditor(display(languagePath), *languageBytes)
                    : LocalizeEditor::emptyLike(display(languagePath), *referenceBytes);
  FileCounts& counts = result.counts;
  for (const SourcedUnit& sourced : units) {
    const TranslationUnit& unit = sourced.unit;
    const std::vector<std::string> sources =
        referenceSources(referenceFile, sourced, target.rules);
    if (sources.empty()) {
      throw ExchangeError(sourced.where + "Id " + quotedId(unit.id) +
                          " is not in the reference's " + display(referencePath));
    }
    if (!unit.target) continue;
    if (std::find(sources.begin(), sources.end(), unit.source) == sources.end()) {
      ++counts.stale;
      if (!options.acceptStale) {
        result.skippedStale = true;
        err << sourced.where << "warning: Id " << quotedId(unit.id)
            << " is stale: its source is no longer the reference's text; skipped\n";
        continue;
      }
    }
    if (unit.fuzzy) {
      ++counts.fuzzy;
      continue;
    }
    try {
      editor.setLike(unit.id, *unit.target, referenceFile);
    } catch (const EditError& problem) {
      throw ExchangeError(sourced.where + "Id " + quotedId(unit.id) + ": " + problem.what());
    }
  }
  counts.changed = editor.changed();
  counts.added = editor.added();
  if (counts.changed + counts.added > 0) {
    std::string bytes = editor.result();
    if (!languageBytes || bytes != *languageBytes) result.bytes = std::move(bytes);
  }
  return result;
}

}  // namespace

int runImport(const ImportOptions& options, std::ostream& out, std::ostream& err) {
  try {
    std::optional<std::string> reference = options.reference;
    const UnitsByFile byFile = readExchangeFiles(options, reference);
    if (!reference) throw ExchangeError("the files name no reference language: give --reference");
    // It may come from an exchange file: it names a folder of the root.
    const fs::path referenceDir =
        findLanguageFolder(options.root, *reference, "the reference language").path;
    const LanguageFolder languageFolder =
        findLanguageFolder(options.root, options.language, "the language");
    const PluralRules rules(languageFolder.asked);
    const ImportTarget target{referenceDir, languageFolder.path, rules};

    std::vector<std::pair<fs::path, std::string>> writes;
    std::vector<std::pair<std::string, FileCounts>> summary;
    bool skippedStale = false;
    for (const auto& [name, units] : byFile) {
      ImportedFile file = importFile(name, units, target, options, err);
      skippedStale = skippedStale || file.skippedStale;
      if (file.bytes) writes.emplace_back(file.path, std::move(*file.bytes));
      summary.emplace_back(display(file.path), file.counts);
    }

    // Written first: the counts are printed only once they are true.
    if (!options.dryRun && !writes.empty()) {
      for (const auto& write : writes) fs::create_directories(write.first.parent_path());
      writeFilesAtomically(writes, options.beforeRename);
    }
    for (const auto& [path, counts] : summary) {
      out << path << ": " << counts.changed << " changed, " << counts.added << " added, "
          << counts.stale << " stale";
      if (counts.fuzzy > 0) out << ", " << counts.fuzzy << " fuzzy (skipped)";
      out << '\n';
    }
    if (options.dryRun) out << "dry run: nothing written\n";
    return skippedStale ? exit_status::kNo : exit_status::kSuccess;
  } catch (const ToolError& problem) {
    // Bad input is found before any file is touched; the command line
    // prints the error, as it prints export's.
    throw ExchangeError(std::string(problem.what()) + "; nothing written");
  }
}

}  // namespace orv::tools
