/*
 * Declares `compare`, along with two groups of options that `check` takes too: the thread count,
 * and the rules that choose findings. Nothing is read or compared here: each declaration ties an
 * option to a field of the caller's struct, and CLI11 writes that field when the line is parsed.
 * The struct must therefore stay alive, at the same address, until the command has run.
 */
#include "cli/CommandLines.h"
#include "cli/FormatOption.h"
#include "cli/OutputOption.h"

#include <CLI/CLI.hpp>

#include <string>

namespace orv::tools {

// The check refuses `-j 0`, so a 0 in CheckOptions, which asks for the default count, means that
// the option was not given.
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
  command->add_option("-r,--reference", options.reference,
                      "The reference language's folder (default: the configuration file's)");
  command->add_option("LANG", options.languages,
                      "Languages to compare (default: every other folder with *.localize files)");
  // The order matters: addFormatOption stores the first pair's value at once, so moving another
  // pair to the front changes the default.
  addFormatOption<CompareFormat>(command, "Output format",
                                 {{"text", CompareFormat::Text},
                                  {"json", CompareFormat::Json},
                                  {"html", CompareFormat::Html},
                                  {"sarif", CompareFormat::Sarif},
                                  {"github", CompareFormat::Github}},
                                 options.format);
  addOutputOption(command, options.output, "Write to FILE (whole or not at all)");
  command->add_flag("--strict", options.strict, "Count warnings as problems");
  command->add_flag("--identical", options.identical, "Report texts equal to the reference's");
  // Kept out of addRuleOptions, though it fills the same struct, because `check` shares that
  // function and would gain the option. Both ends are accepted: 0 and 100 pass, 100.5 is a usage
  // error.
  command
      ->add_option("--fail-under", options.rules.failUnder,
                   "Fail when a language is less complete than PERCENT")
      ->check(CLI::Range(0.0, 100.0));
  addRuleOptions(command, options.rules);
  addJobsOption(command, options.jobs);
  return command;
}

void addRuleOptions(CLI::App* command, RuleOptions& rules) {
  command->add_option("--config", rules.config,
                      "Configuration file (default: .orv-localize.toml in the root or above)");
  // One value each time they are given (KIND,... or KIND=LEVEL; repeat the
  // option for more), so that they never take a FILE or LANG after them.
  command->add_option("--only", rules.only, "Report only these kinds (KIND,...)")
      ->allow_extra_args(false);
  // For example, `--ignore a --ignore b c` gives the option a and b, and leaves c to the
  // positional argument.
  command->add_option("--ignore", rules.ignore, "Do not report these kinds (KIND,...)")
      ->allow_extra_args(false);
  command->add_option("--severity", rules.severities, "KIND=error|warning|note|off (repeatable)")
      ->allow_extra_args(false);
  command->add_option("--baseline", rules.baseline, "Report only findings not in FILE");
  command->add_option("--write-baseline", rules.writeBaseline,
                      "Record today's findings in FILE (whole or not at all)");
}

}  // namespace orv::tools
