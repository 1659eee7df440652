/*
 * Carries one comparison from the command's options to its exit status. The rules are resolved
 * first, because they may supply the reference language and the placeholder families that the
 * comparison needs. The raw result then passes through one FindingFilter, which drops findings and
 * ignored files, and the figures are added up again from what is left. The report, the
 * completeness threshold and the exit status all read those new figures, so the filtering has to
 * come before them.
 */
#include "compare/CompareCommand.h"

#include "common/ExitStatus.h"
#include "common/Failure.h"
#include "common/FindingOutput.h"
#include "common/Parallel.h"
#include "compare/Compare.h"
#include "compare/CompareReport.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <ostream>
#include <sstream>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

// The families the settings choose for each file.
FamilyChoice familyChoice(const RuleSettings& settings, const fs::path& root,
                          const std::string& reference) {
  // The settings are held by reference and must outlive the returned function; runCompare keeps
  // them in its filter until the comparison is done. The two names are copied.
  return [&settings, root, reference](const std::string& name) {
    const std::vector<std::string>& names =
        settings.familiesFor(reference + "/" + name + ".localize");
    // An empty list means that nothing was chosen, so the file is read with all families; the 0
    // below would select none.
    if (names.empty()) return kAllPlaceholderFamilies;
    PlaceholderFamilies families = 0;
    for (const std::string& family : names) families = families | *familyNamed(family);
    return families;
  };
}

// The language is handed to the filter beside the path because a problem of a translation may
// point into the reference's file, whose path does not tell which language it is about.
template <typename Problems>
void filterProblems(Problems& problems, FindingFilter& filter, const std::string& language) {
  std::erase_if(problems,
                [&](auto& item) { return !filter.keep(item.problem, item.path, language); });
}

// Adds to what `counts` already holds, so a caller that counts afresh has to set errors and
// warnings to zero first.
template <typename Problems>
void countProblems(const Problems& problems, CompareCounts& counts) {
  for (const auto& item : problems) counts.count(item.problem);
}

// Applies the rules and the baseline, leaves out ignored files, and counts
// errors and warnings again from what is left.
void applyRules(Comparison& comparison, FindingFilter& filter) {
  filterProblems(comparison.referenceProblems, filter, comparison.reference);
  comparison.errors = comparison.warnings = 0;
  // The reference is not among the languages, so its problems are counted apart and reach the
  // grand total without showing up in a language's row.
  CompareCounts referenceCounts;
  countProblems(comparison.referenceProblems, referenceCounts);
  for (LanguageComparison& language : comparison.languages) {
    // Whole files go before anything is added up, so their entries leave the language's
    // completeness along with their problems. Without patterns the relative paths need not be
    // worked out.
    if (!filter.settings().ignoredPaths.empty()) {
      std::erase_if(language.files, [&](const FileComparison& file) {
        return filter.settings().ignoresPath(relativePath(file.path, comparison.root));
      });
    }
    filterProblems(language.problems, filter, language.language);
    // Built from nothing: the language's own problems first, then the figures of the files that
    // remain. One error of its own and files with two and none give three.
    CompareCounts total;
    countProblems(language.problems, total);
    for (FileComparison& file : language.files) {
      filterProblems(file.problems, filter, language.language);
      // Just these two are counted again; the file's entry figures, such as needed and translated,
      // stand as the comparison found them.
      file.counts.errors = file.counts.warnings = 0;
      countProblems(file.problems, file.counts);
      total.add(file.counts);
    }
    language.counts = total;
    comparison.errors += total.errors;
    comparison.warnings += total.warnings;
  }
  comparison.errors += referenceCounts.errors;
  comparison.warnings += referenceCounts.warnings;
}

// Flattens the comparison into one list: the reference's problems, then for each language its own
// and those of its files. Run after applyRules, it holds what the filter kept.
std::vector<Finding> findingsOf(const Comparison& comparison, FindingFilter& filter) {
  std::vector<Finding> findings;
  for (const ComparedProblem& item : comparison.referenceProblems)
    findings.push_back(filter.finding(item.problem, item.path, comparison.reference));
  for (const LanguageComparison& language : comparison.languages) {
    for (const ComparedProblem& item : language.problems)
      findings.push_back(filter.finding(item.problem, item.path, language.language));
    for (const FileComparison& file : language.files) {
      for (const ComparedProblem& item : file.problems)
        findings.push_back(filter.finding(item.problem, item.path, language.language));
    }
  }
  return findings;
}

// --fail-under: the languages less complete than the threshold, said on `err`.
bool underThreshold(const Comparison& comparison, std::optional<double> threshold,
                    std::ostream& err) {
  if (!threshold) return false;
  bool under = false;
  for (const LanguageComparison& language : comparison.languages) {
    // Reaching the threshold is enough, and the unrounded figure is compared: at 90, a language
    // with 90.0 passes and one with 89.96 does not. The loop goes on after a failure so that all
    // such languages are named.
    if (language.counts.completeness() >= *threshold) continue;
    char figures[64];
    std::snprintf(figures, sizeof figures, "%.1f%% complete, under %.1f%%",
                  language.counts.completeness(), *threshold);
    printError(err, language.language + " is " + figures);
    under = true;
  }
  return under;
}

}  // namespace

int runCompare(const CompareOptions& options, const fs::path& root, std::ostream& out,
               std::ostream& err) {
  constexpr int kError = exit_status::kError;
  // Bad use throws, and the command line says it as it says every error.
  std::optional<FindingFilter> filter;
  filter.emplace(resolveRules(options.rules, root), options.rules, root);
  // The option wins over the configuration; the string stays empty when neither names a reference.
  const std::string reference =
      options.reference.empty() ? filter->settings().reference.value_or("") : options.reference;
  if (reference.empty()) throw CompareError("no reference language: give --reference");
  Comparison comparison = compareLanguages(root, reference, options.languages, options.identical,
                                           familyChoice(filter->settings(), root, reference), options.jobs);
  applyRules(comparison, *filter);
  // Text, JSON and HTML map to None here, since they are written by the function handed to
  // finishRun.
  const MachineFormat machine = options.format == CompareFormat::Sarif    ? MachineFormat::Sarif
                                : options.format == CompareFormat::Github ? MachineFormat::Github
                                                                          : MachineFormat::None;
  // The flat list copies what the comparison already holds, so it is built only when the format or
  // the rule options call for it.
  const std::vector<Finding> findings = FindingFilter::needsFindings(machine, options.rules)
                                            ? findingsOf(comparison, *filter)
                                            : std::vector<Finding>();
  const bool written = finishRun("compare", machine, options.output, options.rules, *filter,
                                 findings, out, err, [&](std::ostream& buffer) {
                                   if (options.format == CompareFormat::Json) {
                                     buffer << compareJson(comparison, options.jobs);
                                   } else if (options.format == CompareFormat::Html) {
                                     buffer << compareHtml(comparison, options.jobs);
                                   } else {
                                     writeCompareText(comparison, buffer, options.jobs);
                                   }
                                 });
  if (!written) return kError;
  // Has to run before the languages are emptied below, as it reads their counts.
  const bool under = underThreshold(comparison, filter->settings().failUnder, err);
  // The results of many languages take a while to free: on the threads too.
  forEachIndex(
      comparison.languages.size(), [&](std::size_t i) { comparison.languages[i] = {}; },
      options.jobs);
  // The error and warning totals lie outside the emptied list and are still valid. A language
  // under the threshold decides the status even when there are no errors.
  return under ? exit_status::kNo : comparison.status(options.strict);
}

}  // namespace orv::tools
