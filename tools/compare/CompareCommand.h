// `orv-localize compare`: the comparison and its report, written as asked.
#ifndef ORV_TOOLS_COMPARE_COMPARECOMMAND_H_
#define ORV_TOOLS_COMPARE_COMPARECOMMAND_H_

#include "common/Rules.h"

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace orv::tools {

/// What `compare` writes: gcc-style lines, one JSON document, a page,
/// SARIF 2.1.0 or GitHub annotations.
enum class CompareFormat { Text, Json, Html, Sarif, Github };

struct CompareOptions {
  std::string reference;               // empty: the configuration file's
  std::vector<std::string> languages;  // empty: every other language folder
  CompareFormat format = CompareFormat::Text;
  std::filesystem::path output;  // empty: `out`
  bool strict = false;           // warnings count as problems
  bool identical = false;        // report texts equal to the reference's
  RuleOptions rules;             // which findings, how severe, the baseline, --fail-under
  std::size_t jobs = 0;          // threads; 0: threadCount's default
};

/// Runs the comparison below `root` and writes it to `out` or options.output;
/// returns the exit status: 0 in step, 1 problems found. Throws CompareError
/// or ToolError for bad use, std::system_error when -o cannot be written.
int runCompare(const CompareOptions& options, const std::filesystem::path& root, std::ostream& out,
               std::ostream& err);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMPARE_COMPARECOMMAND_H_
