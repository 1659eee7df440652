// Runs independent pieces of work on a few threads.
#ifndef ORV_TOOLS_COMMON_PARALLEL_H_
#define ORV_TOOLS_COMMON_PARALLEL_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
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

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_PARALLEL_H_
