// Which findings a team wants, and how hard each one gates its build.
//
// Every finding has a stable rule name, its kind. What is reported comes
// from a configuration file (.orv-localize.toml, found from the root
// upwards as .clang-format is, or named with --config) and the command
// line on top of it: --only and --ignore, a severity per kind (error,
// warning, off), paths left out (globs), overrides per path, and a baseline
// of accepted findings.
#ifndef ORV_TOOLS_COMMON_RULES_H_
#define ORV_TOOLS_COMMON_RULES_H_

#include "common/Report.h"

#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

struct RuleInfo {
  ProblemKind kind;
  std::string_view description;  // one sentence, for SARIF's rules
};

/// Every kind `check` and `compare` report.
const std::vector<RuleInfo>& knownRules();
bool isKnownKind(std::string_view kind);

enum class Level { Error, Warning, Note, Off };

struct PathOverride {
  std::vector<std::string> paths;  // globs on paths relative to the root
  std::map<std::string, Level, std::less<>> severities;
  std::vector<std::string> families;  // empty: as the whole tree
};

/// The rules in force: the configuration file's, then the command line's.
struct RuleSettings {
  std::optional<std::filesystem::path> configFile;  // where they came from, if a file
  std::optional<std::string> reference;
  std::vector<std::string> families;  // placeholder families; empty: all
  std::map<std::string, Level, std::less<>> severities;
  std::set<std::string, std::less<>> only;  // empty: every kind
  std::set<std::string, std::less<>> ignore;
  std::vector<std::string> ignoredPaths;  // globs
  std::vector<PathOverride> overrides;
  std::optional<double> failUnder;  // compare: the least completeness, in per cent

  /// Sets the problem's severity for `path` (relative to the root, with
  /// '/'); false when it is not to be reported.
  bool apply(Problem& problem, std::string_view path) const;
  /// Whether files at `path` are left out.
  bool ignoresPath(std::string_view path) const;
  /// The placeholder families for `path`; empty: all.
  const std::vector<std::string>& familiesFor(std::string_view path) const;
};

/// A configuration that cannot be used: names the file, line and key.
class RuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The command line's part.
struct RuleOptions {
  std::filesystem::path config;         // empty: looked for from the root upwards
  std::vector<std::string> only;        // kinds, also "a,b"
  std::vector<std::string> ignore;      // kinds
  std::vector<std::string> severities;  // "KIND=error|warning|note|off"
  std::filesystem::path baseline;       // report only findings not in it
  std::filesystem::path writeBaseline;  // record today's findings
  std::optional<double> failUnder;
};

/// The configuration file that applies to `root`: the first
/// .orv-localize.toml in it or a folder above it.
std::optional<std::filesystem::path> findConfigFile(const std::filesystem::path& root);

/// Reads a configuration file; throws RuleError for an unknown key or a bad
/// value, naming file, line and key.
RuleSettings readConfigFile(const std::filesystem::path& path);

/// The settings for a run below `root`: the file (given, else found), then
/// the options. Throws RuleError.
RuleSettings resolveRules(const RuleOptions& options, const std::filesystem::path& root);

/// `path` relative to `root`, with '/', for globs and baselines.
std::string relativePath(const std::filesystem::path& path, const std::filesystem::path& root);

/// A glob over '/'-separated paths: '*' within a part, '**' across parts,
/// '?' one character.
bool globMatches(std::string_view pattern, std::string_view path);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_RULES_H_
