// Reading one regular file whole, deciding on what was opened rather than
// on what the path named a moment before.
//
// `readRegularFile` opens the path once, without blocking (a FIFO without a
// writer, a device or a socket never hold the caller up), checks on the open
// handle that it is a regular file (links followed), and reads at most the
// size the file had when it was opened, so a file that grows while it is read
// cannot feed the reader without end; one that shrinks gives what is left.
//
// Internal: exported from no library. Code that instantiates the document
// cache, or calls this itself, links the library's static copy or compiles
// utilities/RegularFile.cpp.
#ifndef ORV_UTILITIES_INTERNAL_REGULARFILE_H_
#define ORV_UTILITIES_INTERNAL_REGULARFILE_H_

#include <cstddef>
#include <filesystem>
#include <ios>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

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

/// A read-only stream buffer over bytes it does not own, so that a stream
/// reads them without a copy. Supports seeking within the bytes; the bytes
/// must outlive the buffer.
class ByteViewBuffer : public std::streambuf {
 public:
  explicit ByteViewBuffer(std::string_view bytes) {
    // The get area is only read from: nothing here writes through it.
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = 0;
    if (direction == std::ios_base::cur) base = gptr() - eback();
    if (direction == std::ios_base::end) base = egptr() - eback();
    return seekpos(pos_type(base + offset), which);
  }

  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    const off_type at = off_type(position);
    if (!(which & std::ios_base::in) || at < 0 || at > egptr() - eback()) {
      return pos_type(off_type(-1));
    }
    setg(eback(), eback() + at, egptr());
    return position;
  }
};

}  // namespace orv::utilities::detail

#endif  // ORV_UTILITIES_INTERNAL_REGULARFILE_H_
