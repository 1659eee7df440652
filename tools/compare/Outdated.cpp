#include "compare/Outdated.h"

#include <string_view>
#include <unordered_map>

namespace orv::tools {

void compareRecords(const TranslationRecords& records, const AnalysedFile& reference,
                    const AnalysedFile& translation, FileComparison& file) {
  std::unordered_map<std::string_view, const AnalysedEntry*> referenceEntries;
  referenceEntries.reserve(reference.entries.size());
  for (const AnalysedEntry& entry : reference.entries) referenceEntries.emplace(entry.id, &entry);
  const auto referenceText = [&](std::string_view id) -> const std::string* {
    const auto found = referenceEntries.find(id);
    return found == referenceEntries.end() ? nullptr : &found->second->text;
  };
  for (const AnalysedEntry& entry : translation.entries) {
    const std::string* now = translatedFrom(entry.id, referenceText);
    if (now == nullptr) continue;
    const std::string* before = records.find(file.name, entry.id);
    if (before == nullptr) {
      ++file.counts.unknown;
      continue;
    }
    if (*before == *now) continue;
    ++file.counts.outdated;
    Problem problem{Severity::Warning, ProblemKind::Outdated, entry.line,
                    "Id " + quotedId(entry.id) + " is outdated: translated from \"" +
                        escapeField(*before) + "\", the reference now has \"" + escapeField(*now) +
                        "\"",
                    entry.id};
    file.counts.count(problem);
    file.problems.push_back({std::move(problem), file.path});
  }
}

}  // namespace orv::tools
