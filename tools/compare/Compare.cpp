#include "compare/Compare.h"

#include "common/ExitStatus.h"
#include "common/FileAnalysis.h"
#include "common/LocalizationFiles.h"
#include "common/Parallel.h"
#include "common/PluralRules.h"
#include "compare/Placeholders.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kOther = 5;  // index of "other" in kPluralCategories

// The problems of reading a file that make it compare as empty; the rest of
// what `check` finds is `check`'s to report.
bool makesFileEmpty(const Problem& problem) {
  return problem.kind == ProblemKind::Unreadable || problem.kind == ProblemKind::Parse ||
         problem.kind == ProblemKind::NoEntries;
}

// A plural message of the reference.
struct ReferencePlural {
  std::array<std::size_t, 6> forms;  // the entry of each form, kNone where absent
  std::size_t fullest = kNone;       // the form every form is held against
  // The keys of the placeholders that carry the count, which a form for
  // one number alone may leave out.
  std::vector<std::string> countKeys;
};

// One reference file, read once and prepared for every language.
struct ReferenceFile {
  AnalysedFile file;
  std::vector<std::vector<Placeholder>> placeholders;  // per entry
  // Plural messages by name.
  std::unordered_map<std::string_view, ReferencePlural> plurals;
  std::vector<bool> isPluralForm;  // per entry
};

std::size_t neededForms(const PluralRules& rules) {
  std::size_t count = 0;
  for (std::size_t c = 0; c < kPluralCategories.size(); ++c) count += rules.has(c);
  return count;
}

// The form whose placeholders every form of a plural is held against: the
// reference's "other" (it carries the count), else the one with the most.
std::size_t fullestForm(const ReferenceFile& reference, const std::array<std::size_t, 6>& forms) {
  if (forms[kOther] != kNone) return forms[kOther];
  std::size_t best = kNone;
  for (const std::size_t entry : forms) {
    if (entry == kNone) continue;
    if (best == kNone ||
        reference.placeholders[entry].size() > reference.placeholders[best].size()) {
      best = entry;
    }
  }
  return best;
}

// The placeholder that carries a plural's count: the first integer one, or
// the only one.
const Placeholder* countPlaceholder(const std::vector<Placeholder>& placeholders) {
  for (const Placeholder& p : placeholders) {
    if (p.integer) return &p;
  }
  return placeholders.size() == 1 ? &placeholders.front() : nullptr;
}

ReferenceFile prepareReference(AnalysedFile file, const PluralRules& rules) {
  ReferenceFile reference;
  reference.file = std::move(file);
  const std::vector<AnalysedEntry>& entries = reference.file.entries;
  reference.placeholders.reserve(entries.size());
  reference.isPluralForm.assign(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    reference.placeholders.push_back(scanPlaceholders(entries[i].text));
    if (const std::optional<PluralForm> form = pluralFormOf(entries[i].id)) {
      auto [it, inserted] = reference.plurals.try_emplace(form->message);
      if (inserted) it->second.forms.fill(kNone);
      it->second.forms[form->category] = i;
      reference.isPluralForm[i] = true;
    }
  }
  for (auto& [message, plural] : reference.plurals) {
    plural.fullest = fullestForm(reference, plural.forms);
    const std::vector<Placeholder>& expected = reference.placeholders[plural.fullest];
    // What the reference's own forms for one number leave out is the count
    // ("%1$d of 1 article" drops the total %2$d); without such a form, the
    // first integer placeholder, or the only one.
    for (std::size_t c = 0; c < plural.forms.size(); ++c) {
      if (plural.forms[c] == kNone || plural.forms[c] == plural.fullest || rules.coversSeveral(c))
        continue;
      for (const Placeholder& p :
           comparePlaceholders(expected, reference.placeholders[plural.forms[c]]).missing) {
        if (std::find(plural.countKeys.begin(), plural.countKeys.end(), p.key) ==
            plural.countKeys.end()) {
          plural.countKeys.push_back(p.key);
        }
      }
    }
    if (plural.countKeys.empty()) {
      if (const Placeholder* count = countPlaceholder(expected))
        plural.countKeys.push_back(count->key);
    }
  }
  return reference;
}

class FileComparer {
 public:
  FileComparer(const ReferenceFile& reference, const AnalysedFile& translation,
               const PluralRules& rules, const std::string& language, bool identical,
               FileComparison& result)
      : reference_(reference),
        translation_(translation),
        rules_(rules),
        language_(language),
        identical_(identical),
        result_(result) {}

