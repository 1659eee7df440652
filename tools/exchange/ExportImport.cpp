#include "exchange/ExportImport.h"

#include "common/ExitStatus.h"
#include "common/Failure.h"
#include "common/FileAnalysis.h"
#include "common/LocalizationFiles.h"
#include "common/OutputFile.h"
#include "common/PluralForms.h"
#include "common/Report.h"
#include "common/TranslationRecords.h"
#include "exchange/Exchange.h"
#include "exchange/LocalizeEditor.h"
#include "exchange/PluralUnits.h"
#include "exchange/ReviewStates.h"

#include "orv/utilities/internal/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <future>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <sstream>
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
// that export reads. It heeds errors alone, which every `analysis` finds.
AnalysedFile analysed(const std::string& name, const fs::path& path,
                      Analysis analysis = Analysis::Entries) {
  AnalysedFile file = analyseFile(name, path, analysis);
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
void writeOut(std::ostream& out, const ExchangeDocument& document) {
  for (const std::string& piece : document.pieces)
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

}  // namespace

namespace {

TranslationRecords recordsOf(const fs::path& languageDir) {
  try {
    return TranslationRecords::read(languageDir);
  } catch (const RecordsError& error) {
    throw ExchangeError(error.what());
  }
}

// The language's texts of the file `name`, by Id; none when it lacks the file.
TextsById languageTexts(const std::string& name, const fs::path& languageDir) {
  TextsById targets;
  const fs::path languagePath = localizationPath(languageDir, name);
  std::error_code error;
  if (!fs::exists(languagePath, error)) return targets;
  // Its texts alone: what else the analysis tells of its entries is not
  // asked for here, and the errors are the same.
  AnalysedFile language = analysed(name, languagePath, Analysis::Texts);
  targets.reserve(language.entries.size());
  for (AnalysedEntry& entry : language.entries) {
    requireUtf8(language, entry, entry.text);
    targets.add(std::move(entry.id), std::move(entry.text));
  }
  return targets;
}

// What exportFile reads from and writes to.
struct ExportSource {
  const fs::path& referenceDir;
  const fs::path& languageDir;
  const TranslationRecords& records;
  const PluralRules& rules;
  const ExportOptions& options;
  std::ostream& err;
};

// The Ids of the reference's entries the translator is not to get, each
// said on `err`: fragments (unless asked for), and every form of a plural
// message one form of which is a fragment, since its units go out together.
std::set<std::string, std::less<>> leftOut(const AnalysedFile& reference, const fs::path& path,
                                           const ExportSource& source, std::ostream& err) {
  const std::map<std::string, EntryContext, std::less<>>& contexts = reference.contexts;
  std::set<std::string, std::less<>> ids;
  std::set<std::string, std::less<>> messages;
  for (const AnalysedEntry& entry : reference.entries) {
    if (!isTranslatable(entry)) continue;  // never sent: see exportFile
    requireUtf8(reference, entry, entry.id);
    requireUtf8(reference, entry, entry.text);
    const auto context = contexts.find(entry.id);
    if (source.options.includeFragments || context == contexts.end() ||
        context->second.partial.empty())
      continue;
    err << display(path) << ":" << entry.line << ": warning: Id " << quotedId(entry.id)
        << " left out: " << context->second.partial
        << " (--include-fragments sends translators that text as it is)\n";
    ids.insert(entry.id);
    if (const auto form = pluralFormOf(entry.id)) messages.emplace(form->message);
  }
  for (const AnalysedEntry& entry : reference.entries) {
    const auto form = pluralFormOf(entry.id);
    if (!form || !messages.contains(form->message) || ids.contains(entry.id)) continue;
    err << display(path) << ":" << entry.line << ": warning: Id " << quotedId(entry.id)
        << " left out with the other forms of its message\n";
    ids.insert(entry.id);
  }
  return ids;
}

// Whether the file at `path` is worth threads of its own: beyond a few
// thousand entries a thread costs much less than a read.
bool isLarge(const fs::path& path) {
  constexpr std::uintmax_t kLargeFile = 1 << 20;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return !error && size >= kLargeFile;
}

// Appends the units of the localization file `name`: with the developers'
// notes, the previous source of an outdated translation, and without the
// fragments the translator is not to get.
void exportFile(const std::string& name, const ExportSource& source, Catalog& catalog) {
  const fs::path referencePath = localizationPath(source.referenceDir, name);
  // Two reads that share nothing: of a large file, the language's texts are
  // read on a thread of their own beside the reference, whose one reading
  // gives its entries and their notes, and then its units while the
  // language's read goes on. The failures come in the order they had when
  // the reads and the units came one after another: the reference's read,
  // the language's, then the reference's texts. The warnings of the
  // reference wait for the language's read too.
  const auto policy = isLarge(referencePath) ? std::launch::async : std::launch::deferred;
  auto targetsRead =
      std::async(policy, [&name, &source] { return languageTexts(name, source.languageDir); });
  AnalysedFile reference = analysed(name, referencePath, Analysis::Contexts);
  const std::map<std::string, EntryContext, std::less<>>& contexts = reference.contexts;
  std::ostringstream warnings;
  std::vector<TranslationUnit> units;
  std::exception_ptr unitsFailure;
  try {
    const auto excluded = leftOut(reference, referencePath, source, warnings);
    // translatable="false" and translate="no" entries are not the translator's.
    std::vector<AnalysedEntry>& entries = reference.entries;
    std::erase_if(entries, [&excluded](const AnalysedEntry& entry) {
      return !isTranslatable(entry) || excluded.contains(entry.id);
    });
    units = exportUnits(name, std::move(entries), source.rules);
  } catch (const ExchangeError&) {
    unitsFailure = std::current_exception();
  }
  TextsById targets = targetsRead.get();
  source.err << warnings.str();
  if (unitsFailure) std::rethrow_exception(unitsFailure);
  takeTargets(units, std::move(targets));
  for (TranslationUnit& unit : units) {
    if (unit.target) {
      const std::string* before = source.records.find(name, unit.id);
      if (before != nullptr && *before != unit.source) unit.previousSource = *before;
    }
    if (const auto context = contexts.find(unit.id); context != contexts.end())
      unit.notes = context->second.notes;
  }
  // The first file's units become the catalog's as they are; later ones
  // move in, with room growing geometrically across files: an exact
  // reserve per file would copy every earlier unit again each time.
  if (catalog.units.empty()) {
    catalog.units = std::move(units);
    return;
  }
  if (const std::size_t needed = catalog.units.size() + units.size();
      needed > catalog.units.capacity())
    catalog.units.reserve(std::max(needed, 2 * catalog.units.capacity()));
  std::move(units.begin(), units.end(), std::back_inserter(catalog.units));
}

void writeExport(const Format& format, const std::vector<ExchangeDocument>& documents,
                 const ExportOptions& options, std::ostream& out) {
  if (!format.writesFilePerLocalizationFile()) {
    if (options.output) {
      writeFileAtomically(*options.output, documents.front().pieces);
    } else {
      writeOut(out, documents.front());
    }
    return;
  }
  if (!options.output) {
    if (documents.size() != 1) {
      throw ExchangeError(std::string(format.name()) +
                          " writes one file per localization file: give -o FOLDER");
    }
    writeOut(out, documents.front());
    return;
  }
  std::vector<std::pair<fs::path, std::span<const std::string>>> files;
  for (const ExchangeDocument& document : documents) {
    const fs::path path = *options.output / fs::u8path(document.name);
    fs::create_directories(path.parent_path());
    files.emplace_back(path, document.pieces);
  }
  writeFilesAtomically(files);
}

}  // namespace

int runExport(const ExportOptions& options, std::ostream& out, std::ostream& err) {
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
  const TranslationRecords records = recordsOf(languageDir);
  const PluralRules rules(languageFolder.asked);
  for (const std::string& name : localizationFilesBelow(referenceDir)) {
    exportFile(name, {referenceDir, languageDir, records, rules, options, err}, catalog);
  }
  if (catalog.units.empty())
    throw ExchangeError("the reference has no entries: " + display(referenceDir));
  writeExport(*format, format->write(catalog), options, out);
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
  // Translations by review state ("translated", "fuzzy", "reviewed
  // (acme:checked)"), and whether that state came in.
  std::map<std::string, std::pair<std::size_t, bool>> states;
};

// What the exchange files hold, by localization file.
struct ExchangeInput {
  std::optional<std::string> reference;
  std::map<std::string, std::vector<SourcedUnit>> byFile;
};

// Reads one exchange file into `input`; throws ExchangeError for bad input.
void readExchangeFile(const fs::path& path, const ImportOptions& options, ExchangeInput& input,
                      std::set<std::pair<std::string, std::string>>& seen) {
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
  std::optional<std::string>& reference = input.reference;
  if (!catalog.sourceLanguage.empty()) {
    if (reference && !sameLanguage(*reference, catalog.sourceLanguage)) {
      throw ExchangeError(display(path) + ": the file's reference language is \"" +
                          catalog.sourceLanguage + "\", not \"" + *reference + "\"");
    }
    if (!reference) reference = catalog.sourceLanguage;
  }
  for (TranslationUnit& unit : catalog.units) {
    std::string where = display(path) + ":" + std::to_string(unit.line) + ": ";
    if (!utilities::detail::isValidUtf8(unit.file)) {
      throw ExchangeError(where + "the file name \"" + escapeInvalidUtf8(unit.file) +
                          "\" is not valid UTF-8");
    }
    if (!isInsideFolder(unit.file)) {
      throw ExchangeError(where + "the file name \"" + unit.file +
                          "\" is not a path inside the language's folder");
    }
    // "./Dialogs" and "Dialogs" are one file, edited once.
    const std::u8string normal = fs::u8path(unit.file).lexically_normal().generic_u8string();
    unit.file.assign(normal.begin(), normal.end());
    if (!seen.emplace(unit.file, unit.id).second) {
      throw ExchangeError(where + "a second unit for Id " + quotedId(unit.id) + " of " + unit.file);
    }
    std::string file = unit.file;
    input.byFile[file].push_back({std::move(unit), std::move(where)});
  }
}

// Where the import of the units of one localization file goes.
struct ImportTarget {
  const ImportOptions& options;
  const AcceptedStates& accepted;
  const PluralRules& rules;
  fs::path referenceDir;
  fs::path languageDir;
  TranslationRecords& records;
  std::ostream& err;
  bool skippedStale = false;
};

// The editor of the language's file `name`, made like its reference when
// the language lacks it.
LocalizeEditor languageEditor(const fs::path& languagePath, const std::optional<std::string>& bytes,
                              const std::string& referenceBytes) {
  std::error_code error;
  if (!bytes && fs::exists(languagePath, error)) {
    throw ExchangeError(display(languagePath) + ": not a regular file that can be read");
  }
  return bytes ? LocalizeEditor(display(languagePath), *bytes)
               : LocalizeEditor::emptyLike(display(languagePath), referenceBytes);
}

// Whether the unit comes in: not stale (unless accepted), in a state that
// is accepted; counts it.
bool comesIn(const SourcedUnit& sourced, const std::vector<std::string>& sources,
             ImportTarget& target, FileCounts& counts) {
  const TranslationUnit& unit = sourced.unit;
  if (std::find(sources.begin(), sources.end(), unit.source) == sources.end()) {
    ++counts.stale;
    if (!target.options.acceptStale) {
      target.skippedStale = true;
      target.err << sourced.where << "warning: Id " << quotedId(unit.id)
                 << " is stale: its source is no longer the reference's text; skipped\n";
      return false;
    }
  }
  const bool accepted = target.accepted.accepts(unit.state);
  const std::string label =
      unit.subState.empty() ? unit.state : unit.state + " (" + unit.subState + ")";
  auto& state = counts.states[label];
  ++state.first;
  state.second = accepted;
  return accepted;
}

// Imports the units of the localization file `name`; returns its counts and
// appends the file to `writes` when it changes.
FileCounts importFile(const std::string& name, const std::vector<SourcedUnit>& units,
                      ImportTarget& target, std::vector<std::pair<fs::path, std::string>>& writes) {
  const fs::path referencePath = localizationPath(target.referenceDir, name);
  const std::optional<std::string> referenceBytes = readRegularFile(referencePath);
  if (!referenceBytes) {
    throw ExchangeError(units.front().where + "a unit for the file \"" + name +
                        "\", which the reference does not have (" + display(referencePath) + ")");
  }
  const LocalizeEditor referenceFile(display(referencePath), *referenceBytes);
  const fs::path languagePath = localizationPath(target.languageDir, name);
  const std::optional<std::string> languageBytes = readRegularFile(languagePath);
  LocalizeEditor editor = languageEditor(languagePath, languageBytes, *referenceBytes);
  FileCounts counts;
  for (const SourcedUnit& sourced : units) {
    const TranslationUnit& unit = sourced.unit;
    const std::vector<std::string> sources = referenceSources(referenceFile, sourced, target.rules);
    if (sources.empty()) {
      throw ExchangeError(sourced.where + "Id " + quotedId(unit.id) +
                          " is not in the reference's " + display(referencePath));
    }
    if (!unit.target || !comesIn(sourced, sources, target, counts)) continue;
    try {
      editor.setLike(unit.id, *unit.target, referenceFile);
    } catch (const EditError& problem) {
      throw ExchangeError(sourced.where + "Id " + quotedId(unit.id) + ": " + problem.what());
    }
    // What it was translated from: the unit's source, which is the
    // reference's text unless a stale unit was accepted.
    const std::string* before = target.records.find(name, unit.id);
    if (editor.text(unit.id) != unit.target || (before != nullptr && *before != unit.source))
      target.records.set(name, unit.id, unit.source);
  }
  counts.changed = editor.changed();
  counts.added = editor.added();
  if (counts.changed + counts.added > 0) {
    std::string bytes = editor.result();
    if (!languageBytes || bytes != *languageBytes)
      writes.emplace_back(languagePath, std::move(bytes));
  }
  return counts;
}

void printCounts(std::ostream& out, const std::string& path, const FileCounts& counts) {
  out << path << ": " << counts.changed << " changed, " << counts.added << " added, "
      << counts.stale << " stale";
  for (const auto& [state, figure] : counts.states) {
    out << ", " << figure.first << ' ' << state << (figure.second ? "" : " (skipped)");
  }
  out << '\n';
}

// Adds the language's records to `writes` when the import changed them.
void writeRecords(const fs::path& languageDir, const TranslationRecords& records,
                  std::vector<std::pair<fs::path, std::string>>& writes, std::ostream& out) {
  const fs::path path = TranslationRecords::pathIn(languageDir);
  const std::string bytes = records.bytes();
  const std::optional<std::string> old = readRegularFile(path);
  if (old ? *old == bytes : records.size() == 0) return;
  writes.emplace_back(path, bytes);
  out << display(path) << ": " << records.size() << " recorded\n";
}

}  // namespace

