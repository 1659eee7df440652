#include "common/OutputFile.h"

#include "common/NewFile.h"
#include "common/Report.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#define ORV_FSYNC(fd) _commit(fd)
#define ORV_FILENO(file) _fileno(file)
#else
#include <unistd.h>
#define ORV_FSYNC(fd) fsync(fd)
#define ORV_FILENO(file) fileno(file)
#endif

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int code, const fs::path& path, const std::string& what) {
  throw std::system_error(code, std::generic_category(), "cannot " + what + " " + utf8Path(path));
}

// Writes and flushes `bytes` to a new temporary file beside `target` and
// returns its path; removes it and throws when anything fails.
fs::path writeTemporary(const fs::path& target, std::string_view bytes) {
  fs::path temporary = target;
  temporary += ".tmp-";
  const auto [file, created] = createNewFile(temporary, "");
  if (file == nullptr) fail(errno, target, "create a temporary file for");
  temporary = created;
  int error = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    error = errno;
  if (error == 0 && std::fflush(file) != 0) error = errno;
  if (error == 0 && ORV_FSYNC(ORV_FILENO(file)) != 0) error = errno;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  if (error != 0) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fail(error, target, "write");
  }
  return temporary;
}

// Where the bytes for `path` go: through a link to the file it names, so
// that the link stays a link.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(path, error))) {
    const fs::path target = fs::weakly_canonical(path, error);
    if (!error) return target;
  }
  return path;
}

// Writes straight into something that is not a regular file (a terminal,
// a pipe, /dev/stdout): it cannot be replaced, only written to.
void writeInPlace(const fs::path& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) fail(errno, path, "open");
  int error = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    error = errno;
  if (error == 0 && std::fflush(file) != 0) error = errno;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  if (error != 0) fail(error, path, "write");
}

bool isSpecialFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

}  // namespace

void writeFileAtomically(const fs::path& path, std::string_view bytes) {
  writeFilesAtomically({{path, std::string(bytes)}});
}

void writeFilesAtomically(const std::vector<std::pair<fs::path, std::string>>& files,
                          const std::function<void()>& beforeRename) {
  std::vector<fs::path> temporaries;
  const auto removeTemporaries = [&] {
    for (const fs::path& temporary : temporaries) {
      std::error_code ignored;
      if (!temporary.empty()) fs::remove(temporary, ignored);
    }
  };
  std::vector<fs::path> targets;
  for (const auto& file : files) targets.push_back(resolved(file.first));
  try {
    for (std::size_t i = 0; i < files.size(); ++i) {
      // A device or a pipe is written to, never replaced by a file.
      temporaries.push_back(
          isSpecialFile(targets[i]) ? fs::path() : writeTemporary(targets[i], files[i].second));
    }
    if (beforeRename) beforeRename();
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (temporaries[i].empty()) {
        writeInPlace(targets[i], files[i].second);
        continue;
      }
      std::error_code error;
      fs::rename(temporaries[i], targets[i], error);
      if (error) fail(error.value(), files[i].first, "replace");
      temporaries[i].clear();
    }
  } catch (...) {
    removeTemporaries();
    throw;
  }
}

}  // namespace orv::tools
