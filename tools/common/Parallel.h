// Runs independent pieces of work on a few threads.
#ifndef ORV_TOOLS_COMMON_PARALLEL_H_
#define ORV_TOOLS_COMMON_PARALLEL_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace orv::tools {

/// The threads that a command's `--jobs` asks for: `jobs` itself, or for 0
/// (the default) the hardware's threads, at most 8.
inline std::size_t threadCount(std::size_t jobs) {
  if (jobs > 0) return jobs;
  return std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
}

/// Calls `work(i)` for every i below `count`, on `threadCount(jobs)` threads
/// at most (the caller's among them). Each call must touch only what belongs
/// to its index. The first exception (by index) is thrown again once all are
/// done.
template <typename Work>
void forEachIndex(std::size_t count, Work work, std::size_t jobs = 0) {
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        work(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  const std::size_t threads = std::min(count, threadCount(jobs));
  std::vector<std::thread> workers;
  for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(run);
  run();
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

/// [0, count) in consecutive ranges, one for each of threadCount(jobs)
/// threads, but none shorter than `least`: one range for a small count.
class Ranges {
 public:
  Ranges(std::size_t count, std::size_t least, std::size_t jobs)
      : count_(count),
        size_(std::clamp<std::size_t>(count / std::max<std::size_t>(least, 1), 1,
                                      threadCount(jobs))) {}

  std::size_t size() const noexcept { return size_; }
  /// The range `i`, begin and end.
  std::pair<std::size_t, std::size_t> operator[](std::size_t i) const noexcept {
    return {count_ * i / size_, count_ * (i + 1) / size_};
  }

 private:
  std::size_t count_;
  std::size_t size_;
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_PARALLEL_H_