int runImport(const ImportOptions& options, std::ostream& out, std::ostream& err) {
  try {
    const AcceptedStates accepted(options.acceptStates);
    ExchangeInput input{options.reference, {}};
    std::set<std::pair<std::string, std::string>> seen;
    for (const fs::path& path : options.files) readExchangeFile(path, options, input, seen);
    if (!input.reference)
      throw ExchangeError("the files name no reference language: give --reference");
    // It may come from an exchange file: it names a folder of the root.
    const fs::path referenceDir =
        findLanguageFolder(options.root, *input.reference, "the reference language").path;
    const LanguageFolder languageFolder =
        findLanguageFolder(options.root, options.language, "the language");
    const fs::path& languageDir = languageFolder.path;
    // From the first read of a language file to the last rename, no other
    // import changes the folder: each sees the other's changes whole.
    std::optional<FolderLock> lock;
    if (!options.dryRun) {
      makeFolderInside(options.root, languageDir);
      lock.emplace(languageDir, [&](const fs::path& path) {
        printError(err, "another import is writing into " + display(languageDir) +
                            "; waiting for it (" + display(path) + ")");
      });
      // Left by imports killed part-way; no other import runs now.
      removeStaleStaging(languageDir);
    }
    TranslationRecords records = recordsOf(languageDir);  // read under the lock, as the files
    const PluralRules rules(languageFolder.asked);
    ImportTarget target{options, accepted, rules, referenceDir, languageDir, records, err};

    std::vector<std::pair<fs::path, std::string>> writes;
    std::vector<std::pair<std::string, FileCounts>> summary;
    for (const auto& [name, units] : input.byFile) {
      summary.emplace_back(display(localizationPath(languageDir, name)),
                           importFile(name, units, target, writes));
    }
    std::ostringstream recorded;
    writeRecords(languageDir, records, writes, recorded);

    // Written first: the counts are printed only once they are true.
    if (!options.dryRun && !writes.empty()) {
      writeFilesAtomically(writes, options.beforeRename, options.root);
    }
    for (const auto& [path, counts] : summary) printCounts(out, path, counts);
    out << recorded.str();
    if (options.dryRun) out << "dry run: nothing written\n";
    return target.skippedStale ? exit_status::kNo : exit_status::kSuccess;
  } catch (const ToolError& problem) {
    // Bad input is found before any file is touched; the command line
    // prints the error, as it prints export's.
    throw ExchangeError(std::string(problem.what()) + "; nothing written");
  } catch (const WriteRefused& problem) {
    throw ExchangeError(std::string(problem.what()) + "; nothing written");
  }
}

