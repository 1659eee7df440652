// Every language of a folder held against its reference language.
//
// ROOT holds one folder per language ("en", "de", "pt-BR", ...) with the
// same file names and Ids. Each file is read once, by the library's rules
// (analyseFile), so what is compared is what the library will answer. The
// comparison reports, with lines, files and Ids missing or extra in a
// language, texts whose placeholders differ from the reference's, and
// plural forms that the language's CLDR rules need or do not have.
#ifndef ORV_TOOLS_COMPARE_COMPARE_H_
#define ORV_TOOLS_COMPARE_COMPARE_H_

#include "common/Report.h"
#include "common/ToolError.h"
#include "compare/Placeholders.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::tools {

/// A problem with the file it points into: the translation's file, or the
/// reference's where the translation has no place for it (a missing Id).
struct ComparedProblem {
  Problem problem;
  std::filesystem::path path;
};

/// Entry figures. `needed` are the entries the language should have: the
/// reference's Ids, with each plural message counted in the forms the
/// language's rules have; translated + missing == needed.
struct CompareCounts {
  std::size_t reference = 0;  // entries of the reference
  std::size_t needed = 0;
  std::size_t translated = 0;  // needed entries the language has (faulty ones too)
  std::size_t missing = 0;
  std::size_t extra = 0;   // entries the reference does not ask for
  std::size_t faulty = 0;  // translated entries whose placeholders are wrong
  std::size_t outdated = 0;  // translated from a reference text that has changed since
  std::size_t unknown = 0;   // translated entries with no record of what they came from
  std::size_t errors = 0;
  std::size_t warnings = 0;

  void add(const CompareCounts& other);
  void count(const Problem& problem);
  /// translated / needed in per cent; 100 when nothing is needed.
  double completeness() const noexcept;
};

enum class FilePresence { Both, OnlyReference, OnlyLanguage };

struct FileComparison {
  std::string name;                     // as the library is asked for it: "sub/Dialogs"
  std::filesystem::path path;           // the language's file, whether or not it exists
  std::filesystem::path referencePath;  // the reference's file, whether or not it exists
  FilePresence presence = FilePresence::Both;
  CompareCounts counts;
  std::vector<ComparedProblem> problems;
};

struct LanguageComparison {
  std::string language;  // the folder's name
  std::filesystem::path directory;
  std::string locale;  // the ICU locale whose plural rules apply
  bool knownLocale = false;
  std::vector<std::string> pluralForms;   // the categories the rules have
  CompareCounts counts;                   // over all files
  std::vector<ComparedProblem> problems;  // about the language as a whole
  std::vector<FileComparison> files;
};

struct Comparison {
  std::filesystem::path root;
  std::string reference;
  std::filesystem::path referenceDirectory;
  std::size_t referenceFiles = 0;
  std::size_t referenceEntries = 0;
  std::vector<ComparedProblem> referenceProblems;  // reference files that cannot be read
  std::vector<LanguageComparison> languages;
  std::size_t errors = 0;
  std::size_t warnings = 0;

  /// 1 when there are errors, or warnings under `strict`; else 0.
  int status(bool strict) const noexcept;
};

/// Bad use: a folder that is not there, a reference without files.
class CompareError : public ToolError {
 public:
  using ToolError::ToolError;
};

/// The placeholder families to read in the file asked for as `name`
/// ("sub/Help"); every family when not given.
using FamilyChoice = std::function<PlaceholderFamilies(const std::string& name)>;

/// Compares `languages` (empty: every other folder of `root` that holds
/// *.localize files) with `reference`. With `identical`, texts equal to the
/// reference's are reported too. Files are read and languages compared on
/// threadCount(jobs) threads; the result is the same for any count. Throws
/// CompareError for bad use.
Comparison compareLanguages(const std::filesystem::path& root, const std::string& reference,
                            std::vector<std::string> languages, bool identical = false,
                            const FamilyChoice& families = {}, std::size_t jobs = 0);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMPARE_COMPARE_H_
