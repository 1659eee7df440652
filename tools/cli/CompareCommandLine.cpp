#include "cli/CommandLines.h"
#include "cli/FormatOption.h"
#include "cli/OutputOption.h"

#include <CLI/CLI.hpp>

#include <string>

namespace orv::tools {

CLI::App* addCompareCommand(CLI::App& app, CompareOptions& options) {
  CLI::App* command = app.add_subcommand(
      "compare", "Hold every language folder of the root against the reference language");
  command->add_option("-r,--reference", options.reference, "The reference language's folder")
      ->required();
  command->add_option("LANG", options.languages,
                      "Languages to compare (default: every other folder with *.localize files)");
  addFormatOption<CompareFormat>(
      command, "Output format",
      {{"text", CompareFormat::Text}, {"json", CompareFormat::Json}, {"html", CompareFormat::Html}},
      options.format);
  addOutputOption(command, options.output, "Write to FILE (whole or not at all)");
  command->add_flag("--strict", options.strict, "Count warnings as problems");
  command->add_flag("--identical", options.identical, "Report texts equal to the reference's");
  return command;
}

}  // namespace orv::tools
