// Findings for machines: a baseline of accepted ones, SARIF 2.1.0 for
// code-scanning services and GitHub's workflow-command annotations.
#ifndef ORV_TOOLS_COMMON_FINDINGOUTPUT_H_
#define ORV_TOOLS_COMMON_FINDINGOUTPUT_H_

#include "common/Report.h"
#include "common/Rules.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

/// The outputs built from the findings alone, whatever the command.
enum class MachineFormat { None, Sarif, Github };

/// A finding with where it is: the file its line points into, and for a
/// baseline the language ("" for check) and the file relative to the root.
struct Finding {
  const Problem* problem;
  std::filesystem::path path;
  std::string language;
  std::string file;
};

/// The key of a finding in a baseline: kind, language, file, Id and a
/// digest of what differs, so that moved lines and edits of other entries
/// keep it.
std::string baselineKey(const Finding& finding);

/// Accepted findings, by key and count.
class Baseline {
 public:
  /// Reads a file written by writeBaseline; throws std::runtime_error.
  static Baseline read(const std::filesystem::path& path);
  /// Whether the finding was accepted (each accepted one answers once).
  bool accepts(const Finding& finding);
  /// Accepted findings that did not occur.
  std::size_t unused() const;

 private:
  std::map<std::string, std::size_t> left_;
};

/// The rules and the baseline applied to each finding of a run below `root`.
class FindingFilter {
 public:
  /// Reads the baseline `options` name, if any; throws std::runtime_error.
  FindingFilter(RuleSettings settings, const RuleOptions& options, std::filesystem::path root);

  /// Applies the rules to `problem` at `path` (its severity may change);
  /// false when it is not reported: off, or accepted by the baseline.
  bool keep(Problem& problem, const std::filesystem::path& path, const std::string& language);
  /// The finding `problem` at `path` makes, for outputs and baselines.
  Finding finding(const Problem& problem, const std::filesystem::path& path,
                  const std::string& language);
  /// Whether a run's findings are needed as a list: for SARIF, GitHub or a
  /// baseline to write.
  static bool needsFindings(MachineFormat format, const RuleOptions& options) {
    return format != MachineFormat::None || !options.writeBaseline.empty();
  }

  const RuleSettings& settings() const noexcept { return settings_; }
  const std::filesystem::path& root() const noexcept { return root_; }
  bool baselineApplied() const noexcept { return baseline_.has_value(); }
  /// "baseline: 3 accepted findings no longer occur" when the baseline
  /// holds findings this run did not make; empty otherwise.
  std::string baselineNote() const;

 private:
  const std::string& relative(const std::filesystem::path& path);

  RuleSettings settings_;
  std::filesystem::path root_;
  std::optional<Baseline> baseline_;
  std::filesystem::path lastPath_;
  std::string lastRelative_;
};

/// Writes the findings as a baseline, whole or not at all; throws
/// std::system_error.
void writeBaseline(const std::filesystem::path& path, const std::vector<Finding>& findings);

/// SARIF 2.1.0: one run, a rule per kind, a result per finding with its
/// file (relative to `root`), line and column; `baselineState` "new" when a
/// baseline was applied.
void writeSarif(std::ostream& out, const std::vector<Finding>& findings,
                const std::filesystem::path& root, bool baselineApplied);

/// One `::error file=...,line=...::message` line per finding.
void writeGithub(std::ostream& out, const std::vector<Finding>& findings);

/// Ends a run of `command`: writes the output, as SARIF or GitHub
/// annotations from `findings`, else through `writeOwn`, to `output` (whole
/// or not at all) or `out`; writes the baseline when `rules` asks for one;
/// says on `err` what the baseline no longer holds. False after a failed
/// write, said on `err`.
bool finishRun(std::string_view command, MachineFormat format, const std::filesystem::path& output,
               const RuleOptions& rules, const FindingFilter& filter,
               const std::vector<Finding>& findings, std::ostream& out, std::ostream& err,
               const std::function<void(std::ostream&)>& writeOwn);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_FINDINGOUTPUT_H_
