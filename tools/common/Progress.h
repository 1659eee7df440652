// A progress line on a terminal: "checking 120/4000 files", rewritten in
// place a few times a second rather than once per file, which on a fast
// run would cost more than the work and flicker unreadably.
#ifndef ORV_TOOLS_COMMON_PROGRESS_H_
#define ORV_TOOLS_COMMON_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <utility>

namespace orv::tools {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  /// Shows progress through `total` files on `out`; `now` and `interval`
  /// are there for tests.
  ProgressLine(std::ostream& out, std::size_t total,
               std::function<Clock::time_point()> now = &Clock::now,
               Clock::duration interval = std::chrono::milliseconds(200))
      : out_(out), total_(total), now_(std::move(now)), interval_(interval) {}

  /// `done` files are finished. Writes the first state, then at most one
  /// per interval, and always the last one (done == total).
  void update(std::size_t done) {
    const Clock::time_point time = now_();
    if (shown_ && done < total_ && time - last_ < interval_) return;
    shown_ = true;
    last_ = time;
    out_ << "\rchecking " << done << "/" << total_ << " files" << std::flush;
  }

  /// Removes the line again, when one was written.
  void clear() {
    if (shown_) out_ << "\r\x1b[K" << std::flush;
  }

 private:
  std::ostream& out_;
  std::size_t total_;
  std::function<Clock::time_point()> now_;
  Clock::duration interval_;
  Clock::time_point last_{};
  bool shown_ = false;
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_PROGRESS_H_
