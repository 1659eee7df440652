// Finding and reading localization files the way the library does.
#ifndef ORV_TOOLS_LOCALIZATIONFILES_H_
#define ORV_TOOLS_LOCALIZATIONFILES_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

/// What follows a file name on disk: a request for "Dialogs" reads
/// "Dialogs.localize".
inline constexpr std::string_view kExtension = ".localize";

/// The path the library reads for `name` in `directory`; throws
/// std::system_error for a name that cannot be a path, as the library does.
std::filesystem::path localizationPath(const std::filesystem::path& directory,
                                       std::string_view name);

/// The names of every `*.localize` file below `directory` (subfolders
/// included, separated by '/'), sorted bytewise; each name is what the
/// library is asked for.
std::vector<std::string> localizationFilesBelow(const std::filesystem::path& directory);

/// The bytes of the regular file at `path`, or nothing when there is no
/// regular file that can be read there.
std::optional<std::string> readRegularFile(const std::filesystem::path& path);

}  // namespace orv::tools

#endif  // ORV_TOOLS_LOCALIZATIONFILES_H_
