#include "orv/resource/localization/Localization.h"

#include <mutex>
#include <utility>

namespace orv::resource::localization {
namespace {

// Serialises the runs of the init callback started by client requests.
std::mutex& initialisationMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

namespace details {

std::function<void()>& localizationInitCallback() {
  static std::function<void()> callback;
  return callback;
}

std::shared_ptr<AdminInterface>& getInstance(bool initialise) {
  static std::shared_ptr<AdminInterface> slot;
  if (initialise) {
    const std::lock_guard lock(initialisationMutex());
    if (!slot) {
      // A copy, so that a callback that re-registers cannot destroy itself
      // while it runs.
      if (const std::function<void()> callback = localizationInitCallback()) {
        callback();
      }
    }
  }
  return slot;
}

}  // namespace details

std::shared_ptr<AdminInterface> instance() {
  std::shared_ptr<AdminInterface>& slot = details::getInstance(true);
  const std::lock_guard lock(initialisationMutex());
  return slot;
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
