// orv-localize: looks texts up in a folder of localization files the way a
// host application does, and checks and shows those files.
//
// Exit status: 0 success, 1 "no" (has: key absent; check: problems found),
// 2 bad use or an error.
#include "ExportImport.h"
#include "FileCheck.h"

#include "orv/resource/localization/Localization.h"
#include "orv/resource/localization/LocalizationXml.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace localization = orv::resource::localization;

// Returned for parse errors and for exceptions thrown by a command alike, so 1 keeps its single
// meaning of a "no" answer.
constexpr int kUsageError = 2;

// A variable that is set but empty counts as unset, so the result is then ".", the current
// directory.
fs::path defaultDirectory() {
  if (const char* fromEnvironment = std::getenv("ORV_LOCALIZATION_DIR");
      fromEnvironment != nullptr && *fromEnvironment != '\0') {
    return fromEnvironment;
  }
  return ".";
}

// Registers `directory` with the framework and returns its provider, as a
// host would obtain it.
std::shared_ptr<localization::AdminInterface> provider(const fs::path& directory) {
  // The lambda holds its own copy of the path, because the callback outlives this call and the
  // reference parameter may not. It is set before instance() is asked for the provider.
  localization::details::localizationPathCallbackSet([directory] { return directory; });
  return localization::instance();
}

// Unhooks the library from the framework before the process ends.
void unregister() {
  localization::details::localizationPathCallbackSet({});
  localization::details::getInstance(false).reset();
}

// Uses the overload with an error code, so a path that cannot be inspected counts as "not a
// directory" instead of throwing a filesystem_error, which the handlers around parsing in main
// would not catch. ValidationError is a ParseError, so main reports it as bad use.
void requireDirectory(const fs::path& directory) {
  std::error_code error;
  if (!fs::is_directory(directory, error)) {
    throw CLI::ValidationError("--dir", "not a directory: " + directory.string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Looks up, checks and shows the texts of localization files (NAME.localize)\n"
      "in one folder, exactly as the OrvLocalizationXml library answers them."};
  // Exactly one subcommand per run is accepted, which lets get, has and dump bind their arguments
  // to the same variables.
  app.require_subcommand(1);
  app.footer(
      "The folder defaults to $ORV_LOCALIZATION_DIR, else the current directory.\n"
      "Exit status: 0 success; 1 key absent (has) or problems found (check); 2 bad use or error.");

  // Set before the options are added, since addDirectory shows this value as the default in the
  // help. Parsing overwrites it only when -d is given.
  fs::path directory = defaultDirectory();
  std::string file;
  std::string key;
  std::optional<std::string> fallback;
  bool noNewline = false;

  const auto addDirectory = [&](CLI::App* command) {
    // Each subcommand gets its own -d, written after the subcommand's name, and all of them store
    // into the one variable.
    command->add_option("-d,--dir", directory, "Folder of the localization files")
        ->default_str(directory.string());
  };

  CLI::App* get = app.add_subcommand("get", "Print the text of KEY in FILE (FILE.localize)");
  addDirectory(get);
  get->add_option("FILE", file, "File name without folder and .localize")->required();
  get->add_option("KEY", key, "The entry's Id")->required();
  get->add_option("-f,--fallback", fallback, "Text to print when the key is absent (default: the key)");
  get->add_flag("-n,--no-newline", noNewline, "Print no line end after the text");

  CLI::App* has = app.add_subcommand("has", "Exit with 0 when FILE has KEY, 1 when not");
  addDirectory(has);
  has->add_option("FILE", file, "File name without folder and .localize")->required();
  has->add_option("KEY", key, "The entry's Id")->required();

  orv::tools::CheckOptions checkOptions;
  CLI::App* check = app.add_subcommand(
      "check", "Report what the library would pass over or resolve unexpectedly");
  addDirectory(check);
  check->add_option("FILE", checkOptions.files,
                    "File names to check (default: every *.localize below the folder)");
  check->add_option("--format", checkOptions.format, "Output format")
      ->check(CLI::IsMember({"text", "json"}))
      ->default_str("text");
  check->add_flag("--strict", checkOptions.strict, "Count warnings as problems");

  // This value applies when --format is not given; default_str below only changes the help text,
  // so the two must agree.
  std::string dumpFormat = "tsv";
  CLI::App* dump = app.add_subcommand("dump", "Print the table the library holds for FILE");
  addDirectory(dump);
  dump->add_option("FILE", file, "File name without folder and .localize")->required();
  dump->add_option("--format", dumpFormat, "Output format")
      ->check(CLI::IsMember({"tsv", "json"}))
      ->default_str("tsv");

  const orv::tools::ExchangeCommands exchange = orv::tools::addExchangeCommands(app, directory);

  try {
    app.parse(argc, argv);
    // Checked after parsing so that a folder from the environment is tested too. A request for
    // help leaves parse by an exception first and therefore works even when the folder does not
    // exist.
    requireDirectory(directory);
  } catch (const CLI::CallForHelp& help) {
    // The help exceptions also derive from ParseError, so they must be caught before it; otherwise
    // asking for help would end with status 2.
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    // Called for its message only. Its result is dropped because CLI11 has its own codes, such as
    // 105 for a failed validation, outside the documented 0, 1 and 2.
    app.exit(error);
    return kUsageError;
  }

  int status = 0;
  try {
    if (*get) {
      const auto admin = provider(directory);
      std::function<std::string()> orElse;
      // Without -f the function stays empty and the library's own default applies. The captured
      // reference stays valid because fallback lives until main returns.
      if (fallback) orElse = [&] { return *fallback; };
      const std::string text = admin->getString(file, key, orElse);
      std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (!noNewline) std::cout << '\n';
    } else if (*has) {
      status = provider(directory)->hasString(file, key) ? 0 : 1;
    } else if (*check) {
      // Copied only now, because the folder is not final until parsing has finished.
      checkOptions.directory = directory;
      status = orv::tools::runCheck(checkOptions, std::cout, std::cerr);
    } else if (*dump) {
      status = orv::tools::runDump(directory, file, dumpFormat, std::cout, std::cerr);
    } else if (exchange.selected()) {
      status = exchange.run(std::cout, std::cerr);
    }
    std::cout.flush();
  } catch (const std::system_error& error) {
    std::cerr << "orv-localize: " << error.what() << '\n';
    status = kUsageError;
  } catch (const std::exception& error) {
    std::cerr << "orv-localize: " << error.what() << '\n';
    status = kUsageError;
  }
  // Reached after a thrown error as well as after a normal run, because both handlers only set the
  // status. The early returns above skip it, but provider() has not run by then.
  unregister();
  return status;
}
