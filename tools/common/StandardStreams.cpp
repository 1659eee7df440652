/*
 * Collects output in a fixed buffer and hands it to the descriptor, remembering the first failure.
 * Single characters arrive through overflow and blocks through xsputn; both empty the buffer
 * before sending anything newer, so bytes leave in the order they came. Once error_ is set,
 * writeAll refuses all further bytes.
 */
#include "common/StandardStreams.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orv::tools {
namespace {

// One write(2) call: the count written, or -1 with errno set.
long writeSome(int descriptor, const char* bytes, std::size_t count) noexcept {
#ifdef _WIN32
  // _write takes an unsigned count and returns an int, so a huge block goes out in pieces of at
  // most 1 GiB; writeAll loops over the rest.
  constexpr std::size_t kMost = 1u << 30;
  return _write(descriptor, bytes, static_cast<unsigned>(count < kMost ? count : kMost));
#else
  return static_cast<long>(::write(descriptor, bytes, count));
#endif
}

}  // namespace

DescriptorBuffer::DescriptorBuffer(int descriptor) noexcept : descriptor_(descriptor) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() {
  flushBuffer();
}

bool DescriptorBuffer::writeAll(const char* bytes, std::size_t count) noexcept {
  if (error_ != 0) return false;
  while (count > 0) {
    const long written = writeSome(descriptor_, bytes, count);
    // A signal cut the call short before anything was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes nothing without an error code is recorded as EIO, since 0 in error_
      // means success and the loop would otherwise never end.
      error_ = written < 0 && errno != 0 ? errno : EIO;
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

bool DescriptorBuffer::flushBuffer() noexcept {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  // The put area is emptied before the write, so bytes that fail to go out are dropped and not
  // sent again by a later flush.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return pending == 0 || writeAll(buffer_.data(), pending);
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!flushBuffer()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorBuffer::xsputn(const char* bytes, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), bytes, size);
    pbump(static_cast<int>(count));
    return count;
  }
  // Larger than what is left: send the buffer, then the bytes themselves.
  if (!flushBuffer() || !writeAll(bytes, size)) return 0;
  return count;
}

int DescriptorBuffer::sync() {
  return flushBuffer() ? 0 : -1;
}

bool isTerminal(int descriptor) noexcept {
#ifdef _WIN32
  return _isatty(descriptor) != 0;
#else
  return isatty(descriptor) != 0;
#endif
}

int brokenPipeError() noexcept {
  return EPIPE;
}

void endAsBrokenPipe() noexcept {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
#endif
}

}  // namespace orv::tools
