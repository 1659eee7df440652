// The `check` and `dump` commands of orv-localize.
#ifndef ORV_TOOLS_FILECHECK_H_
#define ORV_TOOLS_FILECHECK_H_

#include "Report.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace orv::tools {

struct CheckOptions {
  std::filesystem::path directory;
  std::vector<std::string> files;  // names as the library takes them; empty: all
  std::string format = "text";     // "text" or "json"
  bool strict = false;             // warnings count as problems
};

/// Checks the files and writes the findings to `out`; returns the exit
/// status: 0 nothing wrong, 1 problems found.
int runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err);

/// Writes the table the library holds for `file` in `directory`, in the
/// table's order, as "tsv" or "json"; returns the exit status.
int runDump(const std::filesystem::path& directory, const std::string& file,
            const std::string& format, std::ostream& out, std::ostream& err);

}  // namespace orv::tools

#endif  // ORV_TOOLS_FILECHECK_H_
