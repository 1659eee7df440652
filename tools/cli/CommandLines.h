// The command lines of the commands that have a room of their own: each
// add* function declares a subcommand of `app` whose options fill
// `options`. The caller adds --dir, the root that holds one folder per
// language, and runs the command once the line is parsed.
#ifndef ORV_TOOLS_CLI_COMMANDLINES_H_
#define ORV_TOOLS_CLI_COMMANDLINES_H_

#include "compare/CompareCommand.h"
#include "exchange/ExportImport.h"

#include <cstddef>

namespace CLI {
class App;
}  // namespace CLI

namespace orv::tools {

CLI::App* addCompareCommand(CLI::App& app, CompareOptions& options);
/// Adds -j/--jobs N, the threads a command reads files on, to `command`.
void addJobsOption(CLI::App* command, std::size_t& jobs);
/// The options that choose findings: --config, --only, --ignore,
/// --severity, --baseline, --write-baseline.
void addRuleOptions(CLI::App* command, RuleOptions& rules);
CLI::App* addExportCommand(CLI::App& app, ExportOptions& options);
CLI::App* addImportCommand(CLI::App& app, ImportOptions& options);
CLI::App* addAcceptCommand(CLI::App& app, AcceptOptions& options);

}  // namespace orv::tools

#endif  // ORV_TOOLS_CLI_COMMANDLINES_H_
