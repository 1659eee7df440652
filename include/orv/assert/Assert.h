// Assertion reporting: a library-wide switch and one handler that receives
// every report.
//
// Reporting starts enabled in builds of this library without NDEBUG and
// disabled in builds with it; the environment variable ORV_ASSERT, read once
// on first use, overrides that ("1" enables, "0" disables, anything else is
// ignored).
//
// Threads: every function may be called from any thread at once. The switch
// is atomic. `addAssert` takes a copy of the current handler under a short
// lock and calls it without holding any lock, so a handler may itself call
// `setHandler`, `setEnabled` or `addAssert`; a handler replaced while it runs
// finishes that call.
//
// What else a handler may call depends on who reports: it runs on the
// reporting thread, inside the reporter's call. The localization provider
// reports repeated Ids while it loads a file, with that provider's cache
// locked: there a handler may look texts up in other providers and call the
// framework, but a lookup on the provider that is loading raises
// std::system_error (std::errc::resource_deadlock_would_occur), and the
// handler must not wait for another thread that looks a text up in it.
#ifndef ORV_ASSERT_ASSERT_H_
#define ORV_ASSERT_ASSERT_H_

#include "orv/assert/Export.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace orv::assert {

/// One report. The views are valid only during the `addAssert` call that
/// receives the record; a handler copies whatever it keeps.
struct AssertInfo {
  std::int32_t kind;
  std::string_view message;
  std::string_view function;
  std::string_view sourceFile;
  std::int32_t line;
};

class ORV_ASSERT_API Assert {
 public:
  /// Receives one report.
  using Handler = std::function<void(const AssertInfo&)>;

  /// Returns whether reports are wanted. Callers ask before building one.
  static bool isEnabled() noexcept;

  /// Switches reporting on or off for the whole process.
  static void setEnabled(bool enabled) noexcept;

  /// Hands `info` to the current handler, or, when none is set, writes one
  /// line to standard error: "file:line: function: message", with control
  /// bytes and backslashes escaped as \xHH. Exceptions from the handler reach
  /// the caller.
  static void addAssert(const AssertInfo& info);

  /// Installs `handler` and returns the one it replaces. An empty handler
  /// restores the standard-error default.
  static Handler setHandler(Handler handler);
};

}  // namespace orv::assert

#endif  // ORV_ASSERT_ASSERT_H_