  void run() {
    const std::vector<AnalysedEntry>& entries = translation_.entries;
    index_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].id, i);
    used_.assign(entries.size(), false);

    std::set<std::string_view> pluralsDone;
    const std::vector<AnalysedEntry>& referenceEntries = reference_.file.entries;
    for (std::size_t r = 0; r < referenceEntries.size(); ++r) {
      if (reference_.isPluralForm[r]) {
        const std::string_view message = pluralFormOf(referenceEntries[r].id)->message;
        if (pluralsDone.insert(message).second)
          comparePlural(message, reference_.plurals.at(message));
      } else {
        compareEntry(r);
      }
    }
    for (std::size_t t = 0; t < entries.size(); ++t) {
      if (used_[t]) continue;
      ++counts().extra;
      add(Severity::Warning, ProblemKind::ExtraEntry, t,
          "Id " + quotedId(entries[t].id) + " is not in the reference; nothing asks for it");
    }
  }

 private:
  CompareCounts& counts() { return result_.counts; }

  void add(Severity severity, ProblemKind kind, std::size_t translationEntry, std::string message) {
    const AnalysedEntry& entry = translation_.entries[translationEntry];
    push({severity, kind, entry.line, std::move(message), entry.id}, result_.path);
  }
  void push(Problem problem, const fs::path& path) {
    counts().count(problem);
    result_.problems.push_back({std::move(problem), path});
  }

  std::optional<std::size_t> find(std::string_view id) {
    const auto found = index_.find(id);
    if (found == index_.end()) return std::nullopt;
    used_[found->second] = true;
    return found->second;
  }

  void compareEntry(std::size_t r) {
    const AnalysedEntry& entry = reference_.file.entries[r];
    ++counts().needed;
    const std::optional<std::size_t> t = find(entry.id);
    if (!t) {
      ++counts().missing;
      push({Severity::Error, ProblemKind::MissingEntry, entry.line,
            "Id " + quotedId(entry.id) + " is missing in " + language_, entry.id},
           result_.referencePath);
      return;
    }
    ++counts().translated;
    const std::vector<Placeholder> placeholders = scanPlaceholders(translation_.entries[*t].text);
    const PlaceholderDifference difference =
        comparePlaceholders(reference_.placeholders[r], placeholders);
    if (!difference.empty()) {
      ++counts().faulty;
      add(Severity::Error, ProblemKind::Placeholder, *t, placeholderMessage(entry.id, difference));
    }
    checkIdentical(r, *t);
  }

  void checkIdentical(std::size_t r, std::size_t t) {
    const std::string& text = reference_.file.entries[r].text;
    if (!identical_ || text != translation_.entries[t].text) return;
    add(Severity::Warning, ProblemKind::Identical, t,
        "Id " + quotedId(translation_.entries[t].id) + " has the reference's text \"" +
            escapeField(text.substr(0, 60)) + (text.size() > 60 ? "...\"" : "\""));
  }

  static std::string placeholderMessage(std::string_view id,
                                        const PlaceholderDifference& difference) {
    std::string message = "Id " + quotedId(id) + ": placeholders differ from the reference's:";
    if (!difference.missing.empty())
      message += " missing " + describePlaceholders(difference.missing);
    if (!difference.missing.empty() && !difference.extra.empty()) message += ";";
    if (!difference.extra.empty()) message += " extra " + describePlaceholders(difference.extra);
    return message;
  }

  void comparePlural(std::string_view message, const ReferencePlural& plural) {
    const std::array<std::size_t, 6>& referenceForms = plural.forms;
    const std::string name(message);
    std::array<std::size_t, 6> forms;
    for (std::size_t c = 0; c < forms.size(); ++c) {
      forms[c] = find(name + "#" + std::string(kPluralCategories[c])).value_or(kNone);
    }
    const std::size_t needed = neededForms(rules_);
    counts().needed += needed;
    const std::vector<Placeholder>& expected = reference_.placeholders[plural.fullest];

    std::string lacking;
    std::size_t firstPresent = kNone;
    for (std::size_t c = 0; c < forms.size(); ++c) {
      if (forms[c] == kNone) {
        if (rules_.has(c))
          lacking += (lacking.empty() ? "" : ", ") + std::string(kPluralCategories[c]);
        continue;
      }
      if (firstPresent == kNone) firstPresent = forms[c];
      const AnalysedEntry& entry = translation_.entries[forms[c]];
      if (!rules_.has(c)) {
        ++counts().extra;
        add(Severity::Warning, ProblemKind::ExtraPluralForm, forms[c],
            "Id " + quotedId(entry.id) + ": " + language_ + " has no plural form \"" +
                std::string(kPluralCategories[c]) + "\" (its forms: " + rules_.categoryList() +
                ")");
        continue;
      }
      ++counts().translated;
      checkPluralForm(c, forms[c], expected, plural.countKeys);
      if (referenceForms[c] != kNone) checkIdentical(referenceForms[c], forms[c]);
    }
    const std::size_t lackingCount = needed - std::min(needed, presentNeeded(forms));
    counts().missing += lackingCount;
    if (lackingCount == 0) return;
    if (firstPresent == kNone) {
      const AnalysedEntry& first = reference_.file.entries[fullestOrFirst(referenceForms)];
      push({Severity::Error, ProblemKind::MissingEntry, first.line,
            "plural " + quotedId(message) + " is missing in " + language_ +
                ", which needs the forms " + lacking,
            first.id},
           result_.referencePath);
      return;
    }
    add(Severity::Error, ProblemKind::MissingPluralForm, firstPresent,
        "plural " + quotedId(message) + " lacks the form" + (lackingCount == 1 ? " " : "s ") +
            lacking + " that " + language_ + " needs");
  }

  std::size_t presentNeeded(const std::array<std::size_t, 6>& forms) const {
    std::size_t present = 0;
    for (std::size_t c = 0; c < forms.size(); ++c) present += forms[c] != kNone && rules_.has(c);
    return present;
  }

  static std::size_t fullestOrFirst(const std::array<std::size_t, 6>& forms) {
    return *std::min_element(forms.begin(), forms.end());  // kNone is the largest
  }

  void checkPluralForm(std::size_t category, std::size_t t,
                       const std::vector<Placeholder>& expected,
                       const std::vector<std::string>& countKeys) {
    const AnalysedEntry& entry = translation_.entries[t];
    PlaceholderDifference difference = comparePlaceholders(expected, scanPlaceholders(entry.text));
    bool faulty = false;
    std::string dropped;
    std::erase_if(difference.missing, [&](const Placeholder& p) {
      if (std::find(countKeys.begin(), countKeys.end(), p.key) == countKeys.end()) return false;
      dropped += (dropped.empty() ? "" : ", ") + p.spelling;
      return true;
    });
    // A form for one number alone may spell it out ("One article").
    if (!dropped.empty() && rules_.coversSeveral(category)) {
      faulty = true;
      add(Severity::Error, ProblemKind::PluralCount, t,
          "Id " + quotedId(entry.id) + " drops the count " + dropped + ", but in " + language_ +
              " the form \"" + std::string(kPluralCategories[category]) + "\" stands for " +
              rules_.examples(category));
    }
    if (!difference.empty()) {
      faulty = true;
      add(Severity::Error, ProblemKind::Placeholder, t, placeholderMessage(entry.id, difference));
    }
    counts().faulty += faulty;
  }

  const ReferenceFile& reference_;
  const AnalysedFile& translation_;
  const PluralRules& rules_;
  const std::string& language_;
  bool identical_;
  FileComparison& result_;
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<bool> used_;
};

bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// A language is one folder right below the root.
bool isFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

// Says that `name` cannot be a language: "en/" is a path, not the name of
// a folder right below the root.
std::string notAFolderName(const std::string& what, const std::string& name) {
  return "the " + what + " \"" + name +
         "\" is not the name of one folder right below the root (no /, \\, . or ..)";
}

std::vector<std::string> languageFolders(const fs::path& root, const std::string& reference) {
  std::vector<std::string> languages;
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (!it->is_directory(ignored)) continue;
    const std::u8string name = it->path().filename().u8string();
    std::string language(name.begin(), name.end());
    if (language == reference) continue;
    if (localizationFilesBelow(it->path()).empty()) continue;
    languages.push_back(std::move(language));
  }
  if (error) throw CompareError("cannot list " + root.string() + ": " + error.message());
  std::sort(languages.begin(), languages.end());
  return languages;
}

// Subfolders below `directory` that cannot be listed: the files in them
// are not compared, which is an error of its own.
std::vector<ComparedProblem> unlistedFolders(const fs::path& directory) {
  std::vector<ComparedProblem> problems;
  for (const FoundFile& found : scanLocalizationFolder(directory)) {
    if (found.kind != FoundFile::Kind::UnreadableFolder) continue;
    problems.push_back(
        {Problem{Severity::Error, ProblemKind::UnreadableFolder, 0,
                 "is " + found.what + "; the files in it are not compared", std::nullopt},
         found.path});
  }
  return problems;
}

