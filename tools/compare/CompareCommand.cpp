#include "compare/CompareCommand.h"

#include "common/OutputFile.h"
#include "compare/Compare.h"
#include "compare/CompareReport.h"

#include <ostream>
#include <sstream>

namespace orv::tools {

namespace fs = std::filesystem;

int runCompare(const CompareOptions& options, const fs::path& root, std::ostream& out,
               std::ostream& /*err*/) {
  const Comparison comparison =
      compareLanguages(root, options.reference, options.languages, options.identical);
  std::ostringstream buffer;
  if (options.format == CompareFormat::Json) {
    buffer << compareJson(comparison);
  } else if (options.format == CompareFormat::Html) {
    buffer << compareHtml(comparison);
  } else {
    writeCompareText(comparison, buffer);
  }
  const std::string bytes = std::move(buffer).str();
  if (!options.output.empty()) {
    writeFileAtomically(options.output, bytes);
  } else {
    // The caller checks that what was written went out.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return comparison.status(options.strict);
}

}  // namespace orv::tools
