/*
 * Walks a translation's entries once, holding the reference text each stems from against the
 * recorded one, and adds to the caller's counts and problems without resetting them.
 */
#include "compare/Outdated.h"

#include "common/PluralForms.h"
#include "compare/EntryIndex.h"

#include <optional>
#include <string_view>

namespace orv::tools {

void compareRecords(const TranslationRecords& records, const AnalysedFile& reference,
                    const AnalysedFile& translation, const PluralRules& rules,
                    FileComparison& file) {
  EntryIndex referenceEntries(reference.entries);
  const auto referenceText = [&](std::string_view id) -> const std::string* {
    const std::optional<std::size_t> found = referenceEntries.find(id);
    // Points into `reference.entries`, so no text is copied; null means the Id is absent.
    return found ? &reference.entries[*found].text : nullptr;
  };
  for (const AnalysedEntry& entry : translation.entries) {
    const std::string* now = translatedFrom(entry.id, referenceText);
    if (now == nullptr) continue;
    // Tested before the record lookup, so a skipped form raises neither count; while the rules are
    // unknown, no form is skipped.
    if (const std::optional<PluralForm> form = pluralFormOf(entry.id);
        form && rules.known() && !rules.has(form->category)) {
      continue;
    }
    const std::string* before = records.find(file.name, entry.id);
    if (before == nullptr) {
      ++file.counts.unknown;
      continue;
    }
    // An exact comparison: even one changed space makes the entry outdated.
    if (*before == *now) continue;
    ++file.counts.outdated;
    Problem problem{Severity::Warning, ProblemKind::Outdated, entry.line,
                    "Id " + quotedId(entry.id) + " is outdated: translated from \"" +
                        escapeField(*before) + "\", the reference now has \"" + escapeField(*now) +
                        "\"",
                    entry.id};
    // Must come before the push, which moves `problem` away.
    file.counts.count(problem);
    file.problems.push_back({std::move(problem), file.path});
  }
}

}  // namespace orv::tools