// Holds one language against the prepared reference files.
LanguageComparison compareLanguage(const Comparison& comparison, const std::string& language,
                                   const std::vector<ReferenceFile>& referenceFiles,
                                   bool identical) {
  const fs::path& root = comparison.root;
  const std::string& reference = comparison.reference;
  LanguageComparison result;
  result.language = language;
  result.directory = root / language;
  const PluralRules rules(language);
  result.locale = rules.locale();
  result.knownLocale = rules.known();
  for (std::size_t c = 0; c < kPluralCategories.size(); ++c) {
    if (rules.has(c)) result.pluralForms.emplace_back(kPluralCategories[c]);
  }
  if (!rules.known()) {
    Problem problem{Severity::Warning, ProblemKind::UnknownLocale, 0,
                    "ICU has no plural rules for the language \"" + language +
                        "\"; the root locale's rules apply (every number is \"other\")",
                    std::nullopt};
    result.counts.count(problem);
    result.problems.push_back({std::move(problem), result.directory});
  }
  for (ComparedProblem& problem : unlistedFolders(result.directory)) {
    result.counts.count(problem.problem);
    result.problems.push_back(std::move(problem));
  }
  const std::vector<std::string> names = localizationFilesBelow(result.directory);
  std::size_t next = 0;  // both lists are sorted bytewise: merge them
  for (std::size_t r = 0; r <= referenceFiles.size(); ++r) {
    const bool end = r == referenceFiles.size();
    const std::string* referenceName = end ? nullptr : &referenceFiles[r].file.report.name;
    while (next < names.size() && (end || names[next] < *referenceName)) {
      FileComparison& file = result.files.emplace_back();
      file.name = names[next];
      file.path = localizationPath(result.directory, names[next]);
      file.referencePath = localizationPath(comparison.referenceDirectory, names[next]);
      file.presence = FilePresence::OnlyLanguage;
      const AnalysedFile translation = analyseFile(file.name, file.path);
      file.counts.extra = translation.entries.size();
      // The reference answers as for a missing file; say what is there.
      std::string there;
      if (std::error_code error; fs::exists(fs::symlink_status(file.referencePath, error))) {
        there = " (there is " + whyNotRead(file.referencePath) + ", not a regular file)";
      }
      Problem problem{
          Severity::Warning, ProblemKind::ExtraFile, 0,
          "only " + language + " has this file; the reference " + reference + " has none" + there,
          std::nullopt};
      file.counts.count(problem);
      file.problems.push_back({std::move(problem), file.path});
      ++next;
    }
    if (end) break;
    const ReferenceFile& referenceFile = referenceFiles[r];
    FileComparison& file = result.files.emplace_back();
    file.name = *referenceName;
    file.path = localizationPath(result.directory, file.name);
    file.referencePath = referenceFile.file.report.path;
    file.counts.reference = referenceFile.file.entries.size();
    if (next < names.size() && names[next] == *referenceName) {
      ++next;
      const AnalysedFile translation = analyseFile(file.name, file.path);
      for (const Problem& problem : translation.report.problems) {
        if (!makesFileEmpty(problem)) continue;
        file.counts.count(problem);
        file.problems.push_back({problem, file.path});
      }
      FileComparer(referenceFile, translation, rules, language, identical, file).run();
    } else {
      file.presence = FilePresence::OnlyReference;
      // The library answers as for a missing file; say what is there.
      std::string there;
      if (std::error_code error; fs::exists(fs::symlink_status(file.path, error))) {
        there = ": there is " + whyNotRead(file.path) + ", not a regular file";
      }
      Problem problem{Severity::Error, ProblemKind::MissingFile, 0,
                      "the file is missing in " + language + there + "; the reference has " +
                          utf8Path(file.referencePath),
                      std::nullopt};
      file.counts.count(problem);
      file.problems.push_back({std::move(problem), file.path});
      // Every entry the language needs is missing.
      AnalysedFile empty;
      FileComparison scratch;
      scratch.path = file.path;
      scratch.referencePath = file.referencePath;
      FileComparer(referenceFile, empty, rules, language, false, scratch).run();
      file.counts.needed = scratch.counts.needed;
      file.counts.missing = scratch.counts.missing;
    }
  }
  for (const FileComparison& file : result.files) result.counts.add(file.counts);
  return result;
}

}  // namespace

