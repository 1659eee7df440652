#include "orv/utilities/internal/RegularFile.h"

#include "orv/utilities/CacheFilesOfType.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// On Linux without a sanitizer (whose runtimes intercept these calls
// themselves) this binary has its own `open` and `read`, which the library's
// static copy of the reader calls: a test can make the next call fail with
// an error that the system gives only under load.
#include "FailsSystemCalls.h"

#ifdef ORV_TEST_FAILS_SYSTEM_CALLS
#include <sys/syscall.h>

#include <atomic>
#include <cstdarg>

namespace {
std::atomic<int> nextOpenError{0};
std::atomic<int> nextReadError{0};
}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  if (const int error = nextOpenError.exchange(0)) {
    errno = error;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

extern "C" ssize_t read(int descriptor, void* buffer, size_t size) {
  if (const int error = nextReadError.exchange(0)) {
    errno = error;
    return -1;
  }
  return ::syscall(SYS_read, descriptor, buffer, size);
}
#endif

namespace orv::utilities::detail {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RegularFileTest, ReadsRegularFilesAndNothingElse) {
  test::TempDir dir;
  const std::string bytes("a\0b\r\n\xFF", 6);
  dir.write("plain", bytes);
  dir.write("empty", "");
  fs::create_directories(dir.path() / "folder");
  struct Case {
    fs::path path;
    std::optional<std::string> expected;
  };
  std::vector<Case> cases = {
      {dir.path() / "plain", bytes},
      {dir.path() / "empty", std::string()},
      {dir.path() / "missing", std::nullopt},
      {dir.path() / "folder", std::nullopt},
      {dir.path() / "plain" / "below", std::nullopt},      // ENOTDIR
      {dir.path() / std::string(300, 'n'), std::nullopt},  // ENAMETOOLONG
  };
#ifndef _WIN32
  fs::create_symlink(dir.path() / "plain", dir.path() / "link");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  fs::create_symlink(dir.path() / "loop", dir.path() / "loop");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  cases.push_back({dir.path() / "link", bytes});
  cases.push_back({dir.path() / "dangling", std::nullopt});
  cases.push_back({dir.path() / "loop", std::nullopt});  // ELOOP
  cases.push_back({dir.path() / "fifo", std::nullopt});  // no writer: must not block
  cases.push_back({"/dev/null", std::nullopt});          // a device
#endif
  for (const Case& c : cases) {
    test::finishesWithin(60s, "reading a special file",
                         [&] { EXPECT_EQ(readRegularFile(c.path), c.expected) << c.path; });
  }
}

#ifndef _WIN32
TEST(RegularFileTest, RefusedPermissionReadsAsNothing) {
  test::TempDir dir;
  const fs::path file = dir.write("secret", "text");
  fs::permissions(file, fs::perms::none);
  if (::geteuid() != 0) {
    EXPECT_EQ(readRegularFile(file), std::nullopt);
    return;
  }
  // Root may read anything: ask as an unprivileged user, in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(readRegularFile(file) == std::nullopt ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a file without permissions was read";
}

TEST(RegularFileTest, ReadsNoMoreThanTheSizeAtOpen) {
  // Files of /proc are regular, report size 0 and still yield text: exactly
  // a file that has more to give than the size it had when opened.
  const fs::path grown = "/proc/self/status";
  struct stat status;
  if (::stat(grown.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0) {
    GTEST_SKIP() << "no /proc file of size 0 here";
  }
  EXPECT_EQ(readRegularFile(grown), std::string());
}

TEST(RegularFileTest, GivesWhatIsLeftOfAFileShorterThanItsSizeAtOpen) {
  // Attributes of /sys report the size of a page and yield a few bytes:
  // exactly a file that shrank after it was opened.
  const fs::path shrunk = "/sys/devices/system/cpu/online";
  struct stat status;
  if (::stat(shrunk.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    GTEST_SKIP() << "no /sys attribute here";
  }
  std::ifstream stream(shrunk, std::ios::binary);
  const std::string left(std::istreambuf_iterator<char>(stream), {});
  if (left.empty() || left.size() >= static_cast<std::size_t>(status.st_size)) {
    GTEST_SKIP() << "the /sys attribute gives as much as its size";
  }
  EXPECT_EQ(readRegularFile(shrunk), left);
}

TEST(RegularFileTest, ShortageOfDescriptorsThrowsWithTheSystemsCode) {
  test::TempDir dir;
  const fs::path file = dir.write("plain", "text");
  // UndefinedBehaviorSanitizer checks an object's type once, with a
  // descriptor of its own: let it check the reader's while one is left.
  EXPECT_EQ(readRegularFile(dir.path() / "none"), std::nullopt);
  const std::exception_ptr failure =
      test::failureWithNoDescriptorLeft([&] { (void)readRegularFile(file); });
  EXPECT_EQ(test::systemErrorCode(failure), std::error_code(EMFILE, std::system_category()));
  EXPECT_EQ(readRegularFile(file), "text");
}
#endif

TEST(RegularFileTest, EachSystemErrorIsAShortageOrNoFile) {
#ifndef ORV_TEST_FAILS_SYSTEM_CALLS
  GTEST_SKIP() << "system calls cannot be made to fail here";
#else
  test::TempDir dir;
  const fs::path file = dir.write("plain", "text");
  struct Case {
    std::atomic<int>& call;
    int error;
    bool shortage;  // throws with the error; else the file reads as none
  };
  const Case cases[] = {
      {nextOpenError, EMFILE, true},  {nextOpenError, ENFILE, true}, {nextOpenError, ENOMEM, true},
      {nextOpenError, ENOBUFS, true}, {nextOpenError, EAGAIN, true}, {nextOpenError, EACCES, false},
      {nextOpenError, ENOENT, false}, {nextOpenError, ENXIO, false}, {nextReadError, ENOMEM, true},
      {nextReadError, ENOBUFS, true}, {nextReadError, EAGAIN, true}, {nextReadError, EIO, false},
  };
  for (const Case& c : cases) {
    const char* call = &c.call == &nextOpenError ? "open" : "read";
    SCOPED_TRACE(testing::Message() << call << " failing with " << std::strerror(c.error));
    c.call = c.error;
    try {
      EXPECT_EQ(readRegularFile(file), std::nullopt);
      EXPECT_FALSE(c.shortage) << "no exception";
    } catch (const std::system_error& error) {
      EXPECT_TRUE(c.shortage) << error.what();
      EXPECT_EQ(error.code(), std::error_code(c.error, std::system_category()));
    }
    nextOpenError = 0;
    nextReadError = 0;
  }
  // The cache, which streams the file into the document, files nothing on a
  // shortage (a later request reads the file) and files a file that cannot
  // be read as empty.
  struct Text {
    std::string bytes;
    bool read(std::istream& stream) {  // as the XML layer reads
      bytes.resize(64);
      stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      bytes.resize(stream.bad() ? 0 : static_cast<std::size_t>(stream.gcount()));
      return !stream.bad();
    }
  };
  dir.write("plain.localize", "text");
  for (const Case& c : cases) {
    const char* call = &c.call == &nextOpenError ? "open" : "read";
    SCOPED_TRACE(testing::Message() << "cache, " << call << " failing with "
                                    << std::strerror(c.error));
    CacheFilesOfType<Text> cache(dir.path());
    c.call = c.error;
    try {
      EXPECT_EQ(cache.get("plain").bytes, "");
      EXPECT_FALSE(c.shortage) << "no exception";
    } catch (const std::system_error& error) {
      EXPECT_TRUE(c.shortage) << error.what();
      EXPECT_EQ(error.code(), std::error_code(c.error, std::system_category()));
      EXPECT_EQ(cache.get("plain").bytes, "text");
    }
    nextOpenError = 0;
    nextReadError = 0;
  }
  // An interrupted call is made again.
  nextOpenError = EINTR;
  EXPECT_EQ(readRegularFile(file), "text");
  nextReadError = EINTR;
  EXPECT_EQ(readRegularFile(file), "text");
#endif
}

TEST(RegularFileBufferTest, StreamsTheFileAndSeeksWithinItsSizeAtOpen) {
  test::TempDir dir;
  RegularFileBuffer buffer(dir.write("digits", "0123456789"));
  ASSERT_TRUE(buffer.isOpen());
  EXPECT_EQ(buffer.size(), 10u);
  std::istream stream(&buffer);
  char first[4] = {};
  stream.read(first, 3);
  EXPECT_EQ(std::string(first), "012");
  EXPECT_EQ(stream.tellg(), 3);
  stream.seekg(0, std::ios::end);
  EXPECT_EQ(stream.tellg(), 10);
  stream.seekg(-2, std::ios::cur);
  EXPECT_EQ(stream.get(), '8');
  stream.seekg(1);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), "123456789");
  EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
  stream.clear();
  stream.seekg(11);
  EXPECT_TRUE(stream.fail());  // past the size at open
  stream.clear();
  stream.seekg(-1, std::ios::beg);
  EXPECT_TRUE(stream.fail());
  EXPECT_NO_THROW(buffer.throwIfShortage());

  EXPECT_FALSE(RegularFileBuffer(dir.path()).isOpen());  // a folder
  EXPECT_FALSE(RegularFileBuffer(dir.path() / "none").isOpen());
}

}  // namespace
}  // namespace orv::utilities::detail
