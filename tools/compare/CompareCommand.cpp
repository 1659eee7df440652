#include "compare/CompareCommand.h"

#include "common/ExitStatus.h"
#include "common/OutputFile.h"
#include "common/Parallel.h"
#include "compare/Compare.h"
#include "compare/CompareReport.h"

#include <exception>
#include <ostream>
#include <sstream>
#include <system_error>

namespace orv::tools {

namespace fs = std::filesystem;

int runCompare(const CompareOptions& options, const fs::path& root, std::ostream& out,
               std::ostream& err) {
  Comparison comparison;
  try {
    comparison = compareLanguages(root, options.reference, options.languages, options.identical,
                                  options.jobs);
  } catch (const CompareError& error) {
    err << "orv-localize compare: " << error.what() << '\n';
    return exit_status::kError;
  }
  std::ostringstream buffer;
  if (options.format == CompareFormat::Json) {
    buffer << compareJson(comparison, options.jobs);
  } else if (options.format == CompareFormat::Html) {
    buffer << compareHtml(comparison, options.jobs);
  } else {
    writeCompareText(comparison, buffer, options.jobs);
  }
  const std::string bytes = std::move(buffer).str();
  // The results of many languages take a while to free: on the threads too.
  forEachIndex(
      comparison.languages.size(), [&](std::size_t i) { comparison.languages[i] = {}; },
      options.jobs);
  if (!options.output.empty()) {
    try {
      writeFileAtomically(options.output, bytes);
    } catch (const std::system_error& error) {
      err << "orv-localize compare: " << error.what() << '\n';
      return exit_status::kError;
    }
  } else {
    // The caller checks that what was written went out.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return comparison.status(options.strict);
}

}  // namespace orv::tools
