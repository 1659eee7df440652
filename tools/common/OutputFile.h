// Files the tool writes: whole or not at all, where they were meant to go,
// and as they were.
//
// Each file is written to a new staging file in the same folder, flushed
// to the disk, and only then renamed over the old one, so that a crash, a
// full disk or a kill part-way never leaves a half-written or empty file.
// The staging file takes the old file's permissions (and, where the system
// lets us, its owner, group and extended attributes) before it is renamed.
// A link is followed and stays a link; something that is not a regular file
// (a terminal, a pipe, /dev/stdout) is written to directly, never replaced.
// A regular file with several hard links is refused: replacing it would
// split the links, and writing into it in place could leave it half-written.
//
// Staging names start with '.' and end in ".orv-staging-PID-N", so that no
// folder walk takes them for localization files; `removeStaleStaging`
// removes those of writers that are gone.
#ifndef ORV_TOOLS_COMMON_OUTPUTFILE_H_
#define ORV_TOOLS_COMMON_OUTPUTFILE_H_

#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::tools {

/// A write that was refused before anything was replaced: a file outside
/// the folder it must stay in, a file with several hard links. `what()`
/// names the file and the reason.
class WriteRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Writes `bytes` to `path` as one whole file. Throws std::system_error
/// naming the file and the cause when anything fails, WriteRefused when the
/// file may not be replaced; `path` is then as it was before.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
/// The same for bytes held in pieces, written one after the other into the
/// staging file: a large document need not be copied into one string.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::string> pieces);

/// Writes several files so that either all of them change or none does, as
/// far as the file system allows: every staging file is written and flushed
/// first, and the renames happen only when all of them are ready.
/// `beforeRename`, when set, runs between the two steps (tests use it to
/// inject a failure). When `inside` is not empty, every file and every
/// folder on its way, links resolved, must be inside that folder (which
/// must exist): a link that leads out of it is refused, and missing folders
/// are made inside it only. Throws std::system_error naming the file and
/// the cause, or WriteRefused.
void writeFilesAtomically(const std::vector<std::pair<std::filesystem::path, std::string>>& files,
                          const std::function<void()>& beforeRename = {},
                          const std::filesystem::path& inside = {});
/// The same for files whose bytes are held in pieces.
void writeFilesAtomically(
    const std::vector<std::pair<std::filesystem::path, std::span<const std::string>>>& files);

/// Makes `folder` and the folders on its way that are missing, refusing
/// (WriteRefused) when `folder`, links resolved, is not inside `inside`.
void makeFolderInside(const std::filesystem::path& inside, const std::filesystem::path& folder);

/// Whether `name` (a file name, no folder) is one of our staging names.
bool isStagingName(std::string_view name);

/// Removes, below `folder` (links to folders not followed), the staging
/// files that a writer left that is no longer running (killed part-way);
/// returns how many. Hold the folder's lock (FolderLock) while calling it.
std::size_t removeStaleStaging(const std::filesystem::path& folder);

/// An advisory lock on a folder, held while it lives: a lock file in the
/// folder (".orv-localize.lock"), locked exclusively and removed when the
/// lock goes. The system releases it when the process ends, also when it is
/// killed (the empty file then stays until the next lock). A second lock on
/// the same folder, from this process or another, waits.
class FolderLock {
 public:
  /// Locks `folder`, which must exist; says on `waiting` (when set) that
  /// it waits when another holds the lock. Throws std::system_error when
  /// the lock file cannot be made or locked.
  explicit FolderLock(const std::filesystem::path& folder,
                      const std::function<void(const std::filesystem::path&)>& waiting = {});
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  /// The name of the lock file in a locked folder.
  static const char* fileName();

 private:
  std::filesystem::path path_;
  int descriptor_ = -1;
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_OUTPUTFILE_H_
