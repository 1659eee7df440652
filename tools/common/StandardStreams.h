// Standard output and standard error as streams that keep their failures.
//
// Output is data: a command that could not write all of it must not end as
// a success. std::cout loses the reason of a failed write and may report it
// late or not at all; these streams write straight to the descriptor, keep
// the system's code of the first failed write, and drop what follows it, so
// that the caller can check once at the end and name the cause.
#ifndef ORV_TOOLS_COMMON_STANDARDSTREAMS_H_
#define ORV_TOOLS_COMMON_STANDARDSTREAMS_H_

#include <array>
#include <cstddef>
#include <streambuf>

namespace orv::tools {

/// A buffered stream buffer over a file descriptor (1 or 2).
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int descriptor) noexcept;
  /// Flushes what is left; a failure here is lost, so callers flush first.
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  /// The system's code (errno) of the first write that failed; 0 while all
  /// went out.
  int error() const noexcept { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  bool writeAll(const char* bytes, std::size_t count) noexcept;
  bool flushBuffer() noexcept;

  int descriptor_;
  int error_ = 0;
  std::array<char, 8192> buffer_;
};

/// True when `descriptor` is a terminal.
bool isTerminal(int descriptor) noexcept;

/// The system's code that a write to a pipe without a reader fails with.
int brokenPipeError() noexcept;

/// Ends the process the way a write to a closed pipe ends it by default
/// (quietly, by SIGPIPE), also when the signal was ignored; returns only
/// where there is no such signal or it is blocked.
void endAsBrokenPipe() noexcept;

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_STANDARDSTREAMS_H_
