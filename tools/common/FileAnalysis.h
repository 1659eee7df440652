// One localization file read by the library's rules, with lines: the
// entries the library will answer and every problem found on the way.
//
// The file is parsed once; `check` reports the problems, `compare` and
// `export` work on the entries, so all of them see exactly what the library
// answers.
#ifndef ORV_TOOLS_COMMON_FILEANALYSIS_H_
#define ORV_TOOLS_COMMON_FILEANALYSIS_H_

#include "common/EntryContext.h"
#include "common/Report.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

/// One entry the library holds: the first accepted occurrence of its Id.
struct AnalysedEntry {
  std::string id;
  std::string text;  // as the library answers it, byte for byte
  long line;         // 1-based line of the entry element
  // Conventions the library ignores and the tool honours (see README):
  bool formatted = true;     // formatted="false": the text holds no printf placeholders
  bool translatable = true;  // translatable="false", translate="no", its:translate="no",
                             // comment="{Locked}..." or a text that is an Android resource
                             // reference ("@string/name")
  bool cut = false;          // the text is not all the entry holds (mixed content, not text)
  std::vector<std::string> suppressed{};  // the kinds suppress="..." names for this entry
};

/// Whether `entry` is to be translated: false for translatable="false",
/// XLIFF/ITS translate="no", a comment starting with "{Locked}" and a text
/// that is wholly an Android resource reference. Such an entry is not
/// demanded of a language and not exported.
bool isTranslatable(const AnalysedEntry& entry) noexcept;

/// The entries of `entries` that are to be translated, in their order.
std::vector<AnalysedEntry> translatableEntries(const std::vector<AnalysedEntry>& entries);

/// Whether the entry's suppress attribute names `kind`.
bool isSuppressed(const AnalysedEntry& entry, std::string_view kind) noexcept;
bool isSuppressed(const AnalysedEntry& entry, ProblemKind kind) noexcept;

struct AnalysedFile {
  FileReport report;                   // report.entries == entries.size()
  std::vector<AnalysedEntry> entries;  // in document order
  bool readable = false;               // a regular file was read (it may still not parse)
  // With Analysis::Contexts, the context of each entry that has something
  // to tell (a note, or a text that is not whole), by Id; else none.
  std::map<std::string, EntryContext, std::less<>> contexts{};
};

/// What a reading of a file looks for beside its entries.
enum class Analysis {
  Full,      // every problem `check` reports
  Entries,   // no scan for well-formedness by a strict parser (a warning on
             // a file the library reads all the same): for commands that
             // work on the entries and heed only the errors of reading
  Contexts,  // as Entries, with each entry's context for translators
             // (AnalysedFile::contexts), found in the same walk: for export
  Texts,     // each entry's Id, text and line alone (its other fields keep
             // their defaults), and no problem but the errors that stop a
             // reading (no file, no parse, no Entries element): for a
             // reader of a language's texts
};

/// Reads the file at `path`, asked for as `name`. A large file's entries
/// are checked on `jobs` threads (0: as threadCount says); the result does
/// not depend on it.
AnalysedFile analyseFile(std::string name, std::filesystem::path path,
                         Analysis analysis = Analysis::Full, std::size_t jobs = 0);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_FILEANALYSIS_H_
