/*
 * Maps names to paths, lists the localization files below a folder and reads one file whole. Paths
 * come from the library's cache class, so the tools look where the library looks.
 */
#include "LocalizationFiles.h"

#include "orv/format/localization/XmlDocument.h"
#include "orv/utilities/CacheFilesOfType.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orv::tools {

namespace fs = std::filesystem;

fs::path localizationPath(const fs::path& directory, std::string_view name) {
  return utilities::CacheFilesOfType<format::localization::XmlDocument>(directory).makePath(name);
}

std::vector<std::string> localizationFilesBelow(const fs::path& directory) {
  std::vector<std::string> names;
  for (fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied), end;
       it != end; ++it) {
    // With an error code, an entry whose status cannot be read is skipped instead of throwing.
    std::error_code error;
    if (!it->is_regular_file(error)) continue;
    const fs::path relative = it->path().lexically_relative(directory);
    // The generic form separates folders with '/' on every platform.
    const std::u8string generic = relative.generic_u8string();
    std::string name(generic.begin(), generic.end());
    // A file named just .localize has no name left and is passed over; Menu/Dialogs.localize
    // becomes Menu/Dialogs.
    if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) continue;
    name.resize(name.size() - kExtension.size());
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> readRegularFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

}  // namespace orv::tools
