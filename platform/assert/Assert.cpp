/*
 * Reports failed assertions to an installed handler or, when there is none, as one line on
 * standard error. One process-wide state holds the on/off flag, an atomic read without a lock, and
 * the handler, which a mutex guards. addAssert does not look at the flag itself.
 */
#include "orv/assert/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace orv::assert {
namespace {

// Only the exact values "1" and "0" decide here; another value, such as "true", falls through to
// the build's default.
bool enabledAtStart() noexcept {
  if (const char* value = std::getenv("ORV_ASSERT")) {
    const std::string_view setting(value);
    if (setting == "1") return true;
    if (setting == "0") return false;
  }
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

struct State {
  std::atomic<bool> enabled{enabledAtStart()};
  std::mutex mutex;  // guards handler
  std::shared_ptr<const Assert::Handler> handler;
};

State& state() noexcept {
  static State instance;
  return instance;
}

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Keeps a report on one line: a newline becomes \x0a. The backslash is escaped as well, to
    // \x5c, so that literal text cannot look like an escape.
    if (byte < 0x20 || byte == 0x7f || c == '\\') {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
}

void writeToStandardError(const AssertInfo& info) {
  std::string line;
  appendEscaped(line, info.sourceFile);
  line += ':';
  line += std::to_string(info.line);
  line += ": ";
  appendEscaped(line, info.function);
  line += ": ";
  appendEscaped(line, info.message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

bool Assert::isEnabled() noexcept {
  return state().enabled.load(std::memory_order_relaxed);
}

void Assert::setEnabled(bool enabled) noexcept {
  state().enabled.store(enabled, std::memory_order_relaxed);
}

void Assert::addAssert(const AssertInfo& info) {
  std::shared_ptr<const Handler> handler;
  {
    // The lock covers only the pointer copy. The handler runs unlocked, so it may call setHandler,
    // and this copy keeps it alive if it is replaced meanwhile.
    const std::lock_guard lock(state().mutex);
    handler = state().handler;
  }
  if (handler) {
    (*handler)(info);
  } else {
    writeToStandardError(info);
  }
}

Assert::Handler Assert::setHandler(Handler handler) {
  std::shared_ptr<const Handler> next;
  if (handler) next = std::make_shared<const Handler>(std::move(handler));
  std::shared_ptr<const Handler> previous;
  {
    const std::lock_guard lock(state().mutex);
    previous = std::exchange(state().handler, std::move(next));
  }
  // Copied rather than moved, because a running addAssert may still share the old handler.
  return previous ? *previous : Handler();
}

}  // namespace orv::assert
