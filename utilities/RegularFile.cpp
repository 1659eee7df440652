// The one place where the library calls the operating system to read a file:
// a POSIX branch and a Windows branch behind one function.
#include "orv/utilities/internal/RegularFile.h"

#include <cstdint>
#include <limits>
#include <new>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace orv::utilities::detail {
namespace {

[[noreturn]] void throwShortage(int code, const char* what) {
  throw std::system_error(code, std::system_category(), what);
}

// A size that the file reports but memory cannot hold as one string.
std::size_t sizeThatFits(std::uint64_t size) {
  if (size > std::numeric_limits<std::size_t>::max() || size > std::string().max_size()) {
    throw std::bad_alloc();
  }
  return static_cast<std::size_t>(size);
}

#ifdef _WIN32

bool isShortage(DWORD error) noexcept {
  switch (error) {
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_WORKING_SET_QUOTA:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_SHARING_VIOLATION:  // another program holds it for now
    case ERROR_LOCK_VIOLATION:
      return true;
    default:
      return false;
  }
}

class Handle {
 public:
  explicit Handle(HANDLE handle) noexcept : handle_(handle) {}
  ~Handle() { CloseHandle(handle_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const noexcept { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
  // Shared with writers and deleters, as a stream open would be; a folder
  // fails here (no backup semantics), a pipe's server never waits for us.
  const HANDLE opened = CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (isShortage(error)) throwShortage(static_cast<int>(error), "cannot open the file");
    return std::nullopt;
  }
  const Handle file(opened);
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  const std::uint64_t size =
      (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  std::string bytes(sizeThatFits(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD ask = left > 0x40000000u ? DWORD{0x40000000u} : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + done, ask, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (isShortage(error)) throwShortage(static_cast<int>(error), "cannot read the file");
      return std::nullopt;
    }
    if (got == 0) break;  // shrunk since it was opened
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

#else  // POSIX

bool isShortage(int error) noexcept {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS ||
         error == EAGAIN || error == EWOULDBLOCK;
}

class Descriptor {
 public:
  explicit Descriptor(int descriptor) noexcept : descriptor_(descriptor) {}
  ~Descriptor() { ::close(descriptor_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO without a writer or a device that
  // waits for a carrier returns at once; what was opened is decided below.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#ifdef O_NOCTTY
  flags |= O_NOCTTY;
#endif
  int opened;
  do {
    opened = ::open(path.c_str(), flags);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    const int error = errno;
    if (isShortage(error)) throwShortage(error, "cannot open the file");
    return std::nullopt;  // ENOENT, EACCES, ENOTDIR, ELOOP, ENAMETOOLONG, ENXIO, ...
  }
  const Descriptor file(opened);
  struct stat status;
  if (::fstat(file.get(), &status) != 0) {
    const int error = errno;
    if (isShortage(error)) throwShortage(error, "cannot inspect the file");
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode) || status.st_size < 0) return std::nullopt;
  std::string bytes(sizeThatFits(static_cast<std::uint64_t>(status.st_size)), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (isShortage(error)) throwShortage(error, "cannot read the file");
      return std::nullopt;  // EIO and the like: no file to read here
    }
    if (got == 0) break;  // shrunk since it was opened
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

#endif

}  // namespace orv::utilities::detail
