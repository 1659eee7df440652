// The `export` and `import` commands of orv-localize: a language handed out
// to translators as XLIFF 1.2, XLIFF 2.0 or PO, and taken back in.
#ifndef ORV_TOOLS_EXCHANGE_EXPORTIMPORT_H_
#define ORV_TOOLS_EXCHANGE_EXPORTIMPORT_H_

#include "exchange/Exchange.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::tools {

struct ExportOptions {
  std::filesystem::path root;  // one folder per language
  std::string reference;
  std::string language;
  const Format* format = &xliff12Format();
  std::optional<std::filesystem::path> output;  // a file; a folder for po; else `out`
  bool includeFragments = false;  // export entries whose text the library answers cut, or empty
};

/// Writes one unit per entry of the reference; returns the exit status (0).
/// Throws std::exception with the cause when nothing could be written.
int runExport(const ExportOptions& options, std::ostream& out, std::ostream& err);

struct ImportOptions {
  std::filesystem::path root;
  std::string language;
  std::optional<std::string> reference;  // else the one the file names
  std::vector<std::filesystem::path> files;
  bool dryRun = false;
  bool acceptStale = false;
  std::set<std::string> acceptStates;  // review states that come in beside the translated ones
  std::function<void()> beforeRename;  // tests inject failures here
};

/// Writes the translations of the files into the language's localization
/// files, all or none, and records what each written entry was translated
/// from; returns 0, or 1 when stale units were skipped. Throws ExchangeError
/// for bad input, said as "...; nothing written", before any file is
/// touched; std::system_error when a write fails.
int runImport(const ImportOptions& options, std::ostream& out, std::ostream& err);

struct AcceptOptions {
  std::filesystem::path root;
  std::string reference;
  std::vector<std::string> languages;
};

/// Records, for every entry each language has, today's reference text as
/// the one it was translated from (how a project starts keeping records,
/// or a translator who edited files by hand signs off); returns 0. Throws
/// std::exception with the cause when nothing could be written.
int runAccept(const AcceptOptions& options, std::ostream& out, std::ostream& err);

}  // namespace orv::tools

#endif  // ORV_TOOLS_EXCHANGE_EXPORTIMPORT_H_
