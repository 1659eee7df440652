#include "orv/resource/localization/Localization.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace orv::resource::localization {
namespace {

// Serialises the runs of the init callback and every read and write that
// the framework's calls make of the instance slot.
std::mutex& initialisationMutex() {
  static std::mutex mutex;
  return mutex;
}

// The instance slot, the one that getInstance hands out.
std::shared_ptr<AdminInterface>& instanceSlot() {
  static std::shared_ptr<AdminInterface> slot;
  return slot;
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

// A client call's one lock: the init callback when no provider is
// installed, then a shared owner of the provider.
//
// One plain lock, held for a pointer copy, is the cheapest sound way here:
// every way of handing out a shared owner touches the provider's reference
// count, and with several threads at once a lock that lets them through one
// after another (8 threads: about 8 M calls/s) beats a reader lock or
// std::atomic<std::shared_ptr> that let them fight over that count at once
// (about 2 M/s); libstdc++ 12's atomic shared_ptr is also not ordered for
// ThreadSanitizer.
std::shared_ptr<AdminInterface> installedOrBuilt() {
  const std::lock_guard lock(initialisationMutex());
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
  // Inside an init run the lock is held already: hand the slot back.
  if (initialise && !insideInit) {
    const std::lock_guard lock(initialisationMutex());
    if (!slot) runInit();
  }
  return slot;
}

}  // namespace details

std::shared_ptr<AdminInterface> instance() {
  if (insideInit) return nullptr;  // asked from inside the init callback
  return installedOrBuilt();
}

std::shared_ptr<AdminInterface> reinitialise() {
  if (insideInit) {
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                            "reinitialise called from inside the init callback");
  }
  const std::lock_guard lock(initialisationMutex());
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
