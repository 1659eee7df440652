// The `check` and `dump` commands of orv-localize.
#ifndef ORV_TOOLS_CHECK_FILECHECK_H_
#define ORV_TOOLS_CHECK_FILECHECK_H_

#include "common/Report.h"
#include "common/Rules.h"

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace orv::tools {

/// What `check` writes: gcc-style lines with a summary, one JSON document,
/// SARIF 2.1.0 or GitHub annotations.
enum class CheckFormat { Text, Json, Sarif, Github };
/// What `dump` writes: one "Id<TAB>text" line per entry, or one JSON object.
enum class DumpFormat { Tsv, Json };

struct CheckOptions {
  std::filesystem::path directory;
  /// What to check; empty: every *.localize below `directory`. An argument
  /// that ends in the extension or names an existing file (not a folder) is
  /// a path, so that a shell glob works; any other is a name as the library
  /// takes it, read from `directory`.
  std::vector<std::string> files;
  CheckFormat format = CheckFormat::Text;
  std::filesystem::path output;  // empty: `out`; else written whole or not at all
  RuleOptions rules;             // which findings, how severe, the baseline
  bool strict = false;           // warnings count as problems, and so does finding no file
  bool progress = false;         // show a progress line on `err` for many files
  std::size_t jobs = 0;          // threads that read files; 0: threadCount's default
};

/// True when `argument` of `check` is a path rather than a name.
bool isPathArgument(const std::string& argument);

/// Checks the files and writes the findings to `out`; returns the exit
/// status: 0 nothing wrong, 1 problems found, 2 a bad configuration or a
/// failed write. Throws
/// std::filesystem::filesystem_error when the folder cannot be listed.
int runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err);

/// Writes the table the library holds for `file` in `directory`, in the
/// table's order (bytewise by Id), in `format`; returns the exit
/// status. JSON cannot hold bytes that are not UTF-8: they are shown as
/// U+FFFD, and when two Ids become the same key that way nothing is
/// written, the Ids are named on `err` and the status is 2.
/// Reporting of repeated Ids is off while the file is read, and as it was
/// afterwards.
int runDump(const std::filesystem::path& directory, const std::string& file, DumpFormat format,
            std::ostream& out, std::ostream& err);

/// Says on `err` that the library finds no regular file at `path`, or one
/// this process may not read, and answers as for an empty file, with the
/// reason; returns whether it said so.
bool noteUnlessRegularFile(const std::filesystem::path& path, std::ostream& err);

}  // namespace orv::tools

#endif  // ORV_TOOLS_CHECK_FILECHECK_H_
