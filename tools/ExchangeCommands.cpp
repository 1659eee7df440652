// The command lines of `export` and `import`.
#include "ExportImport.h"

#include <CLI/CLI.hpp>

namespace orv::tools {

// CLI11 stores references to these fields and writes through them while it parses. The state
// therefore lives behind a shared pointer at a fixed address, and copying or moving an
// ExchangeCommands does not break the bindings.
struct ExchangeCommands::State {
  CLI::App* exportCommand = nullptr;
  CLI::App* importCommand = nullptr;
  // Not owned: the caller's path, bound to --dir of both commands and read again in run, so it has
  // to outlive this state.
  std::filesystem::path* directory = nullptr;
  ExportOptions exportOptions;
  std::filesystem::path output;
  ImportOptions importOptions;
  std::string reference;
};

bool ExchangeCommands::selected() const {
  return state_->exportCommand->parsed() || state_->importCommand->parsed();
}

// Takes the import branch whenever export was not parsed, so ask selected() first. The options are
// copied, which leaves the parsed state untouched.
int ExchangeCommands::run(std::ostream& out, std::ostream& err) const {
  State& state = *state_;
  if (state.exportCommand->parsed()) {
    ExportOptions options = state.exportOptions;
    options.root = *state.directory;
    // An empty path means --output was not given; options.output then keeps the default from
    // ExportOptions.
    if (!state.output.empty()) options.output = state.output;
    return runExport(options, out, err);
  }
  ImportOptions options = state.importOptions;
  options.root = *state.directory;
  if (!state.reference.empty()) options.reference = state.reference;
  return runImport(options, out, err);
}

// Call before the app parses, and keep the returned object at least until then, because the
// options write into its state.
ExchangeCommands addExchangeCommands(CLI::App& app, std::filesystem::path& directory) {
  ExchangeCommands commands;
  commands.state_ = std::make_shared<ExchangeCommands::State>();
  ExchangeCommands::State& state = *commands.state_;
  state.directory = &directory;

  CLI::App* exportCommand = app.add_subcommand(
      "export", "Write a language's texts for translators: XLIFF 1.2, XLIFF 2.0 or PO");
  exportCommand->add_option("-d,--dir", directory, "Folder with one folder per language")
      ->default_str(directory.string());
  exportCommand->add_option("--reference", state.exportOptions.reference, "The reference language")
      ->required();
  exportCommand->add_option("--language", state.exportOptions.language, "The language to translate")
      ->required();
  // IsMember rejects other formats during parsing. default_str changes the help text only; the
  // value used without --format is the one ExportOptions starts with.
  exportCommand->add_option("--format", state.exportOptions.format, "Exchange format")
      ->check(CLI::IsMember({"xliff", "xliff2", "po"}))
      ->default_str("xliff");
  exportCommand->add_option("-o,--output", state.output,
                            "Output file (po: a folder, one PO file per localization file)");
  state.exportCommand = exportCommand;

  CLI::App* importCommand = app.add_subcommand(
      "import", "Write translated XLIFF or PO files back into the language's files");
  importCommand->add_option("-d,--dir", directory, "Folder with one folder per language")
      ->default_str(directory.string());
  importCommand->add_option("--language", state.importOptions.language, "The language to write")
      ->required();
  importCommand->add_option("--reference", state.reference,
                            "The reference language (default: the one the files name)");
  importCommand->add_option("FILE", state.importOptions.files, "XLIFF 1.2, XLIFF 2.0 or PO files")
      ->required();
  importCommand->add_flag("--dry-run", state.importOptions.dryRun, "Print what would change; write nothing");
  importCommand->add_flag("--accept-stale", state.importOptions.acceptStale,
                          "Import units whose source is no longer the reference's text");
  state.importCommand = importCommand;
  return commands;
}

}  // namespace orv::tools
