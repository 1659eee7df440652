#include "common/OutputFile.h"

#include "common/Report.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>
#include <set>
#include <system_error>

// The tool is written for POSIX systems first: descriptors relative to an
// opened folder, modes, owners, advisory locks. Elsewhere it falls back to
// the standard library, without keeping owners or locking.
#if defined(__unix__) || defined(__APPLE__)
#define ORV_POSIX_FILES 1
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#else
#include <fstream>
#endif

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStagingMark = ".orv-staging-";

[[noreturn]] void fail(int code, const fs::path& path, const std::string& what) {
  throw std::system_error(code, std::generic_category(), "cannot " + what + " " + utf8Path(path));
}

[[noreturn]] void refuse(const fs::path& path, const std::string& why) {
  throw WriteRefused(utf8Path(path) + ": refused to write: " + why);
}

// One file to write: its bytes are `pieces`, one after the other.
struct PiecedFile {
  const fs::path& path;
  std::vector<std::string_view> pieces;
};

std::vector<PiecedFile> piecedFiles(const std::vector<std::pair<fs::path, std::string>>& files) {
  std::vector<PiecedFile> pieced;
  pieced.reserve(files.size());
  for (const auto& [path, bytes] : files) pieced.push_back({path, {bytes}});
  return pieced;
}

long processId() {
#ifdef ORV_POSIX_FILES
  return static_cast<long>(::getpid());
#else
  return 0;
#endif
}

// A name beside `name` that no walk takes for a localization file and that
// says which process made it.
std::string stagingName(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  // Short enough that the staging name fits where the name itself does.
  return "." + name.substr(0, 160) + std::string(kStagingMark) + std::to_string(processId()) + "-" +
         std::to_string(random()) + std::to_string(counter++);
}

// The process that made a staging file, or -1 when `name` is none.
long stagingProcess(std::string_view name) {
  const std::size_t mark = name.rfind(kStagingMark);
  if (!name.starts_with('.') || mark == std::string_view::npos) return -1;
  const std::string_view rest = name.substr(mark + kStagingMark.size());
  long pid = -1;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc() || end == rest.data() + rest.size() || *end != '-') return -1;
  const std::string_view number = rest.substr(static_cast<std::size_t>(end - rest.data()) + 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  return pid;
}

bool processIsGone(long pid) {
#ifdef ORV_POSIX_FILES
  return pid != processId() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#else
  static_cast<void>(pid);
  return false;  // without locks, another writer's staging file may be at work
#endif
}

}  // namespace

bool isStagingName(std::string_view name) {
  return stagingProcess(name) >= 0;
}

std::size_t removeStaleStaging(const fs::path& folder) {
  std::size_t removed = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    if (!it->is_symlink(ignored) && it->is_regular_file(ignored) && isStagingName(name) &&
        processIsGone(stagingProcess(name)) && fs::remove(it->path(), ignored)) {
      ++removed;
    }
  }
  return removed;
}

const char* FolderLock::fileName() {
  return ".orv-localize.lock";
}

#ifdef ORV_POSIX_FILES

