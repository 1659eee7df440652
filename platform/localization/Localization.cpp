#include "orv/resource/localization/Localization.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <utility>

namespace orv::resource::localization {
namespace {

// Serialises the runs of the init callback and every write the framework
// makes to the instance slot.
std::mutex& initialisationMutex() {
  static std::mutex mutex;
  return mutex;
}

// The instance slot, the one that getInstance hands out.
std::shared_ptr<AdminInterface>& instanceSlot() {
  static std::shared_ptr<AdminInterface> slot;
  return slot;
}

// What client calls use without a lock: a copy of the slot, published by
// the framework after it has run the init callback. Empty means "look at the
// slot under the lock", which is also what every getInstance call from
// outside an init run asks for, since its caller may write the slot.
std::atomic<std::shared_ptr<AdminInterface>>& published() {
  static std::atomic<std::shared_ptr<AdminInterface>> copy;
  return copy;
}

// True on the thread that is running the init callback for the framework.
thread_local bool insideInit = false;

class InsideInit {
 public:
  InsideInit() noexcept { insideInit = true; }
  ~InsideInit() { insideInit = false; }
  InsideInit(const InsideInit&) = delete;
  InsideInit& operator=(const InsideInit&) = delete;
};

// Runs the init callback, with the mutex held. A copy, so that a callback
// that re-registers cannot destroy itself while it runs.
void runInit() {
  if (const std::function<void()> callback = details::localizationInitCallback()) {
    const InsideInit mark;
    callback();
  }
}

// Publishes the slot as it is when the scope ends, also when the init
// callback threw after writing it. Runs with the mutex held.
class PublishOnExit {
 public:
  PublishOnExit() = default;
  ~PublishOnExit() { published().store(instanceSlot(), std::memory_order_release); }
  PublishOnExit(const PublishOnExit&) = delete;
  PublishOnExit& operator=(const PublishOnExit&) = delete;
};

// The slow path of a client call: one lock, the init callback when no
// provider is installed, and the result published for the next calls.
std::shared_ptr<AdminInterface> installedOrBuilt() {
  const std::lock_guard lock(initialisationMutex());
  const PublishOnExit publish;
  if (!instanceSlot()) runInit();
  return instanceSlot();
}

}  // namespace

namespace details {

std::function<void()>& localizationInitCallback() {
  static std::function<void()> callback;
  return callback;
}

std::shared_ptr<AdminInterface>& getInstance(bool initialise) {
  std::shared_ptr<AdminInterface>& slot = instanceSlot();
  if (insideInit) return slot;  // the init callback installs its provider
  // The caller may write through the reference: client calls look at the
  // slot again, under the lock, and the published copy no longer owns the
  // provider (which may be on its way out with its library).
  published().store(nullptr, std::memory_order_release);
  if (initialise) {
    const std::lock_guard lock(initialisationMutex());
    if (!slot) runInit();
  }
  return slot;
}

}  // namespace details

std::shared_ptr<AdminInterface> instance() {
  if (insideInit) return nullptr;  // asked from inside the init callback
  if (std::shared_ptr<AdminInterface> provider =
          published().load(std::memory_order_acquire)) {
    return provider;
  }
  return installedOrBuilt();
}

std::shared_ptr<AdminInterface> reinitialise() {
  if (insideInit) {
    throw std::system_error(
        std::make_error_code(std::errc::resource_deadlock_would_occur),
        "reinitialise called from inside the init callback");
  }
  const std::lock_guard lock(initialisationMutex());
  const PublishOnExit publish;
  runInit();
  return instanceSlot();
}

std::string getString(std::string_view file, std::string_view key,
                      std::function<std::string()> fallback) {
  if (const std::shared_ptr<AdminInterface> provider = instance()) {
    return provider->getString(file, key, std::move(fallback));
  }
  if (fallback) {
    return fallback();
  }
  return std::string(key);
}

bool hasString(std::string_view file, std::string_view key) {
  const std::shared_ptr<AdminInterface> provider = instance();
  return provider && provider->hasString(file, key);
}

}  // namespace orv::resource::localization
