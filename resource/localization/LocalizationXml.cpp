#include "orv/resource/localization/LocalizationXml.h"

#include "orv/resource/localization/Admin.h"
#include "orv/resource/localization/Localization.h"

#include <memory>
#include <utility>

namespace orv::resource::localization::details {
namespace {

// Run by the framework as its init callback: builds a provider for the
// directory the host names now and installs it, releasing the previous one.
void localizationInit() {
  // An empty directory callback throws std::bad_function_call here, before
  // anything is built.
  const std::function<std::filesystem::path()>& directory = localizationPathCallback();
  std::shared_ptr<AdminInterface> admin = std::make_shared<Admin>(directory());
  getInstance(false) = std::move(admin);
}

}  // namespace

std::function<std::filesystem::path()>& localizationPathCallback() {
  static std::function<std::filesystem::path()> callback;
  return callback;
}

// By value and copied, not moved, as the framework's setters do: a copy that
// fails leaves the stored callback as it was, and the host's argument lives
// until the call returns.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void localizationPathCallbackSet(std::function<std::filesystem::path()> callback) {
  localizationPathCallback() = callback;  // copies in full before assigning
  if (callback) {
    localizationInitCallback() = &localizationInit;
  } else {
    localizationInitCallback() = nullptr;
  }
}

}  // namespace orv::resource::localization::details
