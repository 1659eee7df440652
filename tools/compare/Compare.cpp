#include "compare/Compare.h"

#include "common/ExitStatus.h"
#include "common/FileAnalysis.h"
#include "common/LocalizationFiles.h"
#include "common/Parallel.h"
#include "common/PluralRules.h"
#include "compare/EntryIndex.h"
#include "compare/Outdated.h"
#include "compare/Placeholders.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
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
  // What the reference's own forms for one number leave out ("Seen once"
  // for "Seen %s times"): a translation's form for one number may too.
  std::vector<std::string> droppable;
};

// One reference file, read once and prepared for every language.
struct ReferenceFile {
  AnalysedFile file;
  PlaceholderFamilies families = kAllPlaceholderFamilies;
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

// The placeholder that carries a plural's count: the first integer one. A
// string (an application's name) is never the count.
const Placeholder* countPlaceholder(const std::vector<Placeholder>& placeholders) {
  for (const Placeholder& p : placeholders) {
    if (p.integer) return &p;
  }
  return nullptr;
}

// The families to read in an entry: formatted="false" on either side means
// that the text holds no printf placeholders ("96%-a" is text).
PlaceholderFamilies entryFamilies(PlaceholderFamilies families, const AnalysedEntry& reference,
                                  const AnalysedEntry* translation = nullptr) {
  if (!reference.formatted || (translation != nullptr && !translation->formatted))
    families &= ~static_cast<unsigned>(PlaceholderFamily::Printf);
  return families;
}

ReferenceFile prepareReference(AnalysedFile file, const PluralRules& rules,
                               PlaceholderFamilies families, std::size_t jobs) {
  ReferenceFile reference;
  reference.file = std::move(file);
  reference.families = families;
  const std::vector<AnalysedEntry>& entries = reference.file.entries;
  // Each text's placeholders are its own: a large file's are scanned on
  // several threads.
  constexpr std::size_t kLeast = 4096;
  reference.placeholders.resize(entries.size());
  const Ranges pieces(entries.size(), kLeast, jobs);
  forEachIndex(
      pieces.size(),
      [&](std::size_t piece) {
        for (auto [i, end] = pieces[piece]; i < end; ++i) {
          reference.placeholders[i] =
              scanPlaceholders(entries[i].text, entryFamilies(families, entries[i]));
        }
      },
      jobs);
  reference.isPluralForm.assign(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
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
        plural.droppable.push_back(p.key);
        if (p.integer && std::find(plural.countKeys.begin(), plural.countKeys.end(), p.key) ==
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

// The spellings of `placeholders`, for the JSON lists.
std::vector<std::string> spellings(const std::vector<Placeholder>& placeholders) {
  std::vector<std::string> out;
  out.reserve(placeholders.size());
  for (const Placeholder& p : placeholders) out.push_back(p.spelling);
  return out;
}

// A difference split by cause: inline tags are a kind of their own.
std::pair<PlaceholderDifference, PlaceholderDifference> splitMarkup(PlaceholderDifference all) {
  PlaceholderDifference markup;
  const auto move = [](std::vector<Placeholder>& from, std::vector<Placeholder>& to) {
    for (Placeholder& p : from) {
      if (p.family == PlaceholderFamily::Markup) to.push_back(std::move(p));
    }
    std::erase_if(from, [](const Placeholder& p) { return p.family == PlaceholderFamily::Markup; });
  };
  move(all.missing, markup.missing);
  move(all.extra, markup.extra);
  return {std::move(all), std::move(markup)};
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
    used_.assign(entries.size(), false);

    std::set<std::string_view> pluralsDone;
    const std::vector<AnalysedEntry>& referenceEntries = reference_.file.entries;
    for (const AnalysedEntry& entry : referenceEntries) {
      if (const auto form = numerusForm(entry.id); form && form->second == 0)
        numerusMessages_.insert(form->first);
    }
    for (std::size_t r = 0; r < referenceEntries.size(); ++r) {
      if (!isTranslatable(referenceEntries[r])) {
        checkUntranslatable(r);
      } else if (reference_.isPluralForm[r]) {
        const std::string_view message = pluralFormOf(referenceEntries[r].id)->message;
        if (pluralsDone.insert(message).second)
          comparePlural(message, reference_.plurals.at(message));
      } else {
        compareEntry(r);
      }
    }
    for (std::size_t t = 0; t < entries.size(); ++t) {
      if (used_[t] || isOwnNumerusForm(entries[t].id)) continue;
      ++counts().extra;
      add(Severity::Warning, ProblemKind::ExtraEntry, t,
          "Id " + quotedId(entries[t].id) + " is not in the reference; nothing asks for it");
    }
  }

 private:
  CompareCounts& counts() { return result_.counts; }

  // Adds a finding on translation entry `translationEntry` unless that
  // entry or the reference's (`r`, where there is one) suppresses its kind.
  bool add(Severity severity, ProblemKind kind, std::size_t translationEntry, std::string message,
           std::size_t r = kNone) {
    const AnalysedEntry& entry = translation_.entries[translationEntry];
    if (isSuppressed(entry, kind) || (r != kNone && isSuppressed(reference_.file.entries[r], kind)))
      return false;
    push({severity, kind, entry.line, std::move(message), entry.id}, result_.path);
    return true;
  }
  void push(Problem problem, const fs::path& path) {
    counts().count(problem);
    result_.problems.push_back({std::move(problem), path});
  }

  std::optional<std::size_t> find(std::string_view id) {
    const std::optional<std::size_t> found = index_.find(id);
    if (found) used_[*found] = true;
    return found;
  }

  // An entry the reference marks as not to be translated: not needed; a
  // translation of it is answered by the library all the same.
  void checkUntranslatable(std::size_t r) {
    const AnalysedEntry& entry = reference_.file.entries[r];
    const std::optional<std::size_t> t = find(entry.id);
    if (!t) return;
    ++counts().extra;
    add(Severity::Warning, ProblemKind::Untranslatable, *t,
        "Id " + quotedId(entry.id) + " is not to be translated (the reference marks it so), but " +
            language_ + " has a translation, which the library answers",
        r);
  }

  void compareEntry(std::size_t r) {
    const AnalysedEntry& entry = reference_.file.entries[r];
    const std::optional<std::size_t> t = find(entry.id);
    // Id#1 where the language has one form (ja) is never asked of it.
    if (!t && isPastTheLanguagesForms(entry.id)) return;
    ++counts().needed;
    if (!t) {
      ++counts().missing;
      if (isSuppressed(entry, ProblemKind::MissingEntry)) return;
      push({Severity::Error, ProblemKind::MissingEntry, entry.line,
            "Id " + quotedId(entry.id) + " is missing in " + language_, entry.id},
           result_.referencePath);
      return;
    }
    ++counts().translated;
    // A reference cut short is the reference's fault, said once on it.
    if (!entry.cut) {
      std::vector<Placeholder> unformatted;
      PlaceholderDifference difference = comparePlaceholders(
          referencePlaceholders(r, *t, unformatted), translationPlaceholders(r, *t));
      if (isEarlierNumerusForm(entry.id) && !looksBroken(translation_.entries[*t].text)) {
        const std::string count = numerusCount(reference_.placeholders[r]);
        std::erase_if(difference.missing, [&](const Placeholder& p) { return p.key == count; });
      }
      counts().faulty += reportDifference(*t, r, std::move(difference));
    }
    checkIdentical(r, *t);
  }

  // The count of a Qt numerus message: %n, else its first Qt argument.
  static std::string numerusCount(const std::vector<Placeholder>& placeholders) {
    const Placeholder* first = nullptr;
    for (const Placeholder& p : placeholders) {
      if (p.key == "%n") return p.key;
      if (first == nullptr && p.family == PlaceholderFamily::Qt) first = &p;
    }
    return first != nullptr ? first->key : std::string();
  }

  // A placeholder written wrongly rather than left out: "% 1", or the
  // Arabic percent sign (U+066A) for '%'.
  static bool looksBroken(std::string_view text) {
    if (text.find("\xD9\xAA") != std::string_view::npos) return true;
    for (std::size_t at = text.find("% "); at != std::string_view::npos;
         at = text.find("% ", at + 1)) {
      if (at + 2 < text.size() && text[at + 2] >= '0' && text[at + 2] <= '9') return true;
    }
    return false;
  }

  // Qt's numerus forms are Id#0, Id#1, ... up to the language's count of
  // plural forms: the message and the index, for an Id of that shape.
  static std::optional<std::pair<std::string_view, std::size_t>> numerusForm(std::string_view id) {
    const std::size_t hash = id.rfind('#');
    if (hash == std::string_view::npos || hash + 1 == id.size() || id.size() - hash > 3 ||
        id.find_first_not_of("0123456789", hash + 1) != std::string_view::npos)
      return std::nullopt;
    const auto index = static_cast<std::size_t>(std::stoi(std::string(id.substr(hash + 1))));
    return std::pair(id.substr(0, hash), index);
  }

  // The index of `id` when it is a numerus form of one of the reference's
  // numerus messages, in a language whose count of forms we know.
  std::optional<std::size_t> referenceNumerusIndex(std::string_view id) const {
    const auto form = numerusForm(id);
    if (!form || !rules_.known() || !numerusMessages_.contains(form->first)) return std::nullopt;
    return form->second;
  }

  // A form the language has and the reference does not (Arabic's Id#2 ...
  // Id#5 beside English's Id#0 and Id#1): the language's own, asked of it,
  // not extra.
  bool isOwnNumerusForm(std::string_view id) const {
    const std::optional<std::size_t> index = referenceNumerusIndex(id);
    return index && *index < neededForms(rules_);
  }
  // A form of the reference's beyond the language's count (Id#1 in
  // Japanese, which has one): never asked of it.
  bool isPastTheLanguagesForms(std::string_view id) const {
    const std::optional<std::size_t> index = referenceNumerusIndex(id);
    return index && *index >= neededForms(rules_);
  }

  // Qt's numerus forms ("Files#0", "Files#1", ...) follow the language's
  // own rules, which we do not know: any form but the last may stand for
  // one number alone and spell its count out, so only the last must hold
  // it; a broken placeholder is reported all the same.
  bool isEarlierNumerusForm(std::string_view id) const {
    const auto form = numerusForm(id);
    return form &&
           index_.contains(std::string(form->first) + "#" + std::to_string(form->second + 1));
  }

  // The reference's placeholders as translation `t` is held against them:
  // where only the translation says formatted="false", neither text holds
  // printf placeholders, the reference's included (read again into `storage`).
  const std::vector<Placeholder>& referencePlaceholders(std::size_t r, std::size_t t,
                                                        std::vector<Placeholder>& storage) const {
    const AnalysedEntry& entry = reference_.file.entries[r];
    if (!entry.formatted || translation_.entries[t].formatted) return reference_.placeholders[r];
    storage = scanPlaceholders(entry.text,
                               entryFamilies(reference_.families, entry, &translation_.entries[t]));
    return storage;
  }

  std::vector<Placeholder> translationPlaceholders(std::size_t r, std::size_t t) const {
    const AnalysedEntry& entry = translation_.entries[t];
    return scanPlaceholders(entry.text,
                            entryFamilies(reference_.families, reference_.file.entries[r], &entry));
  }

  // Reports a difference as a placeholder and a markup finding; returns
  // whether the entry is faulty.
  bool reportDifference(std::size_t t, std::size_t r, PlaceholderDifference difference) {
    if (difference.empty()) return false;
    const std::string& id = translation_.entries[t].id;
    auto [placeholders, markup] = splitMarkup(std::move(difference));
    bool faulty = false;
    if (!placeholders.empty() && add(Severity::Error, ProblemKind::Placeholder, t,
                                     differenceMessage(id, "placeholders", placeholders), r)) {
      faulty = true;
      attachLists(placeholders);
    }
    if (!markup.empty() && add(Severity::Warning, ProblemKind::Markup, t,
                               differenceMessage(id, "inline tags", markup), r)) {
      attachLists(markup);
    }
    return faulty;
  }

  void attachLists(const PlaceholderDifference& difference) {
    result_.problems.back().problem.missing = spellings(difference.missing);
    result_.problems.back().problem.extra = spellings(difference.extra);
  }

  void checkIdentical(std::size_t r, std::size_t t) {
    const std::string& text = reference_.file.entries[r].text;
    if (!identical_ || text != translation_.entries[t].text) return;
    add(Severity::Warning, ProblemKind::Identical, t,
        "Id " + quotedId(translation_.entries[t].id) + " has the reference's text \"" +
            escapeField(text.substr(0, 60)) + (text.size() > 60 ? "...\"" : "\""),
        r);
  }

  static std::string differenceMessage(std::string_view id, std::string_view what,
                                       const PlaceholderDifference& difference) {
    std::string message =
        "Id " + quotedId(id) + ": " + std::string(what) + " differ from the reference's:";
    if (!difference.missing.empty())
      message += " missing " + describePlaceholders(difference.missing);
    if (!difference.missing.empty() && !difference.extra.empty()) message += ";";
    if (!difference.extra.empty()) message += " extra " + describePlaceholders(difference.extra);
    return message;
  }

  void comparePlural(std::string_view message, const ReferencePlural& plural) {
    const std::string name(message);
    std::array<std::size_t, 6> forms;
    for (std::size_t c = 0; c < forms.size(); ++c) {
      forms[c] = find(name + "#" + std::string(kPluralCategories[c])).value_or(kNone);
    }
    // Without rules of its own, a language is held to none: the forms it
    // has are what it needs, and no plural finding is built on root rules.
    const bool known = rules_.known();
    const std::size_t present = presentForms(forms, !known);
    const std::size_t needed = known ? neededForms(rules_) : std::max<std::size_t>(present, 1);
    counts().needed += needed;
    if (present == 0) {
      counts().missing += needed;
      const AnalysedEntry& first = reference_.file.entries[fullestOrFirst(plural.forms)];
      if (isSuppressed(first, ProblemKind::MissingEntry)) return;
      push({Severity::Error, ProblemKind::MissingEntry, first.line,
            "plural " + quotedId(message) + " is missing in " + language_ +
                (known ? ", which needs the forms " + rules_.categoryList() : std::string()),
            first.id},
           result_.referencePath);
      return;
    }
    std::size_t anchor = kNone;  // a present form, where lacking ones are reported
    for (std::size_t c = 0; c < forms.size(); ++c) {
      if (forms[c] == kNone) continue;
      if (anchor == kNone) anchor = forms[c];
      comparePresentForm(c, forms[c], plural, known);
    }
    counts().missing += needed - std::min(needed, present);
    if (known) reportLackingForms(message, forms, anchor);
  }

  void comparePresentForm(std::size_t c, std::size_t t, const ReferencePlural& plural, bool known) {
    const AnalysedEntry& entry = translation_.entries[t];
    if (known && !rules_.has(c)) {
      ++counts().extra;
      add(Severity::Warning, ProblemKind::ExtraPluralForm, t,
          "Id " + quotedId(entry.id) + ": " + language_ + " has no plural form \"" +
              std::string(kPluralCategories[c]) + "\" (its forms: " + rules_.categoryList() + ")",
          plural.forms[c]);
      return;
    }
    ++counts().translated;
    if (!reference_.file.entries[plural.fullest].cut) checkPluralForm(c, t, plural, known);
    if (plural.forms[c] != kNone) checkIdentical(plural.forms[c], t);
  }

  // One finding per form to add, naming the Id it should have.
  void reportLackingForms(std::string_view message, const std::array<std::size_t, 6>& forms,
                          std::size_t anchor) {
    for (std::size_t c = 0; c < forms.size(); ++c) {
      if (forms[c] != kNone || !rules_.has(c)) continue;
      const std::string id = std::string(message) + "#" + std::string(kPluralCategories[c]);
      if (isSuppressed(translation_.entries[anchor], ProblemKind::MissingPluralForm)) continue;
      Problem problem{Severity::Error, ProblemKind::MissingPluralForm,
                      translation_.entries[anchor].line,
                      "plural " + quotedId(message) + " lacks " + quotedId(id) + ": " + language_ +
                          " needs the form \"" + std::string(kPluralCategories[c]) + "\" for " +
                          rules_.examples(c),
                      id};
      push(std::move(problem), result_.path);
    }
  }

  // The forms present; with `all`, whatever their category, else those the
  // rules have.
  std::size_t presentForms(const std::array<std::size_t, 6>& forms, bool all) const {
    std::size_t present = 0;
    for (std::size_t c = 0; c < forms.size(); ++c)
      present += forms[c] != kNone && (all || rules_.has(c));
    return present;
  }

  static std::size_t fullestOrFirst(const std::array<std::size_t, 6>& forms) {
    return *std::min_element(forms.begin(), forms.end());  // kNone is the largest
  }

  void checkPluralForm(std::size_t category, std::size_t t, const ReferencePlural& plural,
                       bool known) {
    const AnalysedEntry& entry = translation_.entries[t];
    const std::size_t r = plural.fullest;
    std::vector<Placeholder> unformatted;
    PlaceholderDifference difference = comparePlaceholders(referencePlaceholders(r, t, unformatted),
                                                           translationPlaceholders(r, t));
    std::string dropped;
    std::erase_if(difference.missing, [&](const Placeholder& p) {
      if (std::find(plural.countKeys.begin(), plural.countKeys.end(), p.key) ==
          plural.countKeys.end())
        return false;
      dropped += (dropped.empty() ? "" : ", ") + p.spelling;
      return true;
    });
    if (!rules_.coversSeveral(category)) {
      // A form for one number may leave out what the reference's forms for
      // one number leave out, and a message's only placeholder, which can
      // but be that number ("%1$s tags": Arabic "two tags").
      const bool lone = reference_.placeholders[r].size() == 1;
      std::erase_if(difference.missing, [&](const Placeholder& p) {
        return lone || std::find(plural.droppable.begin(), plural.droppable.end(), p.key) !=
                           plural.droppable.end();
      });
    }
    bool faulty = false;
    // A form for one number alone may spell it out ("One article").
    if (known && !dropped.empty() && rules_.coversSeveral(category)) {
      faulty = add(Severity::Error, ProblemKind::PluralCount, t,
                   "Id " + quotedId(entry.id) + " drops the count " + dropped + ", but in " +
                       language_ + " the form \"" + std::string(kPluralCategories[category]) +
                       "\" stands for " + rules_.examples(category),
                   plural.forms[category]);
    }
    faulty = reportDifference(t, plural.forms[category], std::move(difference)) || faulty;
    counts().faulty += faulty;
  }

  const ReferenceFile& reference_;
  const AnalysedFile& translation_;
  const PluralRules& rules_;
  const std::string& language_;
  bool identical_;
  FileComparison& result_;
  EntryIndex index_{translation_.entries};
  std::vector<bool> used_;
  std::set<std::string_view> numerusMessages_;  // the reference's, by message
};

bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The folders right below `root`, the reference's aside, that hold a
// localization file somewhere below them, sorted. Whether a folder holds
// one takes a walk of it, so the folders are walked on `jobs` threads.
std::vector<std::string> languageFolders(const fs::path& root, const std::string& reference,
                                         std::size_t jobs) {
  std::vector<std::string> candidates;
  std::vector<fs::path> paths;
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (!it->is_directory(ignored)) continue;
    const std::u8string name = it->path().filename().u8string();
    std::string language(name.begin(), name.end());
    if (language == reference) continue;
    candidates.push_back(std::move(language));
    paths.push_back(it->path());
  }
  // One flag per folder, each written by the thread that walks it. A walk
  // that fails throws as it did in a walk of one folder after another: the
  // first folder's failure, before the root's own.
  const auto holdsFiles = std::make_unique<bool[]>(paths.size());
  forEachIndex(
      paths.size(),
      [&](std::size_t i) { holdsFiles[i] = !localizationFilesBelow(paths[i]).empty(); }, jobs);
  if (error) throw CompareError("cannot list " + root.string() + ": " + error.message());
  std::vector<std::string> languages;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (holdsFiles[i]) languages.push_back(std::move(candidates[i]));
  }
  std::sort(languages.begin(), languages.end());
  return languages;
}

// The folders' own names of the languages named on the command line, by
// the rule every command follows ("JA" and "ja/" are "ja").
std::vector<std::string> namedLanguages(const fs::path& root, const std::string& reference,
                                        const std::vector<std::string>& asked) {
  std::vector<std::string> languages;
  for (const std::string& name : asked) {
    const LanguageFolder folder = findLanguageFolder(root, name, "the language");
    if (!folder.exists) {
      throw CompareError(root.string() + " has no folder for the language \"" + folder.name + "\"");
    }
    if (folder.name == reference) {
      throw CompareError("\"" + folder.name + "\" is the reference language");
    }
    // Twice would count its problems twice.
    if (std::find(languages.begin(), languages.end(), folder.name) != languages.end()) {
      throw CompareError("the language \"" + folder.name + "\" is named twice");
    }
    languages.push_back(folder.name);
  }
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

// The language's records of what its translations came from; a records
// file that cannot be read is an error of the language, and no record.
TranslationRecords languageRecords(LanguageComparison& result) {
  try {
    return TranslationRecords::read(result.directory);
  } catch (const RecordsError& error) {
    Problem problem{Severity::Error, ProblemKind::Unreadable, 0, error.what(), std::nullopt};
    result.counts.count(problem);
    result.problems.push_back({std::move(problem), TranslationRecords::pathIn(result.directory)});
    return {};
  }
}

// A file only the language has: its entries are extra.
FileComparison extraFile(const Comparison& comparison, const LanguageComparison& result,
                         const std::string& name, std::size_t jobs) {
  FileComparison file;
  file.name = name;
  file.path = localizationPath(result.directory, name);
  file.referencePath = localizationPath(comparison.referenceDirectory, name);
  file.presence = FilePresence::OnlyLanguage;
  const AnalysedFile translation = analyseFile(file.name, file.path, Analysis::Entries, jobs);
  file.counts.extra = translation.entries.size();
  // The reference answers as for a missing file; say what is there.
  std::string there;
  if (std::error_code error; fs::exists(fs::symlink_status(file.referencePath, error))) {
    there = " (there is " + whyNotRead(file.referencePath) + ", not a regular file)";
  }
  Problem problem{Severity::Warning, ProblemKind::ExtraFile, 0,
                  "only " + result.language + " has this file; the reference " +
                      comparison.reference + " has none" + there,
                  std::nullopt};
  file.counts.count(problem);
  file.problems.push_back({std::move(problem), file.path});
  return file;
}

// A reference file the language lacks: every entry it needs is missing.
void countMissingFile(const ReferenceFile& referenceFile, const PluralRules& rules,
                      const std::string& language, FileComparison& file) {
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
  AnalysedFile empty;
  FileComparison scratch;
  scratch.path = file.path;
  scratch.referencePath = file.referencePath;
  FileComparer(referenceFile, empty, rules, language, false, scratch).run();
  file.counts.needed = scratch.counts.needed;
  file.counts.missing = scratch.counts.missing;
}

// The reference files as they are read: referenceFile(i) waits until the
// file named referenceNames[i] is read and prepared, then answers it.
struct ReferenceFiles {
  const std::vector<std::string>& names;
  std::function<const ReferenceFile&(std::size_t)> file;
};

// Reads the reference files by `read(i)` into `files` and holds each of
// `languages` languages against them by `compare(i, files)`, as one list of
// work on `threads` threads. The reads come first in the list, so each has
// begun before any language does; a language reads its own file, then waits
// for the reference's only to compare with it. Failures come in the order
// of the list: a reference read's before any language's, as when the
// reference was read first (as it is on one thread).
template <typename Read, typename Compare>
void readBeside(const std::vector<ReferenceFile>& files, const std::vector<std::string>& names,
                const Read& read, std::size_t languages, const Compare& compare,
                std::size_t threads) {
  std::vector<std::promise<void>> done(names.size());
  std::vector<std::shared_future<void>> ready;
  ready.reserve(names.size());
  for (std::promise<void>& promise : done) ready.push_back(promise.get_future().share());
  const ReferenceFiles waited{names, [&](std::size_t i) -> const ReferenceFile& {
                                std::shared_future<void>(ready[i]).get();  // a copy per waiter
                                return files[i];
                              }};
  forEachIndex(
      names.size() + languages,
      [&](std::size_t i) {
        if (i >= names.size()) {
          compare(i - names.size(), waited);
          return;
        }
        try {
          read(i);
          done[i].set_value();
        } catch (...) {
          done[i].set_exception(std::current_exception());
          throw;
        }
      },
      threads);
}

// The placeholder families to read in each reference file.
std::vector<PlaceholderFamilies> familiesOf(const std::vector<std::string>& names,
                                            const FamilyChoice& families) {
  std::vector<PlaceholderFamilies> chosen(names.size(), kAllPlaceholderFamilies);
  if (families) {
    for (std::size_t i = 0; i < names.size(); ++i) chosen[i] = families(names[i]);
  }
  return chosen;
}

// Holds one language against the prepared reference files. Each of its own
// files is read before the reference's is waited for; a large one's
// entries on `jobs` threads.
LanguageComparison compareLanguage(const Comparison& comparison, const std::string& language,
                                   const ReferenceFiles& referenceFiles, bool identical,
                                   std::size_t jobs) {
  const fs::path& root = comparison.root;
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
    Problem problem{Severity::Note, ProblemKind::UnknownLocale, 0,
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
  const TranslationRecords records = languageRecords(result);
  const std::vector<std::string> names = localizationFilesBelow(result.directory);
  std::size_t next = 0;  // both lists are sorted bytewise: merge them
  for (std::size_t r = 0; r <= referenceFiles.names.size(); ++r) {
    const bool end = r == referenceFiles.names.size();
    const std::string* referenceName = end ? nullptr : &referenceFiles.names[r];
    while (next < names.size() && (end || names[next] < *referenceName)) {
      result.files.push_back(extraFile(comparison, result, names[next], jobs));
      ++next;
    }
    if (end) break;
    FileComparison& file = result.files.emplace_back();
    file.name = *referenceName;
    file.path = localizationPath(result.directory, file.name);
    const bool present = next < names.size() && names[next] == *referenceName;
    const std::optional<AnalysedFile> translation =
        present ? std::optional(analyseFile(file.name, file.path, Analysis::Entries, jobs))
                : std::nullopt;
    const ReferenceFile& referenceFile = referenceFiles.file(r);
    file.referencePath = referenceFile.file.report.path;
    file.counts.reference = referenceFile.file.entries.size();
    if (translation) {
      ++next;
      for (const Problem& problem : translation->report.problems) {
        if (!makesFileEmpty(problem)) continue;
        file.counts.count(problem);
        file.problems.push_back({problem, file.path});
      }
      FileComparer(referenceFile, *translation, rules, language, identical, file).run();
      compareRecords(records, referenceFile.file, *translation, rules, file);
    } else {
      countMissingFile(referenceFile, rules, language, file);
    }
  }
  for (const FileComparison& file : result.files) result.counts.add(file.counts);
  return result;
}

// A reference entry whose answered text is cut short (mixed content, text
// after CDATA, an element first) is the reference's fault: one finding on
// it, and its translations are not held against the fragment.
void reportCutReferences(const AnalysedFile& file, Comparison& comparison) {
  for (const AnalysedEntry& entry : file.entries) {
    if (!entry.cut || !isTranslatable(entry) || isSuppressed(entry, ProblemKind::ReferenceCut))
      continue;
    ++comparison.warnings;
    comparison.referenceProblems.push_back(
        {Problem{Severity::Warning, ProblemKind::ReferenceCut, entry.line,
                 "Id " + quotedId(entry.id) +
                     ": the library answers only part of the reference's text (see check); "
                     "its translations' placeholders are not compared",
                 entry.id},
         file.report.path});
  }
}

}  // namespace

void CompareCounts::add(const CompareCounts& other) {
  reference += other.reference;
  needed += other.needed;
  translated += other.translated;
  missing += other.missing;
  extra += other.extra;
  faulty += other.faulty;
  outdated += other.outdated;
  unknown += other.unknown;
  errors += other.errors;
  warnings += other.warnings;
}

void CompareCounts::count(const Problem& problem) {
  if (problem.severity == Severity::Error) ++errors;
  if (problem.severity == Severity::Warning) ++warnings;
}

double CompareCounts::completeness() const noexcept {
  return needed == 0 ? 100.0
                     : 100.0 * static_cast<double>(translated) / static_cast<double>(needed);
}

int Comparison::status(bool strict) const noexcept {
  return errors > 0 || (strict && warnings > 0) ? exit_status::kNo : exit_status::kSuccess;
}

Comparison compareLanguages(const fs::path& root, const std::string& reference,
                            std::vector<std::string> languages, bool identical,
                            const FamilyChoice& families, std::size_t jobs) {
  if (!isDirectory(root)) throw CompareError("not a directory: " + root.string());
  const LanguageFolder referenceFolder =
      findLanguageFolder(root, reference, "the reference language");
  if (!referenceFolder.exists) {
    throw CompareError(root.string() + " has no folder for the reference language \"" +
                       referenceFolder.name + "\"");
  }
  Comparison comparison;
  comparison.root = root;
  comparison.reference = referenceFolder.name;
  comparison.referenceDirectory = referenceFolder.path;

  const std::vector<std::string> referenceNames =
      localizationFilesBelow(comparison.referenceDirectory);
  if (referenceNames.empty()) {
    throw CompareError("the reference folder " + comparison.referenceDirectory.string() +
                       " holds no *.localize files");
  }
  if (languages.empty()) {
    languages = languageFolders(root, comparison.reference, jobs);
    if (languages.empty()) {
      throw CompareError(root.string() + " has no language folder besides the reference \"" +
                         comparison.reference + "\"");
    }
  }
  languages = namedLanguages(root, comparison.reference, languages);

  for (ComparedProblem& problem : unlistedFolders(comparison.referenceDirectory)) {
    ++comparison.errors;
    comparison.referenceProblems.push_back(std::move(problem));
  }
  const PluralRules referenceRules(comparison.reference);
  // Read once, on a few threads, then shared read-only by every language.
  std::vector<ReferenceFile> referenceFiles(referenceNames.size());
  std::vector<std::vector<Problem>> emptyingProblems(referenceNames.size());
  const std::vector<PlaceholderFamilies> fileFamilies = familiesOf(referenceNames, families);
  const auto readReference = [&](std::size_t i) {
    const std::string& name = referenceNames[i];
    AnalysedFile file = analyseFile(name, localizationPath(comparison.referenceDirectory, name),
                                    Analysis::Entries, jobs);
    for (const Problem& problem : file.report.problems) {
      if (makesFileEmpty(problem)) emptyingProblems[i].push_back(problem);
    }
    referenceFiles[i] = prepareReference(std::move(file), referenceRules, fileFamilies[i], jobs);
  };
  // Languages are independent of each other: they are compared on a few
  // threads, each result in its own place, so the output keeps the order.
  comparison.languages.resize(languages.size());
  comparison.comparedOn.resize(languages.size());
  const auto compareOne = [&](std::size_t i, const ReferenceFiles& files) {
    comparison.languages[i] = compareLanguage(comparison, languages[i], files, identical, jobs);
    comparison.comparedOn[i] = std::this_thread::get_id();
  };
  readBeside(referenceFiles, referenceNames, readReference, languages.size(), compareOne, jobs);
  for (std::size_t i = 0; i < referenceFiles.size(); ++i) {
    const AnalysedFile& file = referenceFiles[i].file;
    for (Problem& problem : emptyingProblems[i]) {
      ++comparison.errors;
      comparison.referenceProblems.push_back({std::move(problem), file.report.path});
    }
    comparison.referenceEntries += file.entries.size();
    reportCutReferences(file, comparison);
  }
  comparison.referenceFiles = referenceFiles.size();
  for (const LanguageComparison& result : comparison.languages) {
    comparison.errors += result.counts.errors;
    comparison.warnings += result.counts.warnings;
  }
  return comparison;
}

void releaseLanguages(Comparison& comparison, std::size_t jobs) {
  // The languages of each comparing thread, in the order the threads first
  // appear; languages without a recorded thread form a group of their own.
  std::vector<std::thread::id> threads;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < comparison.languages.size(); ++i) {
    const std::thread::id thread =
        i < comparison.comparedOn.size() ? comparison.comparedOn[i] : std::thread::id();
    const auto group = static_cast<std::size_t>(
        std::find(threads.begin(), threads.end(), thread) - threads.begin());
    if (group == threads.size()) {
      threads.push_back(thread);
      groups.emplace_back();
    }
    groups[group].push_back(i);
  }
  forEachIndex(
      groups.size(),
      [&](std::size_t g) {
        for (const std::size_t i : groups[g]) comparison.languages[i] = {};
      },
      jobs);
}

}  // namespace orv::tools
