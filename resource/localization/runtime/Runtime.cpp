#include "orv/resource/localization/Runtime.h"

#include "orv/resource/localization/Localization.h"

#include <memory>
#include <utility>

namespace orv::resource::localization {
namespace details {
namespace {

// Run by the framework as its init callback: builds a chain for the
// languages the host names now and installs it, releasing the previous
// provider.
void localizationLanguagesInit() {
  // An empty languages callback throws std::bad_function_call here, before
  // anything is built.
  const std::function<std::vector<Language>()>& languages = localizationLanguagesCallback();
  std::shared_ptr<AdminInterface> chain = std::make_shared<LanguageChain>(languages());
  getInstance(false) = std::move(chain);
}

}  // namespace

std::function<std::vector<Language>()>& localizationLanguagesCallback() {
  static std::function<std::vector<Language>()> callback;
  return callback;
}

// A setter takes its function object by value and stores a copy, as
// localizationPathCallbackSet does: a copy that fails leaves the slot as it was.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void localizationLanguagesCallbackSet(std::function<std::vector<Language>()> callback) {
  localizationLanguagesCallback() = callback;  // copies in full before assigning
  if (callback) {
    localizationInitCallback() = &localizationLanguagesInit;
  } else {
    localizationInitCallback() = nullptr;
  }
}

}  // namespace details

std::string getPluralString(std::string_view file, std::string_view base, PluralNumber n,
                            std::function<std::string()> fallback) {
  const std::shared_ptr<AdminInterface> provider = instance();
  if (const auto* chain = dynamic_cast<const LanguageChain*>(provider.get())) {
    return chain->getPluralString(file, base, n, std::move(fallback));
  }
  std::string other(base);
  other += "#other";
  if (provider) return provider->getString(file, other, std::move(fallback));
  if (fallback) return fallback();
  return other;
}

}  // namespace orv::resource::localization
