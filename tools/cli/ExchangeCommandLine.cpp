#include "cli/CommandLines.h"
#include "cli/FormatOption.h"
#include "cli/OutputOption.h"

#include <CLI/CLI.hpp>

namespace orv::tools {

CLI::App* addExportCommand(CLI::App& app, ExportOptions& options) {
  CLI::App* command = app.add_subcommand(
      "export", "Write a language's texts for translators: XLIFF 1.2, XLIFF 2.0 or PO");
  command->add_option("-r,--reference", options.reference, "The reference language's folder")
      ->required();
  command->add_option("--language", options.language, "The language to translate (its folder)")
      ->required();
  FormatNames<const Format*> formats;
  for (const Format* format : allFormats()) formats.emplace_back(format->name(), format);
  addFormatOption(command, "Exchange format", std::move(formats), options.format);
  addOutputOption(command, options.output,
                  "Output file (po: a folder, one PO file per localization file)");
  return command;
}

CLI::App* addImportCommand(CLI::App& app, ImportOptions& options) {
  CLI::App* command = app.add_subcommand(
      "import", "Write translated XLIFF or PO files back into the language's files");
  command->add_option("--language", options.language, "The language to write (its folder)")
      ->required();
  command->add_option("-r,--reference", options.reference,
                      "The reference language's folder (default: the one the files name)");
  command->add_option("FILE", options.files, "XLIFF 1.2, XLIFF 2.0 or PO files")->required();
  command->add_flag("--dry-run", options.dryRun, "Print what would change; write nothing");
  command->add_flag("--accept-stale", options.acceptStale,
                    "Import units whose source is no longer the reference's text");
  return command;
}

}  // namespace orv::tools
