// orv-localize: looks texts up in a folder of localization files the way a
// host application does, and checks and shows those files.
//
// Exit status: 0 success, 1 "no" (has: key absent; check, compare: problems
// found; import: stale units skipped), 2 bad use or an error, a failed write
// of the output included.
//
// Each command is set up by one add* function, which declares its options
// and returns what runs it. A command writes to the streams it is given and
// returns its status; main alone checks that everything written went out.
#include "check/FileCheck.h"
#include "cli/CommandLines.h"
#include "cli/FormatOption.h"
#include "cli/OutputOption.h"
#include "common/ExitStatus.h"
#include "common/Failure.h"
#include "common/LocalizationFiles.h"
#include "common/MemoryReuse.h"
#include "common/StandardStreams.h"
#include "common/ToolError.h"

#include "orv/resource/localization/Localization.h"
#include "orv/resource/localization/LocalizationXml.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifndef ORV_VERSION
#error "ORV_VERSION must name the project's version"
#endif

namespace {

namespace fs = std::filesystem;
namespace localization = orv::resource::localization;
namespace tools = orv::tools;

namespace exit_status = tools::exit_status;
constexpr const char* kDirectoryVariable = "ORV_LOCALIZATION_DIR";

// Runs a parsed command: writes to out and err, returns the exit status.
using Runner = std::function<int(std::ostream& out, std::ostream& err)>;

struct Command {
  CLI::App* app;
  Runner run;
};

// The folder of the localization files: from --dir after the command, else
// --dir before it, else $ORV_LOCALIZATION_DIR (set and not empty), else the
// current directory. Written by hand rather than with CLI11's envname and
// fallthrough: envname cannot tell a wrong folder's message that it came
// from the variable ("$ORV_LOCALIZATION_DIR: not a folder: ..."), and with
// fallthrough a command's --help would no longer list --dir.
class DirectoryChoice {
 public:
  void addOption(CLI::App* app, std::optional<std::string>& into) {
    app->add_option("-d,--dir", into,
                    "Folder of the localization files (default: $" +
                        std::string(kDirectoryVariable) + ", else .)");
  }
  void addTo(CLI::App* command) { addOption(command, afterCommand_); }
  void addToTop(CLI::App* app) { addOption(app, beforeCommand_); }

  /// The chosen folder, unchecked; `from` names where it came from.
  fs::path chosen(std::string* from = nullptr) const {
    if (from != nullptr) *from = "--dir";
    if (afterCommand_) return *afterCommand_;
    if (beforeCommand_) return *beforeCommand_;
    if (const char* variable = std::getenv(kDirectoryVariable);
        variable != nullptr && *variable != '\0') {
      if (from != nullptr) *from = "$" + std::string(kDirectoryVariable);
      return variable;
    }
    return ".";
  }

  /// The chosen folder; throws ToolError naming where it came from when it
  /// is not a folder.
  fs::path require() const {
    std::string from;
    fs::path directory = chosen(&from);
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
      // A folder on the way that may not be searched hides what is there.
      if (error && error != std::errc::no_such_file_or_directory &&
          error != std::errc::not_a_directory) {
        throw tools::ToolError(from + ": cannot reach the folder " + directory.string() + " (" +
                               error.message() + ")");
      }
      throw tools::ToolError(from + ": not a folder: " + directory.string());
    }
    return directory;
  }

 private:
  std::optional<std::string> beforeCommand_;
  std::optional<std::string> afterCommand_;
};

// Registers `directory` with the framework and returns its provider, as a
// host would obtain it.
std::shared_ptr<localization::AdminInterface> provider(const fs::path& directory) {
  localization::details::localizationPathCallbackSet([directory] { return directory; });
  return localization::instance();
}

// Unhooks the library from the framework before the process ends.
struct Unregister {
  ~Unregister() {
    localization::details::localizationPathCallbackSet({});
    localization::details::getInstance(false).reset();
  }
};

constexpr const char* kFileHelp = "File name without folder and .localize";

