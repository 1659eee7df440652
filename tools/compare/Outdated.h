// Translations whose reference text changed since they were made: held
// against the records `import` and `accept` keep (common/TranslationRecords.h).
#ifndef ORV_TOOLS_COMPARE_OUTDATED_H_
#define ORV_TOOLS_COMPARE_OUTDATED_H_

#include "common/FileAnalysis.h"
#include "common/PluralRules.h"
#include "common/TranslationRecords.h"
#include "compare/Compare.h"

namespace orv::tools {

/// For each entry of `translation` the reference has (for a plural form it
/// lacks, its message's "other"): an `outdated`
/// warning (with the recorded and the current reference text) when the
/// record differs from the reference's text, counted in `file.counts.outdated`;
/// an entry without a record counts in `file.counts.unknown`, never as outdated.
/// A plural form the language's `rules` do not have is no translation
/// anybody reads (it is an extra-plural-form finding): neither.
void compareRecords(const TranslationRecords& records, const AnalysedFile& reference,
                    const AnalysedFile& translation, const PluralRules& rules,
                    FileComparison& file);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMPARE_OUTDATED_H_
