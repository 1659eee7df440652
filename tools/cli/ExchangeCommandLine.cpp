/*
 * Declares `export`, `import` and `accept`, the commands that carry texts out to translators and
 * back and record which reference texts the translations come from. Each function binds options to
 * the caller's struct, which must outlive both the parse and the run. The root folder is not among
 * them: the caller's runner sets it from --dir once the line is parsed, before the command starts.
 */
#include "cli/CommandLines.h"
#include "cli/FormatOption.h"
#include "cli/OutputOption.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>

namespace orv::tools {

CLI::App* addExportCommand(CLI::App& app, ExportOptions& options) {
  CLI::App* command = app.add_subcommand(
      "export", "Write a language's texts for translators: XLIFF 1.2, XLIFF 2.0 or PO");
  command->add_option("-r,--reference", options.reference, "The reference language's folder")
      ->required();
  command->add_option("--language", options.language, "The language to translate (its folder)")
      ->required();
  // The choices come from allFormats(), so a format added there appears in --format without a
  // change here. Its first entry becomes the default, and the list must not be empty, since
  // addFormatOption reads the front. Pointers are kept, not copies, so the formats must live until
  // the export has run.
  FormatNames<const Format*> formats;
  for (const Format* format : allFormats()) formats.emplace_back(format->name(), format);
  addFormatOption(command, "Exchange format", std::move(formats), options.format);
  addOutputOption(command, options.output,
                  "Output file (po: a folder, one PO file per localization file)");
  command->add_flag("--include-fragments", options.includeFragments,
                    "Send translators, as it is, the text the library answers for an entry\n"
                    "that holds more than that text, or an empty one (default: left out)");
  return command;
}

CLI::App* addImportCommand(CLI::App& app, ImportOptions& options) {
  CLI::App* command = app.add_subcommand(
      "import", "Write translated XLIFF or PO files back into the language's files");
  command->add_option("--language", options.language, "The language to write (its folder)")
      ->required();
  command->add_option("-r,--reference", options.reference,
                      "The reference language's folder (default: the one the files name)");
  // One value, names separated by commas, so that it never takes a FILE.
  command->add_option_function<std::string>(
      "--accept-state",
      [&options](const std::string& names) {
        // Traced for "fuzzy,,final": 0 to 5 gives fuzzy, 6 to 6 is empty and skipped, 7 to 12
        // gives final, and 13 ends the loop. Names are taken as typed, blanks included, and are
        // not compared with the known states.
        for (std::size_t start = 0; start <= names.size();) {
          // Without a further comma, find returns npos; the cap at the size makes the last name
          // end there and keeps `end + 1` from wrapping to 0, which would start the loop over.
          const std::size_t end = std::min(names.find(',', start), names.size());
          if (end > start) options.acceptStates.insert(names.substr(start, end - start));
          start = end + 1;
        }
      },
      "Import translations in these review states too, names separated by commas\n"
      "(default: translated, reviewed, final, signed-off, approved): fuzzy,\n"
      "needs-review-translation, ...");
  command->add_option("FILE", options.files, "XLIFF 1.2, XLIFF 2.0 or PO files")->required();
  command->add_flag("--dry-run", options.dryRun, "Print what would change; write nothing");
  command->add_flag("--accept-stale", options.acceptStale,
                    "Import units whose source is no longer the reference's text");
  return command;
}

}  // namespace orv::tools

namespace orv::tools {

CLI::App* addAcceptCommand(CLI::App& app, AcceptOptions& options) {
  CLI::App* command = app.add_subcommand(
      "accept", "Record today's reference texts as the ones the languages' translations come from");
  command->add_option("-r,--reference", options.reference, "The reference language's folder")
      ->required();
  // Required, where `compare` falls back to every other folder: a sign-off covers just the
  // languages named.
  command->add_option("LANG", options.languages, "The languages whose translations are signed off")
      ->required();
  return command;
}

}  // namespace orv::tools
