// The documents of one directory, by file name, each loaded on its first
// request and kept until the cache is destroyed.
//
// The first `get` for a name builds the path "<directory>/<name>.localize",
// reads the file into a fresh T and files it; every later `get` for that
// name returns the filed document without touching the disk. The file is
// opened once, without blocking, and read only when what was opened is a
// regular file, up to the size it had when opened. A file that is missing,
// is not a regular file, or may not be read is filed as an empty document.
// Nothing is ever reloaded, replaced or removed.
//
// Names are byte strings taken as UTF-8 and compared bytewise; they are not
// normalised, so two spellings of one file are two entries. A name may hold
// separators or be absolute: names come from the program and are trusted,
// while what the files hold is not.
//
// Threads: any thread may call `get`, several at once. One plain mutex is
// held across the search and, for a new name, the whole load (open, read,
// parse, and whatever the document reports while reading): while one file
// loads, every `get` on this cache waits, also for names already filed.
// Filed documents are complete and never change, so callers use them
// without a lock. Code that runs during a load (an assertion handler called
// for a report) may call anything but `get` on the same cache: there, on the
// loading thread, `get` raises std::system_error
// (std::errc::resource_deadlock_would_occur) instead of waiting for itself.
// It must not wait for another thread that calls `get` on this cache.
#ifndef ORV_UTILITIES_CACHEFILESOFTYPE_H_
#define ORV_UTILITIES_CACHEFILESOFTYPE_H_

#include "orv/utilities/internal/BytewiseLess.h"
#include "orv/utilities/internal/RegularFile.h"
#include "orv/utilities/internal/Utf8.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <istream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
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
  explicit CacheFilesOfType(std::filesystem::path directory) : directory_(std::move(directory)) {}

  virtual ~CacheFilesOfType() = default;

  CacheFilesOfType(const CacheFilesOfType&) = delete;
  CacheFilesOfType& operator=(const CacheFilesOfType&) = delete;

  /// Returns the document filed under `name`, loading it on the first
  /// request. The reference stays valid, and the document unchanged, until
  /// the cache is destroyed.
  ///
  /// Throws std::system_error when `name` cannot become a path: EILSEQ when
  /// it is not valid UTF-8, EINVAL when it holds a NUL byte or is longer
  /// than 2147483647 bytes; with the system's code when the system is short
  /// of open files or memory for opening or reading the file (that passes);
  /// with std::errc::resource_deadlock_would_occur when called on the thread
  /// that is loading a file into this cache. Any exception (these,
  /// allocation, or one from T::read) leaves `name` unfiled, so a later
  /// request starts afresh.
  const T& get(std::string_view name) {
    if (loader_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
      // Only this thread ever stores its own id here, so the relaxed load
      // cannot see it unless this thread is inside a load right now.
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                              "document cache called back from its own load");
    }
    const std::lock_guard lock(mutex_);
    return findOrLoad(name);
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
  // Map nodes keep their addresses while further names are filed, so the
  // documents live in the nodes themselves.
  using FileTable = std::map<std::string, T, detail::BytewiseLess>;

  // Marks the calling thread as the one loading into this cache, until the
  // load ends either way.
  class LoaderMark {
   public:
    explicit LoaderMark(std::atomic<std::thread::id>& loader) noexcept : loader_(loader) {
      loader_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~LoaderMark() { loader_.store(std::thread::id(), std::memory_order_relaxed); }
    LoaderMark(const LoaderMark&) = delete;
    LoaderMark& operator=(const LoaderMark&) = delete;

   private:
    std::atomic<std::thread::id>& loader_;
  };

  // Removes an entry whose document did not finish reading.
  class UnfileOnThrow {
   public:
    UnfileOnThrow(FileTable& files, typename FileTable::iterator entry) noexcept
        : files_(files), entry_(entry) {}
    ~UnfileOnThrow() {
      if (entry_ != files_.end()) files_.erase(entry_);
    }
    UnfileOnThrow(const UnfileOnThrow&) = delete;
    UnfileOnThrow& operator=(const UnfileOnThrow&) = delete;
    void keep() noexcept { entry_ = files_.end(); }

   private:
    FileTable& files_;
    typename FileTable::iterator entry_;
  };

  // Runs with the mutex held.
  const T& findOrLoad(std::string_view name) {
    auto position = files_.lower_bound(name);
    if (position != files_.end() && position->first == name) {
      return position->second;
    }
    const LoaderMark mark(loader_);
    // Nothing for a file that is not there for us: it is filed empty. A
    // shortage throws here, before anything is filed.
    detail::RegularFileBuffer file(makePath(name));
    position = files_.emplace_hint(position, std::piecewise_construct, std::forward_as_tuple(name),
                                   std::forward_as_tuple());
    if (file.isOpen()) {
      // Only this thread sees the entry before the read completes: others
      // wait for the mutex, and this one is refused by `get`.
      UnfileOnThrow unfile(files_, position);
      std::istream stream(&file);
      position->second.read(stream);
      // A read that failed part-way made the stream bad: the document read
      // nothing. A shortage then passes; a later request reads the file.
      file.throwIfShortage();
      unfile.keep();
    }
    return position->second;
  }

  static void checkName(std::string_view name) {
    constexpr std::size_t kLongestName = 2147483647;
    if (name.size() > kLongestName) {
      throw std::system_error(invalidArgument(), std::system_category(), "file name too long");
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
  // The thread inside a load, or no thread.
  std::atomic<std::thread::id> loader_;
};

}  // namespace orv::utilities

#endif  // ORV_UTILITIES_CACHEFILESOFTYPE_H_
