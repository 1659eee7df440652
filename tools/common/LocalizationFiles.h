// Finding and reading localization files the way the library does.
#ifndef ORV_TOOLS_COMMON_LOCALIZATIONFILES_H_
#define ORV_TOOLS_COMMON_LOCALIZATIONFILES_H_

#include "common/ToolError.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

/// What follows a file name on disk: a request for "Dialogs" reads
/// "Dialogs.localize". Taken from the library's own path rule, so that the
/// tool and the library cannot disagree.
const std::string& localizationExtension();

/// The path the library reads for `name` in `directory`; throws
/// std::system_error for a name that cannot be a path, as the library does.
std::filesystem::path localizationPath(const std::filesystem::path& directory,
                                       std::string_view name);

/// What a walk of a folder found under one `*.localize` name, or a
/// subfolder it could not read.
struct FoundFile {
  enum class Kind {
    File,             // a regular file (links followed): the library reads it
    NotRegular,       // a dangling link, a link loop, a FIFO, a device, a folder
    BadName,          // the name is not valid UTF-8: the library cannot be asked for it
    UnreadableFolder  // a subfolder that could not be listed
  };
  Kind kind = Kind::File;
  /// Relative to the walked folder, '/'-separated, without the extension;
  /// bytes that are not UTF-8 are shown as \xHH (see escapeInvalidUtf8).
  std::string name;
  /// Where it is; for a BadName entry the path as found on disk.
  std::filesystem::path path;
  /// For anything but File: what is there, for people ("a FIFO", ...).
  std::string what;
};

/// Everything below `directory` (subfolders included, links to folders not
/// followed) whose name ends in the extension, and every subfolder that
/// could not be listed, sorted bytewise by name. Throws
/// std::filesystem::filesystem_error when `directory` itself cannot be
/// listed.
std::vector<FoundFile> scanLocalizationFolder(const std::filesystem::path& directory);

/// The names of the regular `*.localize` files below `directory` with valid
/// UTF-8 names, sorted bytewise; each name is what the library is asked
/// for. Leaves out what scanLocalizationFolder reports as a problem.
std::vector<std::string> localizationFilesBelow(const std::filesystem::path& directory);

/// The bytes of the regular file at `path`, or nothing when there is no
/// regular file that can be read there: read as the library's cache reads
/// it (one open that never blocks, at most the size it had when opened), so
/// that the tool sees what a host would. Throws std::system_error when the
/// system is short of descriptors or memory.
std::optional<std::string> readRegularFile(const std::filesystem::path& path);

/// Why readRegularFile finds nothing at `path`, for people: "no such
/// file", "a FIFO", "a link to nothing", "Permission denied", ...
std::string whyNotRead(const std::filesystem::path& path);

/// Whether two language tags name the same language: case and '-' / '_'
/// do not matter ("pt_BR" is "pt-BR").
bool sameLanguage(std::string_view a, std::string_view b);

/// A language's folder right below a root that holds one folder per
/// language (compare, export, import).
struct LanguageFolder {
  /// The folder's own name where it exists ("de" for "DE"), else the name
  /// asked for without its trailing '/'.
  std::string name;
  /// The name asked for without its trailing '/' ("DE").
  std::string asked;
  std::filesystem::path path;
  bool exists = false;
};

/// The folder of `language` below `root`, by one rule for every command: a
/// trailing '/' is dropped ("en/" is "en"); what is left must be the name of
/// one folder (no '/', '\', "." or ".."). The folder of that name, else
/// the one folder whose name is the same language (sameLanguage: "DE" finds
/// "de", "pt_BR" finds "pt-BR"), else the folder of that name, not there.
/// `what` names the language in messages ("the reference language").
/// Throws ToolError for a name that is not a folder's, or for a language
/// that has two folders.
LanguageFolder findLanguageFolder(const std::filesystem::path& root, std::string_view language,
                                  std::string_view what);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_LOCALIZATIONFILES_H_
