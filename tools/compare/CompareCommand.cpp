#include "CompareCommand.h"

#include "Compare.h"
#include "CompareReport.h"
#include "OutputFile.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <ostream>
#include <sstream>
#include <system_error>

namespace orv::tools {

namespace fs = std::filesystem;

CLI::App* addCompareCommand(CLI::App& app, CompareOptions& options) {
  CLI::App* command = app.add_subcommand(
      "compare", "Hold every language folder of the root against the reference language");
  command->add_option("-r,--reference", options.reference, "The reference language's folder")
      ->required();
  command->add_option("LANG", options.languages,
                      "Languages to compare (default: every other folder with *.localize files)");
  command->add_option("--format", options.format, "Output format")
      ->check(CLI::IsMember({"text", "json", "html"}))
      ->default_str("text");
  command->add_option("-o,--output", options.output, "Write to FILE (whole or not at all)")
      ->check(CLI::Validator(
          [](const std::string& name) { return name.empty() ? "an empty name" : std::string(); },
          ""));
  command->add_flag("--strict", options.strict, "Count warnings as problems");
  command->add_flag("--identical", options.identical, "Report texts equal to the reference's");
  return command;
}

int runCompare(const CompareOptions& options, const fs::path& root, std::ostream& out,
               std::ostream& err) {
  constexpr int kError = 2;
  Comparison comparison;
  try {
    comparison = compareLanguages(root, options.reference, options.languages, options.identical);
  } catch (const CompareError& error) {
    err << "orv-localize compare: " << error.what() << '\n';
    return kError;
  }
  std::ostringstream buffer;
  if (options.format == "json") {
    buffer << compareJson(comparison);
  } else if (options.format == "html") {
    buffer << compareHtml(comparison);
  } else {
    writeCompareText(comparison, buffer);
  }
  const std::string bytes = std::move(buffer).str();
  if (!options.output.empty()) {
    try {
      writeFileAtomically(options.output, bytes);
    } catch (const std::system_error& error) {
      err << "orv-localize compare: " << error.what() << '\n';
      return kError;
    }
  } else {
    // The caller checks that what was written went out.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return comparison.status(options.strict);
}

}  // namespace orv::tools