void CompareCounts::add(const CompareCounts& other) {
  reference += other.reference;
  needed += other.needed;
  translated += other.translated;
  missing += other.missing;
  extra += other.extra;
  faulty += other.faulty;
  errors += other.errors;
  warnings += other.warnings;
}

void CompareCounts::count(const Problem& problem) {
  (problem.severity == Severity::Error ? errors : warnings)++;
}

double CompareCounts::completeness() const noexcept {
  return needed == 0 ? 100.0
                     : 100.0 * static_cast<double>(translated) / static_cast<double>(needed);
}

int Comparison::status(bool strict) const noexcept {
  return errors > 0 || (strict && warnings > 0) ? exit_status::kNo : exit_status::kSuccess;
}

Comparison compareLanguages(const fs::path& root, const std::string& reference,
                            std::vector<std::string> languages, bool identical, std::size_t jobs) {
  if (!isDirectory(root)) throw CompareError("not a directory: " + root.string());
  if (!isFolderName(reference)) throw CompareError(notAFolderName("reference language", reference));
  if (!isDirectory(root / reference)) {
    throw CompareError(root.string() + " has no folder for the reference language \"" + reference +
                       "\"");
  }
  Comparison comparison;
  comparison.root = root;
  comparison.reference = reference;
  comparison.referenceDirectory = root / reference;

  const std::vector<std::string> referenceNames =
      localizationFilesBelow(comparison.referenceDirectory);
  if (referenceNames.empty()) {
    throw CompareError("the reference folder " + comparison.referenceDirectory.string() +
                       " holds no *.localize files");
  }
  if (languages.empty()) {
    languages = languageFolders(root, reference);
    if (languages.empty()) {
      throw CompareError(root.string() + " has no language folder besides the reference \"" +
                         reference + "\"");
    }
  }
  for (std::size_t i = 0; i < languages.size(); ++i) {
    const std::string& language = languages[i];
    if (language == reference) throw CompareError("\"" + language + "\" is the reference language");
    // Twice would count its problems twice.
    if (std::find(languages.begin(), languages.begin() + static_cast<std::ptrdiff_t>(i),
                  language) != languages.begin() + static_cast<std::ptrdiff_t>(i)) {
      throw CompareError("the language \"" + language + "\" is named twice");
    }
    if (!isFolderName(language)) throw CompareError(notAFolderName("language", language));
    if (!isDirectory(root / language)) {
      throw CompareError(root.string() + " has no folder for the language \"" + language + "\"");
    }
  }

  for (ComparedProblem& problem : unlistedFolders(comparison.referenceDirectory)) {
    ++comparison.errors;
    comparison.referenceProblems.push_back(std::move(problem));
  }
  const PluralRules referenceRules(reference);
  // Read once, on a few threads, then shared read-only by every language.
  std::vector<ReferenceFile> referenceFiles(referenceNames.size());
  std::vector<std::vector<Problem>> emptyingProblems(referenceNames.size());
  forEachIndex(
      referenceNames.size(),
      [&](std::size_t i) {
        const std::string& name = referenceNames[i];
        AnalysedFile file =
            analyseFile(name, localizationPath(comparison.referenceDirectory, name));
        for (const Problem& problem : file.report.problems) {
          if (makesFileEmpty(problem)) emptyingProblems[i].push_back(problem);
        }
        referenceFiles[i] = prepareReference(std::move(file), referenceRules);
      },
      jobs);
  for (std::size_t i = 0; i < referenceFiles.size(); ++i) {
    const AnalysedFile& file = referenceFiles[i].file;
    for (Problem& problem : emptyingProblems[i]) {
      ++comparison.errors;
      comparison.referenceProblems.push_back({std::move(problem), file.report.path});
    }
    comparison.referenceEntries += file.entries.size();
  }
  comparison.referenceFiles = referenceFiles.size();

  // Languages are independent of each other: they are compared on a few
  // threads, each result in its own place, so the output keeps the order.
  comparison.languages.resize(languages.size());
  forEachIndex(
      languages.size(),
      [&](std::size_t i) {
        comparison.languages[i] =
            compareLanguage(comparison, languages[i], referenceFiles, identical);
      },
      jobs);
  for (const LanguageComparison& result : comparison.languages) {
    comparison.errors += result.counts.errors;
    comparison.warnings += result.counts.warnings;
  }
  return comparison;
}

}  // namespace orv::tools
