// Reading one regular file whole, deciding on what was opened rather than
// on what the path named a moment before.
//
// `readRegularFile` opens the path once, without blocking (a FIFO without a
// writer, a device or a socket never hold the caller up), checks on the open
// handle that it is a regular file (links followed), and reads at most the
// size the file had when it was opened, so a file that grows while it is read
// cannot feed the reader without end; one that shrinks gives what is left.
//
// `RegularFileBuffer` opens the same way and lets a stream read the file
// directly, so that a reader that keeps its own copy (the XML layer) gets
// the bytes without a second buffer.
//
// Internal: exported from no shared library. It is the static library
// Orv::RegularFile, which Orv::LocalizationXml brings to every program that
// links it, so that code that instantiates the document cache links.
#ifndef ORV_UTILITIES_INTERNAL_REGULARFILE_H_
#define ORV_UTILITIES_INTERNAL_REGULARFILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ios>
#include <optional>
#include <streambuf>
#include <string>

namespace orv::utilities::detail {

/// Returns the bytes of the regular file at `path`, or an empty optional
/// when there is no such file for this process: missing, not a regular file
/// (a folder, a FIFO, a device, a socket), permission refused, a path that
/// cannot reach a file (a component that is not a folder, a link loop, a
/// name too long), or a read that fails part-way.
///
/// Throws std::system_error with the system's code when the system is short
/// of what opening or reading needs (POSIX: EMFILE, ENFILE, ENOMEM, ENOBUFS,
/// and EAGAIN from a lease held by another process; Windows: too many open
/// files, out of memory or system resources, a sharing or lock violation),
/// since that passes and a later call may succeed; std::bad_alloc when the
/// bytes do not fit in memory.
std::optional<std::string> readRegularFile(const std::filesystem::path& path);

/// The regular file at a path, opened as `readRegularFile` opens it, as a
/// read-only stream buffer: a stream over it reads the file from its start
/// straight into the reader's memory, and ends at the size the file had when
/// it was opened (earlier when it shrinks). Seeks within that size.
///
/// A read that fails part-way throws from the buffer, which makes a stream
/// over it bad; `throwIfShortage` then tells a passing shortage (thrown as
/// std::system_error) from a file that cannot be read (nothing to throw).
class RegularFileBuffer : public std::streambuf {
 public:
  /// Opens `path`. isOpen() is false when there is no regular file there for
  /// this process (see readRegularFile); throws std::system_error for a
  /// shortage.
  explicit RegularFileBuffer(const std::filesystem::path& path);
  ~RegularFileBuffer() override;
  RegularFileBuffer(const RegularFileBuffer&) = delete;
  RegularFileBuffer& operator=(const RegularFileBuffer&) = delete;

  bool isOpen() const noexcept { return open_; }
  /// The size the file had when it was opened.
  std::uint64_t size() const noexcept { return size_; }
  /// Throws std::system_error with the system's code when a read met a
  /// shortage; does nothing otherwise.
  void throwIfShortage() const;

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char_type* into, std::streamsize count) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  // Reads up to `count` bytes at the file's position, within the size at
  // open, with one call of the system; 0 at the end. Throws on an error.
  std::size_t readFromFile(char* into, std::size_t count);
  bool moveTo(std::uint64_t position);

  std::intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE
  bool open_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t taken_ = 0;  // bytes taken from the file: where its position is
  int shortage_ = 0;
  char buffer_[4096];  // for reads of a few bytes; large ones bypass it
};

}  // namespace orv::utilities::detail

#endif  // ORV_UTILITIES_INTERNAL_REGULARFILE_H_
