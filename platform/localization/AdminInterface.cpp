#include "orv/resource/localization/AdminInterface.h"

#include <utility>

namespace orv::resource::localization {

AdminInterface::~AdminInterface() = default;

bool AdminInterface::hasString(std::string_view file, std::string_view key) const {
  return getStringBase(file, key).has_value();
}

// The fallback is taken by value, as the framework's interface has it: it
// belongs to the call and is destroyed before the call returns.
std::string AdminInterface::getString(std::string_view file, std::string_view key,
                                      // NOLINTNEXTLINE(performance-unnecessary-value-param)
                                      std::function<std::string()> fallback) const {
  // A text that is found but empty still counts as found and does not reach the fallback.
  if (std::optional<std::string> text = getStringBase(file, key)) {
    return std::move(*text);
  }
  if (fallback) {
    return fallback();
  }
  return std::string(key);
}

}  // namespace orv::resource::localization