Command addGet(CLI::App& app, DirectoryChoice& directory) {
  struct Options {
    std::string file, key;
    std::optional<std::string> fallback;
    bool noNewline = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand("get", "Print the text of KEY in FILE (FILE.localize)");
  directory.addTo(command);
  command->add_option("FILE", options->file, kFileHelp)->required();
  command->add_option("KEY", options->key, "The entry's Id")->required();
  command->add_option("-f,--fallback", options->fallback,
                      "Text to print when the key is absent (default: the key)");
  command->add_flag("-n,--no-newline", options->noNewline, "Print no line end after the text");
  return {command, [options, &directory](std::ostream& out, std::ostream& err) {
            const fs::path folder = directory.require();
            tools::noteUnlessRegularFile(tools::localizationPath(folder, options->file), err);
            std::function<std::string()> orElse;
            if (options->fallback) orElse = [&] { return *options->fallback; };
            const std::string text =
                provider(folder)->getString(options->file, options->key, orElse);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            if (!options->noNewline) out << '\n';
            return exit_status::kSuccess;
          }};
}

Command addHas(CLI::App& app, DirectoryChoice& directory) {
  struct Options {
    std::string file, key;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand("has", "Exit with 0 when FILE has KEY, 1 when not");
  directory.addTo(command);
  command->add_option("FILE", options->file, kFileHelp)->required();
  command->add_option("KEY", options->key, "The entry's Id")->required();
  return {command, [options, &directory](std::ostream&, std::ostream& err) {
            const fs::path folder = directory.require();
            tools::noteUnlessRegularFile(tools::localizationPath(folder, options->file), err);
            return provider(folder)->hasString(options->file, options->key) ? exit_status::kSuccess
                                                                            : exit_status::kNo;
          }};
}

Command addCheck(CLI::App& app, DirectoryChoice& directory) {
  auto options = std::make_shared<tools::CheckOptions>();
  CLI::App* command = app.add_subcommand(
      "check", "Report what the library would pass over or resolve unexpectedly");
  directory.addTo(command);
  command->add_option("FILE", options->files,
                      "File names (read from the folder) or paths (an argument that ends in\n"
                      ".localize or names an existing file), so that a shell glob works;\n"
                      "default: every *.localize below the folder");
  tools::addFormatOption<tools::CheckFormat>(command, "Output format",
                                             {{"text", tools::CheckFormat::Text},
                                              {"json", tools::CheckFormat::Json},
                                              {"sarif", tools::CheckFormat::Sarif},
                                              {"github", tools::CheckFormat::Github}},
                                             options->format);
  tools::addOutputOption(command, options->output, "Write to FILE (whole or not at all)");
  command->add_flag("--strict", options->strict,
                    "Count warnings as problems, and finding no file at all");
  tools::addJobsOption(command, options->jobs);
  tools::addRuleOptions(command, options->rules);
  return {command, [options, &directory](std::ostream& out, std::ostream& err) {
            bool namesOnly = options->files.empty();
            for (const std::string& file : options->files) {
              namesOnly = namesOnly || !tools::isPathArgument(file);
            }
            // Paths alone need no folder.
            options->directory = namesOnly ? directory.require() : directory.chosen();
            options->progress = tools::isTerminal(2);
            return tools::runCheck(*options, out, err);
          }};
}

Command addDump(CLI::App& app, DirectoryChoice& directory) {
  struct Options {
    std::string file;
    tools::DumpFormat format = tools::DumpFormat::Tsv;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command =
      app.add_subcommand("dump", "Print the table the library holds for FILE, bytewise by Id");
  directory.addTo(command);
  command->add_option("FILE", options->file, kFileHelp)->required();
  tools::addFormatOption<tools::DumpFormat>(
      command, "Output format",
      {{"tsv", tools::DumpFormat::Tsv}, {"json", tools::DumpFormat::Json}}, options->format);
  return {command, [options, &directory](std::ostream& out, std::ostream& err) {
            return tools::runDump(directory.require(), options->file, options->format, out, err);
          }};
}

Command addCompare(CLI::App& app, DirectoryChoice& directory) {
  auto options = std::make_shared<tools::CompareOptions>();
  CLI::App* command = tools::addCompareCommand(app, *options);
  directory.addTo(command);
  return {command, [options, &directory](std::ostream& out, std::ostream& err) {
            return tools::runCompare(*options, directory.require(), out, err);
          }};
}

Command addExport(CLI::App& app, DirectoryChoice& directory) {
  auto options = std::make_shared<tools::ExportOptions>();
  CLI::App* command = tools::addExportCommand(app, *options);
  directory.addTo(command);
  return {command, [options, &directory](std::ostream& out, std::ostream& err) {
            options->root = directory.require();
            return tools::runExport(*options, out, err);
          }};
}

Command addImport(CLI::App& app, DirectoryChoice& directory) {
  auto options = std::make_shared<tools::ImportOptions>();
  CLI::App* command = tools::addImportCommand(app, *options);
  directory.addTo(command);
  return {command, [options, &directory](std::ostream& out, std::ostream& err) {
            options->root = directory.require();
            return tools::runImport(*options, out, err);
          }};
}

// Says a command line that cannot be parsed in the tool's own form, with
// where to read more: "orv-localize: KEY is required; see orv-localize get --help".
void reportParseError(const CLI::App& app, const CLI::ParseError& error, std::ostream& err) {
  std::string help = std::string(tools::kProgramName);
  for (const CLI::App* command : app.get_subcommands()) help += " " + command->get_name();
  tools::printError(err, std::string(error.what()) + "; see " + help + " --help");
}

Command addAccept(CLI::App& app, DirectoryChoice& directory) {
  auto options = std::make_shared<tools::AcceptOptions>();
  CLI::App* command = tools::addAcceptCommand(app, *options);
  directory.addTo(command);
  return {command, [options, &directory](std::ostream& out, std::ostream& err) {
            options->root = directory.require();
            return tools::runAccept(*options, out, err);
          }};
}

// Parses the command line and runs the command; returns the exit status.
int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  // Named, so that usage shows the program's name, not the path it was run by.
  CLI::App app{
      "Looks up, checks and shows the texts of localization files (NAME.localize)\n"
      "in one folder, exactly as the OrvLocalizationXml library answers them.",
      std::string(tools::kProgramName)};
  app.set_version_flag("--version", ORV_VERSION);
  app.require_subcommand(0, 1);
  app.footer(
      "The folder defaults to $ORV_LOCALIZATION_DIR (unless empty), else the current\n"
      "directory; --dir may stand before or after the command (after wins).\n"
      "Exit status: 0 success; 1 key absent (has), problems found (check, compare)\n"
      "or stale units skipped (import);\n"
      "2 bad use or an error (also when the output cannot be written).");

  DirectoryChoice directory;
  directory.addToTop(&app);
  const std::vector<Command> commands = {addGet(app, directory),     addHas(app, directory),
                                         addCheck(app, directory),   addDump(app, directory),
                                         addCompare(app, directory), addExport(app, directory),
                                         addImport(app, directory),  addAccept(app, directory)};
  // Set after the commands, so that they do not inherit it: what is left
  // over at the top is an unknown command or option, said so below.
  app.allow_extras();

  std::string names;
  for (const Command& command : commands) {
    names += (names.empty() ? "" : ", ") + command.app->get_name();
  }

  const Unregister unregister;
  try {
    app.parse(argc, argv);
    if (const std::vector<std::string> rest = app.remaining(); !rest.empty()) {
      const std::string& first = rest.front();
      if (first.starts_with('-')) {
        throw CLI::ExtrasError("unknown option: " + first, CLI::ExitCodes::ExtrasError);
      }
      throw CLI::ExtrasError("unknown command: " + first + " (commands: " + names + ")",
                             CLI::ExitCodes::ExtrasError);
    }
    for (const Command& command : commands) {
      if (command.app->parsed()) {
        return tools::runReportingErrors([&] { return command.run(out, err); }, err);
      }
    }
    throw CLI::RequiredError("a command (" + names + ")");
  } catch (const CLI::ParseError& error) {
    // --help and --version end parsing with a success: CLI11 prints them.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(error, out, err);
      return exit_status::kSuccess;
    }
    reportParseError(app, error, err);
    return exit_status::kError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  tools::keepFreedMemoryForReuse();
  tools::DescriptorBuffer outBuffer(1);
  tools::DescriptorBuffer errBuffer(2);
  std::ostream out(&outBuffer);
  std::ostream err(&errBuffer);
  err.setf(std::ios::unitbuf);

  // What escapes the command line's own handling (memory that runs out
  // while it is set up) is said like every other error.
  int status = tools::runReportingErrors([&] { return run(argc, argv, out, err); }, err);
  out.flush();
  if (const int error = outBuffer.error(); error != 0) {
    // As with the default SIGPIPE: a reader that stopped reading is no news.
    if (error == tools::brokenPipeError()) {
      tools::endAsBrokenPipe();
    } else {
      tools::printError(err,
                        "cannot write standard output: " + std::system_category().message(error));
    }
    status = exit_status::kError;
  }
  err.flush();
  if (errBuffer.error() != 0) status = exit_status::kError;
  return status;
}
