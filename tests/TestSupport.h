// Helpers shared by the tests: scratch directories, file writing, and a
// recorder for assertion reports.
#ifndef ORV_TESTS_TESTSUPPORT_H_
#define ORV_TESTS_TESTSUPPORT_H_

#include "orv/assert/Assert.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace orv::test {

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("orv-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

  /// Writes `content` to `name` (relative to the directory) byte for byte;
  /// throws when the file cannot be written whole, so that no test runs on a
  /// fixture it did not mean.
  std::filesystem::path write(const std::filesystem::path& name, std::string_view content) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write the test file " + file.string());
    return file;
  }

 private:
  std::filesystem::path path_;
};

/// The bytes of the file at `path`, as they are; empty when it cannot be read.
inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  for (char buffer[65536]; in.read(buffer, sizeof buffer) || in.gcount() > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

/// A report as the handler saw it, copied.
struct Report {
  std::int32_t kind;
  std::string message;
  std::string function;
  std::string sourceFile;
  std::int32_t line;
};

/// Routes assertion reports into a list while it lives and sets reporting
/// on or off; restores both afterwards.
class ReportRecorder {
 public:
  explicit ReportRecorder(bool enabled = true) : wasEnabled_(assert::Assert::isEnabled()) {
    previous_ = assert::Assert::setHandler([this](const assert::AssertInfo& info) {
      const std::lock_guard lock(mutex_);
      reports_.push_back(Report{info.kind, std::string(info.message), std::string(info.function),
                                std::string(info.sourceFile), info.line});
    });
    assert::Assert::setEnabled(enabled);
  }
  ~ReportRecorder() {
    assert::Assert::setHandler(std::move(previous_));
    assert::Assert::setEnabled(wasEnabled_);
  }
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  std::vector<Report> reports() const {
    const std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  bool wasEnabled_;
  assert::Assert::Handler previous_;
  mutable std::mutex mutex_;
  std::vector<Report> reports_;
};

/// Runs `work` on a thread of its own and waits for it. When it has not
/// finished within `bound`, the process ends at once with a failure: a
/// thread caught in a deadlock or a blocking call can be neither joined nor
/// stopped, and a failing test is better than a hanging one. The bound is
/// far above what the work needs; it measures nothing.
template <typename Work>
void finishesWithin(std::chrono::seconds bound, const char* what, Work work) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  const auto shared = std::make_shared<Shared>();
  std::thread runner([shared, &work] {
    work();
    const std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->done.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  if (!shared->done.wait_for(lock, bound, [&] { return shared->finished; })) {
    std::fprintf(stderr, "still blocked after %lld s: %s\n", static_cast<long long>(bound.count()),
                 what);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  lock.unlock();
  runner.join();
}

#ifndef _WIN32
/// Runs `work` while the process may open no further descriptor, and
/// returns what it threw (null when it threw nothing). The exception is
/// looked at only after the limit is back: sanitizer runtimes need
/// descriptors to inspect objects.
template <typename Work>
std::exception_ptr failureWithNoDescriptorLeft(Work work) {
  // UndefinedBehaviorSanitizer checks an object's type once, with a
  // descriptor of its own: let it check the shortage's exception first.
  try {
    throw std::system_error(EMFILE, std::system_category(), "no descriptor left");
  } catch (const std::system_error& error) {
    (void)error.code();
  }
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) std::abort();
  const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (lowestFree < 0) std::abort();
  ::close(lowestFree);
  // Every descriptor below the lowest free one is taken.
  rlimit lowered = limit;
  lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) std::abort();
  std::exception_ptr failure;
  try {
    work();
  } catch (...) {
    failure = std::current_exception();
  }
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::abort();
  return failure;
}

/// The error code of `failure` when it is a std::system_error, else none.
inline std::error_code systemErrorCode(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    return error.code();
  } catch (...) {
  }
  return {};
}
#endif

/// The shared corpus of real localization files, when it is present.
inline std::optional<std::filesystem::path> corpusDirectory() {
  std::filesystem::path directory;
  if (const char* fromEnvironment = std::getenv("ORV_CORPUS_DIR")) {
    directory = fromEnvironment;
  } else {
#ifdef ORV_DEFAULT_CORPUS_DIR
    directory = ORV_DEFAULT_CORPUS_DIR;
#endif
  }
  std::error_code error;
  if (directory.empty() || !std::filesystem::is_directory(directory, error)) {
    return std::nullopt;
  }
  return directory;
}

}  // namespace orv::test

#endif  // ORV_TESTS_TESTSUPPORT_H_
