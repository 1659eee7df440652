// The one place where the library calls the operating system to read a file:
// a POSIX branch and a Windows branch behind one stream buffer.
#include "orv/utilities/internal/RegularFile.h"

#include <cstdint>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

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
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const noexcept { return handle_; }
  HANDLE release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

HANDLE handleOf(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

RegularFileBuffer::RegularFileBuffer(const std::filesystem::path& path) {
  setg(buffer_, buffer_, buffer_);
  // Shared with writers and deleters, as a stream open would be; a folder
  // fails here (no backup semantics), a pipe's server never waits for us.
  const HANDLE opened = CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (isShortage(error)) throwShortage(static_cast<int>(error), "cannot open the file");
    return;
  }
  Handle file(opened);
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return;
  }
  size_ = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  handle_ = reinterpret_cast<std::intptr_t>(file.release());
  open_ = true;
}

RegularFileBuffer::~RegularFileBuffer() {
  if (open_) CloseHandle(handleOf(handle_));
}

std::size_t RegularFileBuffer::readFromFile(char* into, std::size_t count) {
  const std::uint64_t left = size_ - taken_;
  std::size_t ask = count < left ? count : static_cast<std::size_t>(left);
  if (ask > 0x40000000u) ask = 0x40000000u;
  if (ask == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(handleOf(handle_), into, static_cast<DWORD>(ask), &got, nullptr)) {
    const DWORD error = GetLastError();
    if (isShortage(error)) shortage_ = static_cast<int>(error);
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "cannot read the file");
  }
  if (got == 0) size_ = taken_;  // shrunk since it was opened
  taken_ += got;
  return got;
}

bool RegularFileBuffer::moveTo(std::uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(handleOf(handle_), to, nullptr, FILE_BEGIN)) return false;
  taken_ = position;
  return true;
}

#else  // POSIX

bool isShortage(int error) noexcept {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS ||
         error == EAGAIN || error == EWOULDBLOCK;
}

class Descriptor {
 public:
  explicit Descriptor(int descriptor) noexcept : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return descriptor_; }
  int release() noexcept { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

}  // namespace

RegularFileBuffer::RegularFileBuffer(const std::filesystem::path& path) {
  setg(buffer_, buffer_, buffer_);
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
    return;  // ENOENT, EACCES, ENOTDIR, ELOOP, ENAMETOOLONG, ENXIO, ...
  }
  Descriptor file(opened);
  struct stat status;
  if (::fstat(file.get(), &status) != 0) {
    const int error = errno;
    if (isShortage(error)) throwShortage(error, "cannot inspect the file");
    return;
  }
  if (!S_ISREG(status.st_mode) || status.st_size < 0) return;
  size_ = static_cast<std::uint64_t>(status.st_size);
  handle_ = file.release();
  open_ = true;
}

RegularFileBuffer::~RegularFileBuffer() {
  if (open_) ::close(static_cast<int>(handle_));
}

std::size_t RegularFileBuffer::readFromFile(char* into, std::size_t count) {
  const std::uint64_t left = size_ - taken_;
  const std::size_t ask = count < left ? count : static_cast<std::size_t>(left);
  if (ask == 0) return 0;
  ssize_t got;
  do {
    got = ::read(static_cast<int>(handle_), into, ask);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    if (isShortage(error)) shortage_ = error;
    throw std::system_error(error, std::system_category(), "cannot read the file");
  }
  if (got == 0) size_ = taken_;  // shrunk since it was opened
  taken_ += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

bool RegularFileBuffer::moveTo(std::uint64_t position) {
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(position), SEEK_SET) < 0) return false;
  taken_ = position;
  return true;
}

#endif

void RegularFileBuffer::throwIfShortage() const {
  if (shortage_ != 0) throwShortage(shortage_, "cannot read the file");
}

RegularFileBuffer::int_type RegularFileBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::size_t got = open_ ? readFromFile(buffer_, sizeof buffer_) : 0;
  setg(buffer_, buffer_, buffer_ + got);
  return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize RegularFileBuffer::xsgetn(char_type* into, std::streamsize count) {
  std::streamsize done = 0;
  if (const std::streamsize buffered = egptr() - gptr(); buffered > 0) {
    done = buffered < count ? buffered : count;
    traits_type::copy(into, gptr(), static_cast<std::size_t>(done));
    gbump(static_cast<int>(done));
  }
  while (open_ && done < count) {
    const std::size_t got = readFromFile(into + done, static_cast<std::size_t>(count - done));
    if (got == 0) break;
    done += static_cast<std::streamsize>(got);
  }
  return done;
}

RegularFileBuffer::pos_type RegularFileBuffer::seekoff(off_type offset,
                                                       std::ios_base::seekdir direction,
                                                       std::ios_base::openmode which) {
  const auto at = static_cast<off_type>(taken_) - (egptr() - gptr());
  if (direction == std::ios_base::cur && offset == 0) return pos_type(at);  // tellg
  off_type base = 0;
  if (direction == std::ios_base::cur) base = at;
  if (direction == std::ios_base::end) base = static_cast<off_type>(size_);
  return seekpos(pos_type(base + offset), which);
}

RegularFileBuffer::pos_type RegularFileBuffer::seekpos(pos_type position,
                                                       std::ios_base::openmode which) {
  const off_type to = off_type(position);
  if (!open_ || !(which & std::ios_base::in) || to < 0 ||
      static_cast<std::uint64_t>(to) > size_ || !moveTo(static_cast<std::uint64_t>(to))) {
    return pos_type(off_type(-1));
  }
  setg(buffer_, buffer_, buffer_);
  return position;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
  RegularFileBuffer file(path);
  if (!file.isOpen()) return std::nullopt;
  std::string bytes(sizeThatFits(file.size()), '\0');
  std::streamsize done = 0;
  try {
    done = file.sgetn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  } catch (const std::system_error&) {
    file.throwIfShortage();
    return std::nullopt;  // EIO and the like: no file to read here
  }
  bytes.resize(static_cast<std::size_t>(done));
  return bytes;
}

}  // namespace orv::utilities::detail