namespace {

// An open descriptor, closed when it goes.
class Descriptor {
 public:
  Descriptor() noexcept = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const noexcept { return fd_; }
  // Closes it and returns the error of the close, 0 when it went well.
  int close() noexcept {
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

// A folder opened to create and rename files in, with its path for messages.
struct Folder {
  Descriptor fd;
  fs::path path;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens the folder at `path` to write `shown` into.
Folder openFolder(const fs::path& path, const fs::path& shown) {
  Descriptor fd(::open(path.c_str(), kFolderFlags));
  if (fd.get() < 0) fail(errno, shown, "open the folder " + utf8Path(path) + " to write");
  return {std::move(fd), path};
}

// The path with every link resolved; empty when it cannot be resolved.
fs::path realPath(const fs::path& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? fs::path(resolved) : fs::path();
}

bool isInside(const fs::path& real, const fs::path& root) {
  auto part = real.begin();
  for (const fs::path& rootPart : root) {
    if (part == real.end() || *part != rootPart) return false;
    ++part;
  }
  return true;
}

// The folder `relative` below `root` (`rootReal` resolved), made where it
// is missing; a link on the way is followed only where it stays inside.
Folder openFolderInside(const fs::path& root, const fs::path& rootReal, const fs::path& relative,
                        const fs::path& shown) {
  Folder folder = openFolder(root, shown);
  for (const fs::path& part : relative) {
    if (part.empty() || part == ".") continue;
    const fs::path next = folder.path / part;
    constexpr int kFlags = kFolderFlags | O_NOFOLLOW;
    int fd = ::openat(folder.fd.get(), part.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(folder.fd.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
        fail(errno, shown, "make the folder " + utf8Path(next) + " to write");
      fd = ::openat(folder.fd.get(), part.c_str(), kFlags);
    }
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
      const fs::path real = realPath(next);
      if (real.empty()) fail(errno, shown, "follow the link " + utf8Path(next) + " to write");
      if (!isInside(real, rootReal)) {
        refuse(shown, "the folder " + utf8Path(next) + " is a link to " + utf8Path(real) +
                          ", outside " + utf8Path(root));
      }
      fd = ::open(real.c_str(), kFolderFlags);
    }
    if (fd < 0) fail(errno, shown, "open the folder " + utf8Path(next) + " to write");
    folder = Folder{Descriptor(fd), next};
  }
  return folder;
}

// Where one file goes: its folder and name there once links are followed,
// and what is there now.
struct Destination {
  fs::path shown;  // the path as asked for, for messages
  Folder folder;
  std::string name;
  bool exists = false;
  bool special = false;  // a device or a pipe: written to, never replaced
  struct stat old {};
  std::string staging;  // the staging file's name in `folder`, while it exists
};

// Fills in what stands at the destination; follows a link to the file it
// names (inside `rootReal` when that is set), so that the link stays.
void examine(Destination& to, const fs::path& rootReal) {
  for (int hops = 0; hops < 2; ++hops) {
    struct stat own {};
    if (::fstatat(to.folder.fd.get(), to.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) fail(errno, to.shown, "examine");
      return;
    }
    if (!S_ISLNK(own.st_mode)) {
      if (S_ISDIR(own.st_mode)) fail(EISDIR, to.shown, "replace");
      to.exists = true;
      to.special = !S_ISREG(own.st_mode);
      to.old = own;
      if (!to.special && own.st_nlink > 1) {
        refuse(to.shown, "the file has " + std::to_string(own.st_nlink) +
                             " hard links; replacing it would split them, and writing into it in"
                             " place could leave it half-written");
      }
      return;
    }
    const fs::path real = realPath(to.folder.path / to.name);
    if (real.empty()) refuse(to.shown, "the file is a link that leads nowhere");
    if (!rootReal.empty() && !isInside(real, rootReal)) {
      refuse(to.shown,
             "the file is a link to " + utf8Path(real) + ", outside " + utf8Path(rootReal));
    }
    to.folder = openFolder(real.parent_path(), to.shown);
    to.name = real.filename().string();
  }
}

Destination destinationOf(const fs::path& path, const fs::path& inside,
                          const fs::path& insideReal) {
  Destination to;
  to.shown = path;
  to.name = path.filename().string();
  if (inside.empty()) {
    const fs::path parent = path.parent_path();
    to.folder = openFolder(parent.empty() ? fs::path(".") : parent, path);
  } else {
    const fs::path relative = path.parent_path().lexically_relative(inside);
    if (relative.empty() || *relative.begin() == "..")
      refuse(path, "not inside " + utf8Path(inside));
    to.folder = openFolderInside(inside, insideReal, relative, path);
  }
  examine(to, insideReal);
  return to;
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int writeAll(int fd, const std::vector<std::string_view>& pieces) {
  for (const std::string_view piece : pieces) {
    if (const int error = writeAll(fd, piece); error != 0) return error;
  }
  return 0;
}

// Copies the old file's extended attributes (ACLs among them) where the
// system lets us; those it refuses stay behind.
void copyExtendedAttributes([[maybe_unused]] const Destination& to, [[maybe_unused]] int fd) {
#if defined(__linux__)
  const Descriptor old(::openat(to.folder.fd.get(), to.name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (old.get() < 0) return;
  const ssize_t size = ::flistxattr(old.get(), nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::flistxattr(old.get(), names.data(), names.size());
  if (got <= 0) return;
  names.resize(static_cast<std::size_t>(got));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    const ssize_t length = ::fgetxattr(old.get(), name, nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t read = ::fgetxattr(old.get(), name, value.data(), value.size());
    if (read >= 0) ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(read), 0);
  }
#endif
}

// Gives the staging file the old file's owner, group, extended attributes
// and permissions (in that order: a change of owner clears set-id bits).
int copyMetadata(const Destination& to, int fd) {
  if (::fchown(fd, to.old.st_uid, to.old.st_gid) != 0) {
    // Only the owner may be kept from someone else: keep the group at least.
    if (::fchown(fd, static_cast<uid_t>(-1), to.old.st_gid) != 0) errno = 0;
  }
  copyExtendedAttributes(to, fd);
  return ::fchmod(fd, to.old.st_mode & 07777) == 0 ? 0 : errno;
}

// Writes and flushes `bytes` to a new staging file beside the destination.
void stage(Destination& to, const std::vector<std::string_view>& bytes) {
  std::string staging = stagingName(to.name);
  // A new file gets what the umask leaves of rw for all; an old one its own
  // mode, once its owner is set.
  Descriptor fd(::openat(to.folder.fd.get(), staging.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         to.exists ? 0600 : 0666));
  if (fd.get() < 0) fail(errno, to.shown, "create a staging file for");
  to.staging = std::move(staging);
  int error = writeAll(fd.get(), bytes);
  if (error == 0 && to.exists) error = copyMetadata(to, fd.get());
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (const int closed = fd.close(); error == 0) error = closed;
  if (error != 0) fail(error, to.shown, "write");
}

void writeInPlace(const Destination& to, const std::vector<std::string_view>& bytes) {
  Descriptor fd(::open(to.shown.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) fail(errno, to.shown, "open");
  int error = writeAll(fd.get(), bytes);
  if (const int closed = fd.close(); error == 0) error = closed;
  if (error != 0) fail(error, to.shown, "write");
}

void removeStaging(std::vector<Destination>& destinations) {
  for (Destination& to : destinations) {
    if (!to.staging.empty()) ::unlinkat(to.folder.fd.get(), to.staging.c_str(), 0);
    to.staging.clear();
  }
}

}  // namespace

void makeFolderInside(const fs::path& inside, const fs::path& folder) {
  const fs::path insideReal = realPath(inside);
  if (insideReal.empty()) fail(errno, inside, "resolve the folder");
  const fs::path relative = folder.lexically_relative(inside);
  if (relative.empty() || *relative.begin() == "..")
    refuse(folder, "not inside " + utf8Path(inside));
  openFolderInside(inside, insideReal, relative, folder);
}

namespace {

// What writeFilesAtomically promises, for files held in pieces.
void writeAtomically(const std::vector<PiecedFile>& files,
                     const std::function<void()>& beforeRename, const fs::path& inside) {
  fs::path insideReal;
  if (!inside.empty() && (insideReal = realPath(inside)).empty())
    fail(errno, inside, "resolve the folder");
  std::vector<Destination> destinations;
  destinations.reserve(files.size());
  try {
    for (const auto& [path, pieces] : files) {
      struct stat target {};
      // A device or a pipe is written to, never replaced by a file.
      if (inside.empty() && ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) &&
          !S_ISDIR(target.st_mode)) {
        destinations.emplace_back().shown = path;
        destinations.back().special = true;
        continue;
      }
      destinations.push_back(destinationOf(path, inside, insideReal));
      if (!destinations.back().special) stage(destinations.back(), pieces);
    }
    if (beforeRename) beforeRename();
    std::set<std::pair<dev_t, ino_t>> synced;
    for (std::size_t i = 0; i < files.size(); ++i) {
      Destination& to = destinations[i];
      if (to.special) {
        writeInPlace(to, files[i].pieces);
        continue;
      }
      if (::renameat(to.folder.fd.get(), to.staging.c_str(), to.folder.fd.get(), to.name.c_str()) !=
          0) {
        fail(errno, to.shown, "replace");
      }
      to.staging.clear();
      // The rename itself reaches the disk with its folder.
      struct stat folder {};
      if (::fstat(to.folder.fd.get(), &folder) == 0 &&
          synced.emplace(folder.st_dev, folder.st_ino).second) {
        ::fsync(to.folder.fd.get());
      }
    }
  } catch (...) {
    removeStaging(destinations);
    throw;
  }
}

}  // namespace

namespace {

// Locks the file at `path` through `fd`; returns 0 or the error.
int lockFile(int fd, const fs::path& path, const std::function<void(const fs::path&)>& waiting) {
  // flock: the lock belongs to this open file, so that a second lock waits
  // also within one process, and it goes with the process.
  int result = ::flock(fd, LOCK_EX | LOCK_NB);
  if (result != 0 && errno == EWOULDBLOCK) {
    if (waiting) waiting(path);
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
  }
  return result == 0 ? 0 : errno;
}

// Whether `fd` is still the file at `path`: the holder before us removes it
// before letting go, and a lock on a removed file locks nothing.
bool isStillThere(int fd, const fs::path& path) {
  struct stat open {};
  struct stat there {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &there) == 0 &&
         open.st_dev == there.st_dev && open.st_ino == there.st_ino;
}

}  // namespace

FolderLock::FolderLock(const fs::path& folder, const std::function<void(const fs::path&)>& waiting)
    : path_(folder / fileName()) {
  while (true) {
    descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor_ < 0) fail(errno, path_, "make the lock file");
    if (const int error = lockFile(descriptor_, path_, waiting); error != 0) {
      ::close(descriptor_);
      fail(error, path_, "lock");
    }
    if (isStillThere(descriptor_, path_)) return;
    ::close(descriptor_);
  }
}

FolderLock::~FolderLock() {
  // Removed while still held, so that the folder is left as it was; a
  // process killed meanwhile leaves it behind, and the next lock uses it.
  ::unlink(path_.c_str());
  ::close(descriptor_);  // releases the lock
}

#else  // not POSIX: the standard library alone

namespace {

void writeWhole(const fs::path& path, const std::vector<std::string_view>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string_view piece : bytes)
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  out.flush();
  if (!out) fail(EIO, path, "write");
}

}  // namespace

void makeFolderInside(const fs::path&, const fs::path& folder) {
  fs::create_directories(folder);
}

namespace {

// What writeFilesAtomically promises, for files held in pieces.
void writeAtomically(const std::vector<PiecedFile>& files,
                     const std::function<void()>& beforeRename, const fs::path&) {
  std::vector<fs::path> staged;
  try {
    for (const auto& [path, pieces] : files) {
      fs::create_directories(path.parent_path());
      staged.push_back(path.parent_path() / stagingName(path.filename().string()));
      writeWhole(staged.back(), pieces);
    }
    if (beforeRename) beforeRename();
    for (std::size_t i = 0; i < files.size(); ++i) {
      fs::rename(staged[i], files[i].path);
      staged[i].clear();
    }
  } catch (...) {
    for (const fs::path& path : staged) {
      std::error_code ignored;
      if (!path.empty()) fs::remove(path, ignored);
    }
    throw;
  }
}

}  // namespace

FolderLock::FolderLock(const fs::path&, const std::function<void(const fs::path&)>&) {}

FolderLock::~FolderLock() = default;

#endif

void writeFilesAtomically(const std::vector<std::pair<fs::path, std::string>>& files,
                          const std::function<void()>& beforeRename, const fs::path& inside) {
  writeAtomically(piecedFiles(files), beforeRename, inside);
}

void writeFilesAtomically(
    const std::vector<std::pair<fs::path, std::span<const std::string>>>& files) {
  std::vector<PiecedFile> pieced;
  pieced.reserve(files.size());
  for (const auto& [path, pieces] : files) pieced.push_back({path, {pieces.begin(), pieces.end()}});
  writeAtomically(pieced, {}, {});
}

void writeFileAtomically(const fs::path& path, std::string_view bytes) {
  writeAtomically({{path, {bytes}}}, {}, {});
}

void writeFileAtomically(const fs::path& path, std::span<const std::string> pieces) {
  writeAtomically({{path, {pieces.begin(), pieces.end()}}}, {}, {});
}

}  // namespace orv::tools