int runAccept(const AcceptOptions& options, std::ostream& out, std::ostream&) {
  const LanguageFolder referenceFolder =
      findLanguageFolder(options.root, options.reference, "the reference language");
  const fs::path& referenceDir = referenceFolder.path;
  std::error_code error;
  if (!referenceFolder.exists) {
    throw ExchangeError("the reference folder is missing: " + display(referenceDir));
  }
  const std::vector<std::string> names = localizationFilesBelow(referenceDir);
  std::vector<std::pair<fs::path, std::string>> writes;
  for (const std::string& language : options.languages) {
    const fs::path languageDir = findLanguageFolder(options.root, language, "the language").path;
    if (!fs::is_directory(languageDir, error))
      throw ExchangeError("the language folder is missing: " + display(languageDir));
    // Today's state, whole: records of entries or files gone go too.
    TranslationRecords records;
    for (const std::string& name : names) {
      const AnalysedFile reference = analysed(name, localizationPath(referenceDir, name));
      TextsById referenceTexts;
      referenceTexts.reserve(reference.entries.size());
      for (const AnalysedEntry& entry : reference.entries) referenceTexts.add(entry.id, entry.text);
      const auto referenceText = [&](std::string_view id) { return referenceTexts.find(id); };
      for (const auto& [id, text] : languageTexts(name, languageDir)) {
        if (const std::string* from = translatedFrom(id, referenceText))
          records.set(name, id, *from);
      }
    }
    writes.emplace_back(TranslationRecords::pathIn(languageDir), records.bytes());
    out << display(writes.back().first) << ": " << records.size() << " recorded\n";
  }
  writeFilesAtomically(writes);
  return exit_status::kSuccess;
}

}  // namespace orv::tools
