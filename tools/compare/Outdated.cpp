#include "compare/Outdated.h"

#include <string_view>
#include <unordered_map>

namespace orv::tools {

void compareRecords(const TranslationRecords& records, const AnalysedFile& reference,
                    const AnalysedFile& translation, FileComparison& file) {
  std::unordered_map<std::string_view, const AnalysedEntry*> translated;
  translated.reserve(translation.entries.size());
  for (const AnalysedEntry& entry : translation.entries) translated.emplace(entry.id, &entry);
  for (const AnalysedEntry& entry : reference.entries) {
    const auto found = translated.find(entry.id);
    if (found == translated.end()) continue;
    const std::string* before = records.find(file.name, entry.id);
    if (before == nullptr) {
      ++file.counts.unknown;
      continue;
    }
    if (*before == entry.text) continue;
    ++file.counts.outdated;
    Problem problem{Severity::Warning, ProblemKind::Outdated, found->second->line,
                    "Id " + quotedId(entry.id) + " is outdated: translated from \"" +
                        escapeField(*before) + "\", the reference now has \"" +
                        escapeField(entry.text) + "\"",
                    entry.id};
    file.counts.count(problem);
    file.problems.push_back({std::move(problem), file.path});
  }
}

}  // namespace orv::tools
