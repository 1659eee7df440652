// The documents of one directory, by file name, each loaded on its first
// request and kept until the cache is destroyed.
//
// The first `get` for a name builds the path "<directory>/<name>.localize",
// reads the file into a fresh T and files it; every later `get` for that
// name returns the filed document without touching the disk. A file that is
// missing, is not a regular file, or cannot be opened is filed as an empty
// document. Nothing is ever reloaded, replaced or removed.
//
// Names are byte strings taken as UTF-8 and compared bytewise; they are not
// normalised, so two spellings of one file are two entries. A name may hold
// separators or be absolute: names come from the program and are trusted,
// while what the files hold is not.
//
// Threads: any thread may call `get`, several at once. One plain mutex is
// held across the search and, for a new name, the whole load (open, parse,
// and whatever the document reports while reading). Filed documents are
// complete and never change, so callers use them without a lock. Nothing
// that runs during a load may call `get` on the same cache.
#ifndef ORV_UTILITIES_CACHEFILESOFTYPE_H_
#define ORV_UTILITIES_CACHEFILESOFTYPE_H_

#include "orv/utilities/internal/BytewiseLess.h"
#include "orv/utilities/internal/Utf8.h"

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace orv::utilities {

/// T needs a default constructor giving an empty document and a
/// `read(std::istream&)` whose result is ignored.
template <typename T>
class CacheFilesOfType {
 public:
  /// Keeps `directory` as given: not made absolute, normalised or checked.
  /// A relative directory is resolved against the current directory at
  /// each first request.
  explicit CacheFilesOfType(std::filesystem::path directory)
      : directory_(std::move(directory)) {}

  virtual ~CacheFilesOfType() = default;

  CacheFilesOfType(const CacheFilesOfType&) = delete;
  CacheFilesOfType& operator=(const CacheFilesOfType&) = delete;

  /// Returns the document filed under `name`, loading it on the first
  /// request. The reference stays valid, and the document unchanged, until
  /// the cache is destroyed.
  ///
  /// Throws std::system_error when `name` cannot become a path: EILSEQ when
  /// it is not valid UTF-8, EINVAL when it holds a NUL byte or is longer
  /// than 2147483647 bytes. Any exception (these, allocation, or one from
  /// T::read) leaves `name` unfiled, so a later request starts afresh.
  const T& get(std::string_view name) {
    const std::lock_guard lock(mutex_);
    return *findOrLoad(name).document;
  }

  /// Returns the path that a request for `name` reads, without touching the
  /// file system; throws as `get` does for a name that cannot be a path.
  std::filesystem::path makePath(std::string_view name) const {
    checkName(name);
    std::filesystem::path path = directory_;
    path /= std::filesystem::path(asU8(name));
    path += std::filesystem::path(asU8(".localize")).native();
    return path;
  }

 private:
  struct CachedFile {
    CachedFile(std::unique_ptr<T> newDocument, std::filesystem::path filePath)
        : document(std::move(newDocument)), path(std::move(filePath)) {
      load();
    }

    void load() {
      // Only regular files are read (links followed): a FIFO would block the
      // first request, a device could feed it without end.
      std::error_code error;
      if (!std::filesystem::is_regular_file(path, error)) {
        return;
      }
      {
        const std::ifstream probe(path);
        if (!probe.good()) {
          return;
        }
      }
      std::ifstream stream(path, std::ios::in | std::ios::binary);
      document->read(stream);
    }

    std::unique_ptr<T> document;
    std::filesystem::path path;
  };

  using FileTable =
      std::map<std::string, std::unique_ptr<CachedFile>, detail::BytewiseLess>;

  CachedFile& findOrLoad(std::string_view name) {
    auto position = files_.lower_bound(name);
    if (position != files_.end() && position->first == name) {
      return *position->second;
    }
    auto file =
        std::make_unique<CachedFile>(std::make_unique<T>(), makePath(name));
    position = files_.emplace_hint(position, std::string(name), std::move(file));
    return *position->second;
  }

  static void checkName(std::string_view name) {
    constexpr std::size_t kLongestName = 2147483647;
    if (name.size() > kLongestName) {
      throw std::system_error(invalidArgument(), std::system_category(),
                              "file name too long");
    }
    // The path would end at the NUL, lose its extension and name another file.
    if (name.find('\0') != std::string_view::npos) {
      throw std::system_error(invalidArgument(), std::system_category(),
                              "file name holds a NUL byte");
    }
    if (!detail::isValidUtf8(name)) {
      throw std::system_error(illegalSequence(), std::system_category(),
                              "file name is not valid UTF-8");
    }
  }

  // The operating system's own codes, as its path conversion would give them.
  static int invalidArgument() noexcept {
#ifdef _WIN32
    return 87;  // ERROR_INVALID_PARAMETER
#else
    return EINVAL;
#endif
  }
  static int illegalSequence() noexcept {
#ifdef _WIN32
    return 1113;  // ERROR_NO_UNICODE_TRANSLATION
#else
    return EILSEQ;
#endif
  }

  static std::u8string_view asU8(std::string_view text) noexcept {
    return {reinterpret_cast<const char8_t*>(text.data()), text.size()};
  }

  std::filesystem::path directory_;
  FileTable files_;
  std::mutex mutex_;
};

}  // namespace orv::utilities

#endif  // ORV_UTILITIES_CACHEFILESOFTYPE_H_
