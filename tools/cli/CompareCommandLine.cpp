#include "cli/CommandLines.h"
#include "cli/FormatOption.h"

#include <CLI/CLI.hpp>

#include <string>

namespace orv::tools {

void addJobsOption(CLI::App* command, std::size_t& jobs) {
  command
      ->add_option("-j,--jobs", jobs,
                   "Read files on N threads (default: the hardware's threads, at most 8);\n"
                   "the output is the same for any N")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
}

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
  command->add_option("-o,--output", options.output, "Write to FILE (whole or not at all)")
      ->check(CLI::Validator(
          [](const std::string& name) { return name.empty() ? "an empty name" : std::string(); },
          ""));
  command->add_flag("--strict", options.strict, "Count warnings as problems");
  command->add_flag("--identical", options.identical, "Report texts equal to the reference's");
  addJobsOption(command, options.jobs);
  return command;
}

}  // namespace orv::tools
