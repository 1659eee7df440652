#include "common/NewFile.h"

#include <cerrno>
#include <random>
#include <string>

namespace orv::tools {

NewFile createNewFile(const std::filesystem::path& prefix, std::string_view suffix) {
  // Only a name taken by chance (or on purpose) is tried again; any other
  // failure would repeat.
  constexpr int kAttempts = 100;
  std::random_device random;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::filesystem::path path = prefix;
    path += std::to_string(random()) + std::to_string(random());
    path += suffix;
    // "x": O_EXCL, fail rather than open what stands under the name.
    if (std::FILE* file = std::fopen(path.string().c_str(), "wbx")) return {file, path};
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace orv::tools
